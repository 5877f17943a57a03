#pragma once

#include <string>

// The answers to `quorvex --help` and `quorvex --version`: English, on standard output, as
// GNU programs give them. They are looked for before the application object exists, so that
// asking needs no display and starts no window; the window itself stays Russian.
namespace ShellUsage {

enum class Request { None, Help, Version };

// The first --help or --version among the options (before "--"); None without one.
Request requestIn(int argc, char* argv[]);

std::string helpText();
std::string versionText();

} // namespace ShellUsage
