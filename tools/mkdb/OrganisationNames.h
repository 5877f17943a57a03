#pragma once

#include <string>
#include <vector>

class SeededRandom;

// An organisation as the directory lists it: its name (at most 52 characters) and the
// departments of its numbers, the first often "" for the main number.
struct Organisation {
    std::string name;
    std::vector<std::string> departments;
};

// Companies ("ООО \"РОМАШКА\""), sole traders, schools, kindergartens, clinics,
// municipal services ("МУП ВОДОКАНАЛ"), shops and offices, with between one and
// five numbers, about three on average.
Organisation makeOrganisation(SeededRandom& random);
