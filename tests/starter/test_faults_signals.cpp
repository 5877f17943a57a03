// SIGTERM, SIGINT and SIGHUP in the middle of a session, while ringbridge waits on the modem
// or on a key: the session ends as any other does (the line's settings and file flags back,
// the lock gone, the terminal back in line mode with echo, a line in the run log), with the
// exit code of its own.
#include "ModemSimulator.h"
#include "StarterFixture.h"

#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

namespace {

const std::string Call = "LOGLEVEL=DEBUG\n"
                         "LOGFILE=Ringbridge.log\n"
                         "CIDSTRING=NMBR\n"
                         "VOICEWRITESTRING=AT#CID=1|\n"
                         "DATAWAITTIME=0\n";

constexpr int SignalExitCode = 3;

struct SignalCase {
    std::string name;
    int signalNumber;
    bool inheritedLine; // else the port is opened by name, and locked
};

class StopSignalTest : public StarterFixture, public testing::WithParamInterface<SignalCase> {};

TEST_P(StopSignalTest, EndsTheSessionCleanly) {
    const SignalCase& c = GetParam();
    ModemSimulator modem;
    modem.start();
    writeMailerFile("PORT " + modem.slavePath() + "\n");
    int keyboard = -1, terminal = -1;
    ASSERT_EQ(::openpty(&keyboard, &terminal, nullptr, nullptr, nullptr), 0);
    termios consoleBefore{};
    ::tcgetattr(terminal, &consoleBefore);

    RingbridgeProcess::Options options = processOptions();
    options.standardInput = terminal;
    int line = -1;
    std::string waitingFor;
    if (c.inheritedLine) {
        // A long key wait after a caller-ID wait that ends at once.
        writeControlFile(Call + "WAITTIME=0\nVOICEWAITTIME=600\n");
        line = ::open(modem.slavePath().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        ASSERT_GE(line, 0);
        options.arguments = {std::to_string(RingbridgeProcess::InheritedNumber)};
        options.inheritedHandle = line;
        waitingFor = "Press any key to hang up...";
    } else {
        writeControlFile(Call + "WAITTIME=600\n");
        waitingFor = "Waiting for \"NMBR\"...";
    }
    termios lineBefore{};
    ::tcgetattr(modem.slaveHandle(), &lineBefore);
    int flagsBefore = line >= 0 ? ::fcntl(line, F_GETFL) : 0;

    RingbridgeProcess process(options);
    ASSERT_TRUE(process.waitForConsole(waitingFor)) << process.console();
    if (!c.inheritedLine) {
        ASSERT_FALSE(std::filesystem::is_empty(lockFolder()));
    }
    ASSERT_EQ(::kill(process.pid(), c.signalNumber), 0);
    EXPECT_EQ(process.wait(), SignalExitCode) << process.console();

    EXPECT_NE(runLog().find(std::string("Warning: session ended by ") + c.name + "\n"),
              std::string::npos)
        << runLog();
    termios lineAfter{};
    ::tcgetattr(modem.slaveHandle(), &lineAfter);
    EXPECT_EQ(lineAfter.c_lflag, lineBefore.c_lflag);
    EXPECT_EQ(lineAfter.c_iflag, lineBefore.c_iflag);
    EXPECT_EQ(cfgetospeed(&lineAfter), cfgetospeed(&lineBefore));
    if (c.inheritedLine) {
        // The file flags are shared with the line's owner: no O_NONBLOCK left behind.
        EXPECT_EQ(::fcntl(line, F_GETFL), flagsBefore);
        termios console{};
        ::tcgetattr(terminal, &console);
        EXPECT_EQ(console.c_lflag, consoleBefore.c_lflag);
        EXPECT_TRUE(console.c_lflag & ICANON);
        EXPECT_TRUE(console.c_lflag & ECHO);
        ::close(line);
    } else {
        EXPECT_TRUE(std::filesystem::is_empty(lockFolder()));
    }
    ::close(keyboard);
    ::close(terminal);
}

INSTANTIATE_TEST_SUITE_P(
    Signals, StopSignalTest,
    testing::Values(SignalCase{"SIGTERM", SIGTERM, false}, SignalCase{"SIGINT", SIGINT, false},
                    SignalCase{"SIGHUP", SIGHUP, false}, SignalCase{"SIGTERM", SIGTERM, true},
                    SignalCase{"SIGINT", SIGINT, true}, SignalCase{"SIGHUP", SIGHUP, true}),
    [](const testing::TestParamInfo<SignalCase>& info) {
        return info.param.name + (info.param.inheritedLine ? "InTheKeyWaitOnAnInheritedLine"
                                                           : "InTheModemWaitOnALockedPort");
    });

} // namespace
