#pragma once

#include "ImportText.h"

#include <cstdint>
#include <string>
#include <vector>

// The program's name, with which its messages begin.
constexpr const char* ProgramName = "quorvex-mkdb";

// What the command line asks for. The seed's default is fixed, so that a build without
// --seed is the same everywhere.
struct MkdbOptions {
    static constexpr std::uint64_t DefaultSeed = 20240917;

    bool helpWanted = false;
    bool versionWanted = false;
    bool addIndexes = false; // --add-indexes: only the search indexes, into TARGET as it is
    std::uint64_t subscribers = 0;
    std::uint64_t organisations = 0;
    std::uint64_t seed = DefaultSeed;
    std::uint64_t phoneDigits = 7; // --phone-digits: the numbering plan's
    std::string target;
    // --import SOURCE: the directory is read from SOURCE instead of being made up.
    std::string importSource;
    SourceEncoding encoding = SourceEncoding::Detect;
    std::uint32_t failingKinds = 0; // ImportWarning kinds that end the import (--fail-on)
    // --export-timeout: the seconds that mdb-export may send nothing before it is ended.
    int exportTimeout = 60;
    // --grant ROLE: a PostgreSQL role given what a desk's searches need on the new edition.
    std::string grantRole;
    // Empty when the command line is usable; otherwise what is wrong with it.
    std::string error;
};

// GNU style: "--private N" or "--private=N", options and TARGET in any order, "--"
// ends the options. Either --private and --plants, or --import.
MkdbOptions parseMkdbArguments(const std::vector<std::string>& arguments);

std::string mkdbHelpText();
