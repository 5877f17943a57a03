#pragma once

#include <cstddef>
#include <string>

// Control files are a few hundred bytes; anything past this is not one.
constexpr std::size_t MaxControlFileBytes = 1024 * 1024;

// Reads the whole file into bytes, only when it is a regular file (a link to one counts) of
// at most maxBytes. It is opened without blocking, so a FIFO or a device named in its place
// never holds the starter up. Returns an empty text, or the description of the failure.
std::string readRegularFile(const std::string& path, std::string& bytes,
                            std::size_t maxBytes = MaxControlFileBytes);
