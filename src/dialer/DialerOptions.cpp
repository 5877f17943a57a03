/*
 * Turns the command line into a DialerOptions, reading from left to right, and supplies the help
 * and version texts. Parsing stops at the first error, whose text goes into usageError; nothing is
 * printed here. The choice between a modem and a program is checked only after the whole line has
 * been read, so the two can be told apart from a request for help.
 */
#include "DialerOptions.h"

#include "DialString.h"
#include "PortArgument.h"
#include "ProgramVersion.h"

#include <charconv>
#include <cmath>
#include <optional>

namespace {

// Longest hold or wait: an hour is far beyond any call's set-up.
constexpr double MaxSeconds = 3600;

// "2.5" gives 2500 and "0" gives 0. The whole text must be a number, so "5s" is refused because
// parsing ends before the "s". from_chars also accepts "nan", which would slip through both range
// comparisons; isfinite catches it.
std::optional<long long> milliseconds(std::string_view text) {
    double seconds = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), seconds);
    if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(seconds) ||
        seconds < 0 || seconds > MaxSeconds)
        return std::nullopt;
    return std::llround(seconds * 1000);
}

} // namespace

// When an option is repeated, the last value counts. Help and version do not end the loop, so
// "--help --bogus" returns with both help and usageError set.
DialerOptions parseDialerOptions(const std::vector<std::string_view>& arguments) {
    DialerOptions options;
    // Returns a copy of the options as read so far; the fields set before the error keep their
    // values, so usageError has to be looked at before the others are used.
    auto fail = [&options](std::string error) {
        options.usageError = std::move(error);
        return options;
    };
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        std::string_view argument = arguments[i];
        if (argument == "--help") {
            options.help = true;
            continue;
        }
        if (argument == "--version") {
            options.version = true;
            continue;
        }
        // "--command prog --wait 3" runs prog with the arguments "--wait" and "3", and waitMs
        // keeps its default. This is why the loop ends here and why the dialer's own options must
        // come earlier.
        if (argument == "--command") {
            // Everything after it is the program's own.
            options.command.assign(arguments.begin() + static_cast<std::ptrdiff_t>(i) + 1,
                                   arguments.end());
            if (options.command.empty() || options.command.front().empty())
                return fail("--command needs a program");
            break;
        }
        // Both "--hold=2" and "--hold 2" are accepted. The split is at the first '=', so a value
        // may itself contain one: "--socket=/tmp/a=b" names the path "/tmp/a=b".
        std::string_view name = argument;
        std::optional<std::string_view> value;
        if (std::size_t equals = argument.find('='); equals != std::string_view::npos) {
            name = argument.substr(0, equals);
            value = argument.substr(equals + 1);
        }
        // The name is checked before a value is fetched, so an unknown last option is reported as
        // unknown and not as lacking a value. The branches below rely on it: whatever is neither
        // --port nor --socket is taken as a time.
        if (name != "--port" && name != "--hold" && name != "--wait" && name != "--socket")
            return fail("unknown option " + std::string(argument));
        if (!value) {
            if (i + 1 >= arguments.size())
                return fail(std::string(name) + " needs a value");
            // Moves the index past the value, so that the loop does not read it as an option. The
            // next argument is taken whatever it looks like, even with leading dashes.
            value = arguments[++i];
        }
        if (name == "--port") {
            options.device = portDevicePath(*value);
            if (options.device.empty())
                return fail("--port needs a device path (/dev/ttyS0) or COMn, not " +
                            std::string(*value));
        } else if (name == "--socket") {
            options.socketPath = std::string(*value);
        } else if (std::optional<long long> ms = milliseconds(*value)) {
            (name == "--hold" ? options.holdMs : options.waitMs) = *ms;
        } else {
            return fail(std::string(name) + " needs seconds from 0 to 3600, not " +
                        std::string(*value));
        }
    }
    // Must come before the check below, or "--help" on its own would be refused for naming no way
    // to dial.
    if (options.help || options.version)
        return options;
    // Equal emptiness means that neither was given or both were; exactly one has to be present.
    if (options.device.empty() == options.command.empty())
        return fail("give either --port DEVICE or --command PROGRAM");
    return options;
}

// The length limit is taken from DialString::MaxLength, but the defaults 5 and 8 are written out:
// they repeat holdMs 5000 and waitMs 8000 in DialerOptions and have to be changed along with them.
std::string dialerHelpText() {
    return "Usage: quorvex-dial --port DEVICE [--hold SECONDS] [--wait SECONDS] [--socket PATH]\n"
           "  or:  quorvex-dial [--wait SECONDS] [--socket PATH] --command PROGRAM [ARG...]\n"
           "Dial the numbers that the Quorvex shell asks for (Ctrl+Enter or a double click\n"
           "in a result grid), one call at a time.\n"
           "\n"
           "  --port DEVICE     dial through the modem on DEVICE (/dev/ttyS0, /dev/ttyACM0,\n"
           "                    or COMn for /dev/ttyS(n-1)): the line is locked as ringbridge\n"
           "                    locks it, \"ATDT<number>;\" sent, and after the modem's OK\n"
           "                    held for the handset, then \"ATH0\"\n"
           "  --hold SECONDS    how long the line is held after the OK (default 5)\n"
           "  --command PROGRAM [ARG...]\n"
           "                    run PROGRAM with ARGs and the number as its last argument,\n"
           "                    without a shell; exit status 0 means dialled. It must come\n"
           "                    last: everything after it belongs to PROGRAM\n"
           "  --wait SECONDS    how long the modem's answer or the program's end is awaited\n"
           "                    (default 8; the shell waits 10); a program still running\n"
           "                    then is stopped\n"
           "  --socket PATH     serve PATH instead of $XDG_RUNTIME_DIR/quorvex/Dialvane\n"
           "\n"
           "      --help     display this help and exit\n"
           "      --version  output version information and exit\n"
           "\n"
           "A number is dialled only when it holds digits and nothing but + * # , and\n"
           "blanks (the blanks are left out), at most " +
           std::to_string(DialString::MaxLength) +
           " characters.\n"
           "\n"
           "Exit status: 0 after SIGTERM, SIGINT or SIGHUP; 1 when the socket cannot be\n"
           "made; 2 for a wrong command line; 3 when another dialer serves the socket.\n"
           "\n"
           "Full documentation: man quorvex-dial, /usr/share/doc/quorvex/dialing.md\n";
}

std::string dialerVersionText() {
    return programVersionText("quorvex-dial",
                              "The dialer of Quorvex, the telephone directory desk.");
}
