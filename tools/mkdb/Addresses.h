#pragma once

#include <cstdint>
#include <string>
#include <vector>

class SeededRandom;

// Building numbers as the city writes them: "12", "12А", "3/1", "101", "7 К2".
std::string makeBuilding(SeededRandom& random);

// An apartment "1".."350", sometimes with a letter; empty for a private house.
std::string makeApartment(SeededRandom& random);

// Draws streets by popularity: a few long avenues hold many addresses, most streets
// a handful. Street ids are 1..count.
class StreetChooser {
public:
    StreetChooser(std::uint64_t seed, int streetCount);
    int next(SeededRandom& random) const;

private:
    std::vector<std::uint64_t> m_cumulativeWeights;
    std::vector<int> m_streetIds;
};
