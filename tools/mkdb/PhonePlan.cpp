/*
 * Turns an index into a telephone number so that consecutive indexes look unrelated yet no number
 * repeats. The constructor draws a set of exchanges and four round keys from the seed and sizes
 * the plan; number() then permutes the index with scrambled() and splits the result into exchange
 * and line. Nothing changes after construction, so the same seed, count and digits give the same
 * numbers.
 */
#include "PhonePlan.h"

#include "SeededRandom.h"

#include <algorithm>
#include <stdexcept>

namespace {

constexpr int FirstExchange = 200;
constexpr int LastExchange = 999;
// A city of a few thousand numbers still has several exchanges.
constexpr std::uint64_t FewestExchanges = 8;

std::uint64_t roundFunction(std::uint64_t half, std::uint64_t key) {
    SeededRandom mixer(half ^ key);
    return mixer.next();
}

} // namespace

std::uint64_t PhonePlan::largestCapacity(int digits) {
    std::uint64_t capacity = LastExchange - FirstExchange + 1;
    for (int i = 3; i < digits; ++i)
        capacity *= 10;
    return capacity;
}

PhonePlan::PhonePlan(std::uint64_t seed, std::uint64_t numbersNeeded, int digits)
    : m_lineDigits(digits - 3) {
    if (digits < DefaultDigits || digits > MostDigits)
        throw std::invalid_argument("numbers have 7 to 10 digits");
    if (numbersNeeded > largestCapacity(digits))
        throw std::invalid_argument("more telephone numbers wanted than " + std::to_string(digits) +
                                    " digits give");
    m_numbersPerExchange = largestCapacity(digits) / (LastExchange - FirstExchange + 1);

    // Half as many numbers again as needed, so that the exchanges are not all full.
    const std::uint64_t wanted = numbersNeeded + numbersNeeded / 2;
    // Rounded up: 100000 numbers needed make 150000 wanted and, at 10000 per exchange, 15
    // exchanges. Clamping to 800 cannot fall short of the need, which was checked above against
    // all 800.
    std::uint64_t exchangeCount = (wanted + m_numbersPerExchange - 1) / m_numbersPerExchange;
    exchangeCount =
        std::clamp<std::uint64_t>(exchangeCount, FewestExchanges, LastExchange - FirstExchange + 1);

    std::vector<int> allExchanges;
    for (int exchange = FirstExchange; exchange <= LastExchange; ++exchange)
        allExchanges.push_back(exchange);
    SeededRandom random(seed);
    for (std::size_t i = allExchanges.size() - 1; i > 0; --i)
        std::swap(allExchanges[i], allExchanges[random.below(i + 1)]);
    m_exchanges.assign(allExchanges.begin(), allExchanges.begin() + exchangeCount);
    std::sort(m_exchanges.begin(), m_exchanges.end());

    m_capacity = exchangeCount * m_numbersPerExchange;
    // The permutation works on 4^m_halfBits values, which must cover the plan: 8 exchanges of
    // 10000 lines are 80000, more than 4^8 = 65536, so m_halfBits becomes 9.
    while ((std::uint64_t{1} << (2 * m_halfBits)) < m_capacity)
        ++m_halfBits;
    for (std::uint64_t& key : m_roundKeys)
        key = random.next();
}

// Each round changes one half by a function of the other, a step that can be undone, so distinct
// values stay distinct whatever roundFunction returns.
std::uint64_t PhonePlan::feistel(std::uint64_t value) const {
    const std::uint64_t mask = (std::uint64_t{1} << m_halfBits) - 1;
    std::uint64_t left = value >> m_halfBits;
    std::uint64_t right = value & mask;
    for (const std::uint64_t key : m_roundKeys) {
        const std::uint64_t next = left ^ (roundFunction(right, key) & mask);
        left = right;
        right = next;
    }
    return (left << m_halfBits) | right;
}

std::uint64_t PhonePlan::scrambled(std::uint64_t index) const {
    // The Feistel network permutes a power of four; walking the cycle until the value
    // falls inside the plan keeps it a permutation of [0, capacity).
    std::uint64_t value = feistel(index);
    while (value >= m_capacity)
        value = feistel(value);
    return value;
}

std::string PhonePlan::number(std::uint64_t index) const {
    if (index >= m_capacity)
        throw std::out_of_range("the numbering plan is full");
    const std::uint64_t position = scrambled(index);
    const int exchange = m_exchanges[position / m_numbersPerExchange];
    const std::uint64_t line = position % m_numbersPerExchange;
    std::string text = std::to_string(exchange);
    const std::string lineText = std::to_string(line);
    text.append(static_cast<std::size_t>(m_lineDigits) - lineText.size(), '0');
    text.append(lineText);
    return text;
}
