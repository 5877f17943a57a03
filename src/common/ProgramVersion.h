#pragma once

#include <string>
#include <string_view>

// What `--version` prints, the same for every program of the release:
// "<program> 0.62.0.25 (build 0025)", then a line that says what the program is.
std::string programVersionText(std::string_view program, std::string_view description);
