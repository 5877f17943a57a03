#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

// The city's numbering plan: 7-digit numbers under a set of three-digit exchanges
// ("234-56-78" is written "2345678"), or longer numbers under the same exchanges for a
// larger region, handed out in a scrambled order so that neighbouring rows get unrelated
// numbers, and each number at most once.
class PhonePlan {
public:
    static constexpr int DefaultDigits = 7;
    static constexpr int MostDigits = 10;
    // The most numbers that any 7-digit plan holds: every exchange from 200 to 999.
    static constexpr std::uint64_t LargestCapacity = 800 * 10000;
    // The same for numbers of `digits` digits (DefaultDigits to MostDigits).
    static std::uint64_t largestCapacity(int digits);

    // A plan with enough exchanges for `numbersNeeded` (at most largestCapacity(digits)).
    PhonePlan(std::uint64_t seed, std::uint64_t numbersNeeded, int digits = DefaultDigits);

    std::uint64_t capacity() const { return m_capacity; }
    // The number with this index; distinct indexes below capacity() give distinct numbers.
    std::string number(std::uint64_t index) const;

private:
    std::uint64_t scrambled(std::uint64_t index) const;
    std::uint64_t feistel(std::uint64_t value) const;

    std::vector<int> m_exchanges;
    int m_lineDigits = 4; // after the exchange
    std::uint64_t m_numbersPerExchange = 10000;
    std::uint64_t m_capacity = 0;
    unsigned m_halfBits = 1;
    std::array<std::uint64_t, 4> m_roundKeys{};
};
