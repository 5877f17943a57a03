#pragma once

#include <optional>
#include <string>
#include <string_view>

// The port named by the first command-line argument: "/n" names COMn; a plain decimal
// integer is a descriptor inherited from the starting process.
struct PortArgument {
    int handle = 0;       // 0: none
    std::string portName; // "COM<n>" as written; empty: none
    bool invalid = false; // given, but of neither form
};

PortArgument parsePortArgument(std::optional<std::string_view> firstArgument);

// The device of a port name: "COMn" is /dev/ttyS<n-1>, a name holding "/" is the device path
// itself; empty for any other name.
std::string portDevicePath(std::string_view portName);
