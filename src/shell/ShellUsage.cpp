/*
 * Finds a help or version request in the raw arguments and supplies the text for it. The scan uses
 * no Qt, which lets runShell call it before QApplication exists; printing the returned string is
 * left to the caller.
 */
#include "ShellUsage.h"

#include "ProgramVersion.h"

#include <string_view>

namespace ShellUsage {

Request requestIn(int argc, char* argv[]) {
    for (int i = 1; i < argc; ++i) {
        // The view makes == compare characters; on two char pointers it would compare addresses.
        const std::string_view argument = argv[i];
        // In "quorvex -- --help" the scan ends here with None, and "--help" is later taken as the
        // caller's number.
        if (argument == "--")
            break;
        if (argument == "--help")
            return Request::Help;
        if (argument == "--version")
            return Request::Version;
    }
    return Request::None;
}

std::string helpText() {
    // These options are parsed in ShellStartOptions::parse and the exit codes come from runShell,
    // so a change there has to be repeated here by hand.
    return "Usage: quorvex [OPTION]... [--] [NUMBER]\n"
           "The operator's window of the Quorvex telephone directory desk.\n"
           "With NUMBER, the directories chosen on the settings page are searched for that\n"
           "caller's number as soon as the window shows. Only one shell runs per user: a\n"
           "second start brings the running window to the front.\n"
           "\n"
           "      --database=SETTING  the directory database: an SQLite file, a PostgreSQL\n"
           "                          URI or an ODBC connection string\n"
           "      --settings=FILE     read and write the settings in FILE\n"
           "      --show-mode=N       how the window first shows: 1 activated (default),\n"
           "                          2 or 6 minimized, 3 maximized, 4 or 8 not activated,\n"
           "                          7 minimized and not activated\n"
           "      --help              display this help and exit\n"
           "      --version           output version information and exit\n"
           "An argument after \"--\" is the number even when it begins with a dash.\n"
           "\n"
           "Exit status: 0 when the window was closed or a running shell was brought to\n"
           "the front, 2 when the command line was not understood.\n"
           "\n"
           "Full documentation: man quorvex\n";
}

std::string versionText() {
    return programVersionText("quorvex", "The Quorvex telephone directory desk.");
}

} // namespace ShellUsage
