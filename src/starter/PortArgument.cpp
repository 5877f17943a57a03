/*
 * Interprets the port given on the command line and maps port names to device paths. Both steps
 * use decimalValue, which accepts plain digits that fit an int and nothing else.
 */
#include "PortArgument.h"

#include <charconv>

namespace {

// Checked before std::from_chars, which would also accept a minus sign.
bool isDecimal(std::string_view text) {
    if (text.empty())
        return false;
    for (char c : text)
        if (c < '0' || c > '9')
            return false;
    return true;
}

std::optional<int> decimalValue(std::string_view text) {
    if (!isDecimal(text))
        return std::nullopt;
    int value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

} // namespace

PortArgument parsePortArgument(std::optional<std::string_view> firstArgument) {
    PortArgument port;
    if (!firstArgument)
        return port;
    std::string_view argument = *firstArgument;
    if (!argument.empty() && argument.front() == '/') {
        // The digits are kept as written: "/03" gives "COM03", which portDevicePath later turns
        // into /dev/ttyS2.
        if (decimalValue(argument.substr(1)))
            port.portName = "COM" + std::string(argument.substr(1));
        else
            port.invalid = true;
        return port;
    }
    // A descriptor is never negative: such an argument names no port.
    if (std::optional<int> handle = decimalValue(argument))
        port.handle = *handle;
    else
        port.invalid = true;
    return port;
}

std::string portDevicePath(std::string_view portName) {
    if (portName.find('/') != std::string_view::npos)
        return std::string(portName);
    // The comparison is case-sensitive. A name that passes has at least three characters, so the
    // substr(3) below cannot throw.
    if (portName.substr(0, 3) != "COM")
        return {};
    std::optional<int> number = decimalValue(portName.substr(3));
    // COM numbers start at 1 and ttyS numbers at 0, so COM0 has no device.
    if (!number || *number < 1)
        return {};
    return "/dev/ttyS" + std::to_string(*number - 1);
}
