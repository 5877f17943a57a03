#include "ProgramVersion.h"

#include <cstdio>

std::string programVersionText(std::string_view program, std::string_view description) {
    // The build number as the shell's settings page shows it.
    char build[16];
    std::snprintf(build, sizeof build, "%04d", QUORVEX_VERSION_BUILD);
    return std::string(program) + " " QUORVEX_VERSION " (build " + build + ")\n" +
           std::string(description) + "\n";
}
