#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

// The city's numbering plan: 7-digit numbers under a set of three-digit exchanges
// ("234-56-78" is written "2345678"), handed out in a scrambled order so that
// neighbouring rows get unrelated numbers, and each number at most once.
class PhonePlan {
public:
    // The most numbers that any plan holds: every exchange from 200 to 999.
    static constexpr std::uint64_t LargestCapacity = 800 * 10000;

    // A plan with enough exchanges for `numbersNeeded` (at most LargestCapacity).
    PhonePlan(std::uint64_t seed, std::uint64_t numbersNeeded);

    std::uint64_t capacity() const { return m_capacity; }
    // The number with this index; distinct indexes below capacity() give distinct numbers.
    std::string number(std::uint64_t index) const;

private:
    std::uint64_t scrambled(std::uint64_t index) const;
    std::uint64_t feistel(std::uint64_t value) const;

    std::vector<int> m_exchanges;
    std::uint64_t m_capacity = 0;
    unsigned m_halfBits = 1;
    std::array<std::uint64_t, 4> m_roundKeys{};
};
