#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

// splitmix64: small, fast and defined bit for bit, so that one seed gives the same
// database with any compiler and standard library (the standard distributions do not).
class SeededRandom {
public:
    explicit SeededRandom(std::uint64_t seed)
        : m_state(seed) {}

    std::uint64_t next();
    // Uniform in [0, bound); bound must be positive.
    std::uint32_t below(std::uint64_t bound);
    // Uniform in [low, high].
    int between(int low, int high);
    // True in about `chance` of 100 draws.
    bool percent(unsigned chance) { return below(100) < chance; }
    // An index drawn with the given integer weights.
    std::size_t weighted(std::span<const unsigned> weights);

    template <typename T> const T& pick(std::span<const T> items) {
        return items[below(items.size())];
    }

private:
    std::uint64_t m_state;
};

// An independent stream for one part of the database, so that, for example, the
// organisations do not change when only the number of subscribers does.
std::uint64_t deriveSeed(std::uint64_t seed, std::uint64_t stream);
