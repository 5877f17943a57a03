#pragma once

#include <cstdint>

class DirectoryWriter;

struct DirectorySize {
    std::uint64_t subscribers = 0;
    std::uint64_t organisations = 0;
    std::uint64_t seed = 0;
    int phoneDigits = 7; // the numbering plan's
};

struct DirectoryCounts {
    std::uint64_t streets = 0;
    std::uint64_t subscribers = 0;
    std::uint64_t organisations = 0;
    std::uint64_t organisationPhones = 0;
};

// The most that one build makes: every number must stay unique within 7 digits; each
// further digit of the numbering plan gives room for ten times as many.
constexpr std::uint64_t MostSubscribers = 5000000;
constexpr std::uint64_t MostOrganisations = 500000;
std::uint64_t mostSubscribers(int phoneDigits);
std::uint64_t mostOrganisations(int phoneDigits);

// Builds the whole directory into a writer: schema, streets, subscribers,
// organisations with their numbers, indexes. The same size and seed write the same
// rows in the same order.
DirectoryCounts buildDirectory(const DirectorySize& size, DirectoryWriter& writer);
