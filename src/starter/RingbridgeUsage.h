#pragma once

#include <optional>
#include <string>
#include <string_view>

// The answers to `ringbridge --help` and `ringbridge --version`, in English on standard
// output, as GNU programs give them. They are checked before anything else, so that asking
// never opens a port or reads a control file.
std::string ringbridgeHelpText();
std::string ringbridgeVersionText();

// The text that the first argument asks for; nothing for an argument that starts a session.
std::optional<std::string> ringbridgeInformationFor(std::string_view firstArgument);
