// quorvex-dial --port against the starter's modem simulator on a pseudo-terminal: the dial
// command and the hang-up the modem receives, its failure words and its silence as the
// shell hears them, the lock taken as ringbridge takes it and a line in use left alone, and
// the line put back whenever a call ends, by a stop signal too.
#include "DialerFixture.h"
#include "ModemSimulator.h"
#include "Stopwatch.h"
#include "UucpLock.h"

#include <csignal>
#include <filesystem>
#include <termios.h>
#include <unistd.h>

namespace {

bool sameLineSettings(const termios& a, const termios& b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
           a.c_lflag == b.c_lflag && cfgetispeed(&a) == cfgetispeed(&b) &&
           cfgetospeed(&a) == cfgetospeed(&b);
}

class ModemDiallingTest : public DialerFixture {
protected:
    ModemDiallingTest() { ::tcgetattr(m_modem.slaveHandle(), &m_lineBefore); }

    std::vector<std::string> modemArguments(const std::string& hold, const std::string& wait) {
        return {"--port", m_modem.slavePath(), "--hold", hold, "--wait", wait};
    }
    std::string lockFile() const { return UucpLock::lockPath(lockFolder(), m_modem.slavePath()); }
    bool lineAsBefore() const {
        termios now{};
        ::tcgetattr(m_modem.slaveHandle(), &now);
        return sameLineSettings(now, m_lineBefore);
    }
    bool hungUp() const {
        return waitUntil([this] {
            std::vector<std::string> commands = m_modem.commands();
            return !commands.empty() && commands.back() == "ATH0";
        });
    }

    ModemSimulator m_modem;
    termios m_lineBefore{};
};

TEST_F(ModemDiallingTest, DialsHoldsTheLineAndHangsUp) {
    m_modem.start();
    ASSERT_TRUE(startDialer(modemArguments("1", "8")));
    Stopwatch call;
    EXPECT_EQ(request("/Dial 555 12 34"), "OK");
    ASSERT_TRUE(hungUp());
    EXPECT_GE(call.elapsedMilliseconds(), 900);
    EXPECT_EQ(m_modem.commands(), (std::vector<std::string>{"ATDT5551234;", "ATH0"}));
    // Then let go: unlocked, and the line as it was.
    EXPECT_TRUE(waitUntil([this] { return !std::filesystem::exists(lockFile()); }));
    EXPECT_TRUE(waitUntil([this] { return lineAsBefore(); }));
    // And the next call goes the same way.
    EXPECT_EQ(request("/Dial +7812*1#"), "OK");
    EXPECT_TRUE(waitUntil([this] { return m_modem.commands().size() == 4; }));
    EXPECT_EQ(m_modem.commands()[2], "ATDT+7812*1#;");
    EXPECT_EQ(stopDialer(SIGTERM), 0);
}

struct FailureCase {
    std::string name;
    std::string modemWord; // empty: the modem says nothing
    std::string answer;
};

class ModemFailureTest : public ModemDiallingTest,
                         public testing::WithParamInterface<FailureCase> {};

TEST_P(ModemFailureTest, IsReportedAndTheLineHungUp) {
    const FailureCase& c = GetParam();
    m_modem.setDialResult(c.modemWord);
    m_modem.start();
    // Silence is waited for one second; a word comes at once.
    ASSERT_TRUE(startDialer(modemArguments("30", c.modemWord.empty() ? "1" : "30")));
    Stopwatch call;
    EXPECT_EQ(request("/Dial 5551234"), c.answer);
    if (!c.modemWord.empty()) {
        EXPECT_LT(call.elapsedSeconds(), 20.0); // never the hold's 30 seconds
    }
    ASSERT_TRUE(hungUp());
    EXPECT_EQ(m_modem.commands(), (std::vector<std::string>{"ATDT5551234;", "ATH0"}));
    EXPECT_TRUE(waitUntil([this] { return !std::filesystem::exists(lockFile()); }));
    EXPECT_TRUE(waitUntil([this] { return lineAsBefore(); }));
    EXPECT_EQ(stopDialer(SIGTERM), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Words, ModemFailureTest,
    testing::Values(FailureCase{"Busy", "BUSY", "MODEM BUSY"},
                    FailureCase{"NoDialTone", "NO DIALTONE", "MODEM NO DIALTONE"},
                    FailureCase{"NoDialToneSpaced", "NO DIAL TONE", "MODEM NO DIALTONE"},
                    FailureCase{"NoCarrier", "NO CARRIER", "MODEM NO CARRIER"},
                    FailureCase{"Error", "ERROR", "MODEM ERROR"},
                    FailureCase{"Nothing", "", "MODEM SILENT"}),
    [](const testing::TestParamInfo<FailureCase>& info) { return info.param.name; });

TEST_F(ModemDiallingTest, RefusedNumbersNeverReachTheModem) {
    m_modem.start();
    ASSERT_TRUE(startDialer(modemArguments("0", "8")));
    for (const char* number : {"555;ATH1", "$(touch x)", "555'1", "ATZ", "555\\r1", "", "-1"}) {
        std::string answer = request(std::string("/Dial ") + number);
        EXPECT_EQ(answer.rfind("REFUSED ", 0), 0u) << number << ": " << answer;
    }
    EXPECT_EQ(request("HANDOFF 5551234"), "ERROR unknown request");
    EXPECT_EQ(request("/Dial " + std::string(300, '5')), "ERROR request too long");
    EXPECT_TRUE(m_modem.commands().empty());
    EXPECT_FALSE(std::filesystem::exists(lockFile()));
    EXPECT_EQ(stopDialer(SIGTERM), 0);
}

TEST_F(ModemDiallingTest, WhileTheLineIsHeldItIsLockedAndBusy) {
    m_modem.start();
    ASSERT_TRUE(startDialer(modemArguments("600", "8")));
    EXPECT_EQ(request("/Dial 5551234"), "OK");
    // Held for ten minutes: the line is ours, in ringbridge's settings, while the operator
    // lifts the handset.
    EXPECT_EQ(uucpLockProcessId(readWhole(lockFile())), m_dialer->pid());
    EXPECT_FALSE(lineAsBefore());
    // A second number is not dialled, and says why at once.
    Stopwatch second;
    EXPECT_EQ(request("/Dial 7654321"), "BUSY");
    EXPECT_LT(second.elapsedSeconds(), 20.0);
    EXPECT_EQ(m_modem.commands(), (std::vector<std::string>{"ATDT5551234;"}));
    EXPECT_EQ(stopDialer(SIGTERM), 0);
}

struct SignalCase {
    std::string name;
    int signalNumber;
    bool modemSilent; // stopped in the wait for the modem's word, else in the hold
};

class ModemStopTest : public ModemDiallingTest, public testing::WithParamInterface<SignalCase> {};

TEST_P(ModemStopTest, EndsCleanlyInTheMiddleOfACall) {
    const SignalCase& c = GetParam();
    if (c.modemSilent)
        m_modem.setDialResult("");
    m_modem.start();
    ASSERT_TRUE(startDialer(modemArguments("600", "600")));
    int shell = connectTo(dialerSocket());
    ASSERT_GE(shell, 0);
    sendLine(shell, "/Dial 5551234");
    if (!c.modemSilent) {
        EXPECT_EQ(readLine(shell), "OK");
    }
    ASSERT_TRUE(waitUntil([this] { return m_modem.commands().size() == 1; }));
    ASSERT_TRUE(std::filesystem::exists(lockFile()));

    EXPECT_EQ(stopDialer(c.signalNumber), 0);
    EXPECT_NE(m_dialer->console().find("ended by " + c.name), std::string::npos)
        << m_dialer->console();
    EXPECT_TRUE(hungUp());
    EXPECT_FALSE(std::filesystem::exists(lockFile()));
    EXPECT_TRUE(lineAsBefore());
    EXPECT_FALSE(std::filesystem::exists(dialerSocket()));
    if (c.modemSilent) {
        EXPECT_EQ(readLine(shell), "<closed>"); // the shell hears the dialer go
    }
    ::close(shell);
}

INSTANTIATE_TEST_SUITE_P(
    Signals, ModemStopTest,
    testing::Values(SignalCase{"SIGTERM", SIGTERM, false}, SignalCase{"SIGHUP", SIGHUP, false},
                    SignalCase{"SIGINT", SIGINT, true}, SignalCase{"SIGHUP", SIGHUP, true}),
    [](const testing::TestParamInfo<SignalCase>& info) {
        return info.param.name + (info.param.modemSilent ? "InTheWait" : "InTheHold");
    });

TEST_F(ModemDiallingTest, ALineInUseIsLeftAlone) {
    m_modem.start();
    ASSERT_TRUE(startDialer(modemArguments("0", "8")));
    // ringbridge (here: this test) holds the line for an incoming call.
    writeWhole(lockFile(), uucpLockText(::getpid()));
    EXPECT_EQ(request("/Dial 5551234"), "PORT " + m_modem.slavePath() + " is in use by process " +
                                            std::to_string(::getpid()));
    EXPECT_TRUE(m_modem.commands().empty());
    EXPECT_EQ(uucpLockProcessId(readWhole(lockFile())), ::getpid());
    EXPECT_TRUE(lineAsBefore());
    // A lock whose process is gone is taken over.
    writeWhole(lockFile(), uucpLockText(999999));
    EXPECT_EQ(request("/Dial 5551234"), "OK");
    EXPECT_EQ(stopDialer(SIGTERM), 0);
}

TEST_F(ModemDiallingTest, APortThatIsNoTerminalIsNeverWritten) {
    m_folder.write("not-a-modem", "contents");
    ASSERT_TRUE(startDialer({"--port", m_folder.file("not-a-modem"), "--hold", "0"}));
    EXPECT_EQ(request("/Dial 5551234"),
              "PORT " + m_folder.file("not-a-modem") + " is not a terminal device");
    EXPECT_EQ(request("/Dial 5551234").rfind("PORT ", 0), 0u); // the next one too, not BUSY
    EXPECT_EQ(m_folder.read("not-a-modem"), "contents");
}

TEST_F(ModemDiallingTest, AMissingPortIsNamed) {
    ASSERT_TRUE(startDialer({"--port", m_folder.file("missing"), "--socket", m_folder.file("s")}));
    int handle = connectTo(m_folder.file("s"));
    ASSERT_GE(handle, 0);
    sendLine(handle, "/Dial 1");
    EXPECT_EQ(readLine(handle), "PORT " + m_folder.file("missing") + ": No such file or directory");
    ::close(handle);
}

} // namespace
