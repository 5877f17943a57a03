// The command line of quorvex-dial: the two ways of dialling, their times, and the mistakes
// that stop it before it serves.
#include "DialerOptions.h"

#include <gtest/gtest.h>

namespace {

// Hands argument lists to parseDialerOptions and checks the returned DialerOptions, without
// starting a dialer. A mistake comes back as text in usageError, which stays empty when the
// arguments are accepted. The lists begin with the first option, without a program name, and their
// views point into string literals, which outlive the call.
DialerOptions parse(std::vector<std::string_view> arguments) {
    return parseDialerOptions(arguments);
}

TEST(DialerOptions, ModemWithItsTimes) {
    // Both spellings count, --hold=2.5 and --wait 0. Seconds may have a fraction and are kept as
    // milliseconds, so 2.5 becomes 2500; zero is a valid time.
    DialerOptions options = parse({"--port", "/dev/ttyACM0", "--hold=2.5", "--wait", "0"});
    EXPECT_EQ(options.usageError, "");
    EXPECT_EQ(options.device, "/dev/ttyACM0");
    EXPECT_EQ(options.holdMs, 2500);
    EXPECT_EQ(options.waitMs, 0);
    EXPECT_TRUE(options.command.empty());
    // COM names count from one and ttyS devices from zero, hence COM2 gives ttyS1.
    EXPECT_EQ(parse({"--port=COM2"}).device, "/dev/ttyS1");
    DialerOptions defaults = parse({"--port", "/dev/ttyS0"});
    EXPECT_EQ(defaults.holdMs, 5000);
    EXPECT_EQ(defaults.waitMs, 8000);
}

TEST(DialerOptions, EverythingAfterTheCommandIsItsOwn) {
    // The --port after --command must not count as the dialer's own, or this would fail as two
    // ways of dialling at once.
    DialerOptions options =
        parse({"--socket", "/run/x", "--command", "linphonecsh", "dial", "--port", "--help"});
    EXPECT_EQ(options.usageError, "");
    EXPECT_FALSE(options.help);
    EXPECT_EQ(options.socketPath, "/run/x");
    EXPECT_EQ(options.command,
              (std::vector<std::string>{"linphonecsh", "dial", "--port", "--help"}));
    EXPECT_EQ(options.device, "");
}

TEST(DialerOptions, MistakesAreNamed) {
    struct Case {
        std::vector<std::string_view> arguments;
        std::string errorHolds;
    };
    for (const Case& c : {
             // Rows look for a part of the message only. For the times, a sign, a unit, too large
             // a value and nan are all refused; nan needs its own row because it compares false
             // with both ends of a range.
             Case{{}, "either --port DEVICE or --command PROGRAM"},
             Case{{"--port", "/dev/ttyS0", "--command", "x"}, "either"},
             Case{{"--command"}, "--command needs a program"},
             Case{{"--command", ""}, "--command needs a program"},
             Case{{"--port"}, "--port needs a value"},
             Case{{"--port", "ttyS0"}, "--port needs a device path"},
             Case{{"--port", "/dev/ttyS0", "--hold", "-1"}, "--hold needs seconds"},
             Case{{"--port", "/dev/ttyS0", "--hold", "5s"}, "--hold needs seconds"},
             Case{{"--port", "/dev/ttyS0", "--wait", "99999"}, "--wait needs seconds"},
             Case{{"--port", "/dev/ttyS0", "--wait", "nan"}, "--wait needs seconds"},
             Case{{"--port", "/dev/ttyS0", "-p"}, "unknown option -p"},
         }) {
        std::string error = parse(c.arguments).usageError;
        EXPECT_NE(error.find(c.errorHolds), std::string::npos) << error;
    }
}

TEST(DialerOptions, HelpAndVersionNeedNoWayOfDialling) {
    EXPECT_TRUE(parse({"--help"}).help);
    // The same lack of --port and --command is a mistake when no arguments are given.
    EXPECT_EQ(parse({"--help"}).usageError, "");
    EXPECT_TRUE(parse({"--version"}).version);
    EXPECT_NE(dialerHelpText().find("--command PROGRAM"), std::string::npos);
    EXPECT_EQ(dialerVersionText().rfind("quorvex-dial 0.62.0.25", 0), 0u) << dialerVersionText();
}

} // namespace
