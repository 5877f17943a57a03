/*
 * Makes up plausible addresses from a seeded random stream. Building and apartment texts come
 * straight from the stream passed in, so the order of calls decides the result. The street chooser
 * works in two steps: its constructor shuffles the ids and builds a table of running weights, and
 * each later draw searches that table without changing it.
 */
#include "Addresses.h"

#include "SeededRandom.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace {

using namespace std::string_view_literals;

// Repeats act as weights: with an even pick, "А" comes up 3 times in 7, "Б" twice, "В" and "Г"
// once each.
constexpr std::array BuildingLetters = {"А"sv, "А"sv, "А"sv, "Б"sv, "Б"sv, "В"sv, "Г"sv};

int houseNumber(SeededRandom& random) {
    if (random.percent(60))
        return random.between(1, 40);
    // Applies to the 40% left over, so the three ranges get about 60%, 30% and 10% of the
    // buildings.
    if (random.percent(75))
        return random.between(41, 120);
    return random.between(121, 250);
}

} // namespace

std::string makeBuilding(SeededRandom& random) {
    std::string building = std::to_string(houseNumber(random));
    const unsigned form = random.below(100);
    // One draw decides the form, so the suffixes exclude each other: 0..8 adds a letter, 9..13 a
    // slash part, 14..15 a "К" part, and 16..99 leaves the number plain.
    if (form < 9)
        building += random.pick(std::span<const std::string_view>(BuildingLetters));
    else if (form < 14)
        building += "/" + std::to_string(random.between(1, 5));
    else if (form < 16)
        building += " К" + std::to_string(random.between(1, 3));
    return building;
}

std::string makeApartment(SeededRandom& random) {
    if (random.percent(12))
        return {};
    const int number = random.percent(55) ? random.between(1, 60) : random.between(1, 350);
    std::string apartment = std::to_string(number);
    if (random.percent(1))
        apartment += "А";
    return apartment;
}

StreetChooser::StreetChooser(std::uint64_t seed, int streetCount) {
    // Which streets are the popular ones depends on the seed; how popular they are
    // follows a Zipf-like curve, 1 / (rank + 8).
    SeededRandom random(seed);
    for (int id = 1; id <= streetCount; ++id)
        m_streetIds.push_back(id);
    // A Fisher-Yates shuffle: position i - 1 swaps with one of the first i positions, itself
    // included.
    for (std::size_t i = m_streetIds.size(); i > 1; --i)
        std::swap(m_streetIds[i - 1], m_streetIds[random.below(i)]);
    std::uint64_t total = 0;
    for (int rank = 0; rank < streetCount; ++rank) {
        total += 1000000 / static_cast<std::uint64_t>(rank + 8);
        m_cumulativeWeights.push_back(total);
    }
}

int StreetChooser::next(SeededRandom& random) const {
    // Needs at least one street. The weights begin 125000, 111111, so the running sums are 125000,
    // 236111: a draw of 124999 gives rank 0, and 125000 gives rank 1, because upper_bound looks
    // for the first sum greater than the draw.
    const std::uint64_t draw = random.below(m_cumulativeWeights.back());
    const auto found =
        std::upper_bound(m_cumulativeWeights.begin(), m_cumulativeWeights.end(), draw);
    return m_streetIds[static_cast<std::size_t>(found - m_cumulativeWeights.begin())];
}
