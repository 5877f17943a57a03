/*
 * Draws repeatable numbers from one 64-bit state. The bounded and weighted draws each use up one
 * next(), so an added or moved call changes what later calls get.
 */
#include "SeededRandom.h"

#include <numeric>

std::uint64_t SeededRandom::next() {
    std::uint64_t z = (m_state += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
}

std::uint32_t SeededRandom::below(std::uint64_t bound) {
    // Multiply-shift: the high word of the 128-bit product; the bias is negligible
    // for the small bounds used here.
    const unsigned __int128 product = static_cast<unsigned __int128>(next()) * bound;
    return static_cast<std::uint32_t>(product >> 64);
}

int SeededRandom::between(int low, int high) {
    // Adding 1 includes high: between(3, 5) draws below(3), giving 0 to 2.
    return low + static_cast<int>(below(static_cast<std::uint64_t>(high - low) + 1));
}

std::size_t SeededRandom::weighted(std::span<const unsigned> weights) {
    const std::uint64_t total = std::accumulate(weights.begin(), weights.end(), std::uint64_t{0});
    // With weights 2, 3 and 5, a draw of 6 falls to 4, then 1, and picks index 2.
    std::uint64_t draw = below(total);
    for (std::size_t i = 0; i < weights.size(); ++i) {
        if (draw < weights[i])
            return i;
        draw -= weights[i];
    }
    return weights.size() - 1;
}

std::uint64_t deriveSeed(std::uint64_t seed, std::uint64_t stream) {
    SeededRandom mixer(seed ^ (stream * 0xD1B54A32D192ED03ULL));
    mixer.next();
    return mixer.next();
}
