// The real ringbridge against a modem that misbehaves: a megabyte of noise, noise without
// end, a port that vanishes in the middle of the call (an unplugged USB modem), and a caller
// number full of shell characters. Each run must end on its own, in the bounds its settings
// give, and a number must reach the shell as one argument, unchanged.
#include "ModemSimulator.h"
#include "ShellListener.h"
#include "StarterFixture.h"

#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <random>

namespace {

// Well past WAITTIME plus the five seconds of the hang-up wait: a run still going then hangs.
constexpr double EndGuardSeconds = 15.0;

const std::string Call = "LOGLEVEL=DEBUG\n"
                         "LOGFILE=Ringbridge.log\n"
                         "WAITTIME=1\n"
                         "CIDSTRING=NMBR\n"
                         "NUMBEROFFSET=7\n"
                         "NUMBERLENGTH=7\n"
                         "VOICEWRITESTRING=AT+VCID=1|\n"
                         "VOICEWAITTIME=0.01\n"
                         "DATAWAITTIME=0\n";

// Bytes of every value but those that could form the caller-ID prefix or the modem's "OK".
std::string noise(std::size_t size, unsigned seed) {
    std::mt19937 random(seed);
    std::string noise(size, '\0');
    for (char& c : noise) {
        do
            c = static_cast<char>(random() & 0xff);
        while (c == 'N' || c == 'O');
    }
    return noise;
}

// The simulated modem of each case: it answers the modem string with "OK" (no echo), then
// sends what the case wants, and answers the hang-up with "OK" while it is there. Only the
// starter holds the slave, so that an unplugged modem takes the line down with it.
enum class Behaviour {
    NoiseThenText, // the text (noise and all) after the modem string, then quiet
    EndlessNoise,  // noise until the hang-up
    Vanish,        // the text, then the port is gone
};

std::unique_ptr<ModemSimulator> faultyModem(Behaviour behaviour, const std::string& text = {}) {
    auto modem = std::make_unique<ModemSimulator>();
    modem->setEcho(false);
    modem->releaseSlave();
    if (!text.empty())
        modem->setCallerIdScript({{0, text}});
    if (behaviour == Behaviour::EndlessNoise)
        modem->setEndlessNoise([](unsigned pass) { return noise(4096, pass); });
    modem->setVanishAfterScript(behaviour == Behaviour::Vanish);
    modem->start();
    return modem;
}

class PortFaultTest : public StarterFixture {
protected:
    // Runs ringbridge on the modem's port; false when it did not end within the guard.
    bool runOn(const ModemSimulator& modem, const std::string& settings) {
        writeMailerFile("PORT " + modem.slavePath() + "\n");
        writeControlFile(Call + settings);
        RingbridgeProcess process(processOptions());
        bool ended = waitUntil([&] { return !process.running(); }, EndGuardSeconds);
        m_exitCode = process.wait(); // kills a hung run after its own guard
        m_console = process.console();
        return ended;
    }
    bool logged(const std::string& text) const { return runLog().find(text) != std::string::npos; }

    int m_exitCode = -1;
};

TEST_F(PortFaultTest, AMegabyteOfNoiseEndsWithoutANumber) {
    ShellListener shell(runtimeFolder());
    auto modem = faultyModem(Behaviour::NoiseThenText, noise(1 << 20, 1));
    ASSERT_TRUE(runOn(*modem, "")) << "ringbridge did not end";
    EXPECT_EQ(m_exitCode, 0);
    EXPECT_TRUE(logged("Warning: no Caller ID string received\n"));
    EXPECT_TRUE(modem->hungUp());
    EXPECT_EQ(shell.connections(), 0);
}

TEST_F(PortFaultTest, ANumberAfterAMegabyteOfNoiseIsFound) {
    // The received text has no limit: nothing that came before the prefix pushes it out.
    ShellListener shell(runtimeFolder());
    auto modem =
        faultyModem(Behaviour::NoiseThenText, noise(1 << 20, 2) + "\r\nNMBR = 5551234\r\n");
    ASSERT_TRUE(runOn(*modem, "WAITTIME=10\n")) << "ringbridge did not end";
    EXPECT_EQ(m_exitCode, 0);
    EXPECT_TRUE(logged("Number is \"5551234\", \n"));
    ASSERT_TRUE(waitUntil([&] { return shell.connections() == 1; }));
    EXPECT_EQ(shell.lines(), std::vector<std::string>{"HANDOFF 5551234"});
}

TEST_F(PortFaultTest, NoiseWithoutEndStillEndsAtTheWaitTime) {
    auto modem = faultyModem(Behaviour::EndlessNoise);
    ASSERT_TRUE(runOn(*modem, "")) << "ringbridge did not end";
    EXPECT_EQ(m_exitCode, 0);
    EXPECT_TRUE(logged("Warning: no Caller ID string received\n"));
    EXPECT_FALSE(logged("Warning: probable COM port write timeout")) << runLog().substr(0, 2000);
    EXPECT_TRUE(modem->hungUp());
    // The echo of the noise is bounded in the log and on the console alike; what was left
    // out is counted.
    EXPECT_LT(runLog().size(), 80u * 1024) << "the run log holds all the noise";
    EXPECT_LT(m_console.size(), 80u * 1024) << "the console got all the noise";
    EXPECT_TRUE(logged(" more bytes from the modem not shown)\n")) << runLog().substr(0, 2000);
}

struct VanishCase {
    std::string name;
    std::string text;         // sent before the port goes
    std::string settings;     // added to Call
    bool goneBeforeTheHangUp; // else the hang-up may still go out before the port goes
    bool handsOff;            // the number was complete before the port went
};

class VanishingPortTest : public PortFaultTest, public testing::WithParamInterface<VanishCase> {};

TEST_P(VanishingPortTest, TheSessionEndsAndReportsThePort) {
    const VanishCase& c = GetParam();
    auto modem = faultyModem(Behaviour::Vanish, c.text);
    ASSERT_TRUE(runOn(*modem, c.settings)) << "ringbridge did not end\n" << m_console;
    EXPECT_TRUE(modem->vanished());
    EXPECT_EQ(m_exitCode, 0);
    // The hang-up cannot go out any more, and no "OK" comes back.
    if (c.goneBeforeTheHangUp) {
        EXPECT_TRUE(logged("Warning: error writing to port, error code=")) << runLog();
    }
    EXPECT_TRUE(logged("Warning: modem didn't answer OK to ATH0\n")) << runLog();
    if (c.handsOff) {
        EXPECT_TRUE(waitUntil([&] { return std::filesystem::exists(shellRecordPath()); }));
    } else {
        EXPECT_TRUE(logged("Warning: no Caller ID string received\n")) << runLog();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Unplugged, VanishingPortTest,
    testing::Values(VanishCase{"BeforeTheCallerId", "\r\nRING\r\n", "", true, false},
                    VanishCase{"InTheMiddleOfThePrefix", "\r\nRING\r\n\r\nNM", "", true, false},
                    // The number went to the shell; the call's end meets no port.
                    VanishCase{"AfterTheNumber", "\r\nNMBR = 5551234\r\n",
                               "SHELLEXE=" STANDIN_SHELL_PATH "\n", false, true}),
    [](const testing::TestParamInfo<VanishCase>& info) { return info.param.name; });

struct HostileNumberCase {
    std::string name;
    std::string number;
};

class HostileNumberTest : public PortFaultTest,
                          public testing::WithParamInterface<HostileNumberCase> {};

TEST_P(HostileNumberTest, TheStartedShellGetsItAsOneArgument) {
    const HostileNumberCase& c = GetParam();
    auto modem = faultyModem(Behaviour::NoiseThenText, "\r\nNMBR = " + c.number + "\r\n");
    std::string settings =
        "CHECKNUMBERVALIDITY=0\nNUMBERLENGTH=" + std::to_string(c.number.size()) +
        "\nACTIVATESHELL=0\nSHELLEXE=" STANDIN_SHELL_PATH "\n";
    ASSERT_TRUE(runOn(*modem, settings)) << m_console;
    EXPECT_EQ(m_exitCode, 0);
    ASSERT_TRUE(waitUntil([&] { return std::filesystem::exists(shellRecordPath()); })) << runLog();
    EXPECT_EQ(shellArguments(), (std::vector<std::string>{"--show-mode=0", "--", c.number}));
    // Nothing that the number names was run or made.
    EXPECT_FALSE(std::filesystem::exists(m_folder.file("pwned")));
    EXPECT_FALSE(std::filesystem::exists("pwned"));
}

TEST_P(HostileNumberTest, TheRunningShellGetsItWhole) {
    const HostileNumberCase& c = GetParam();
    ShellListener shell(runtimeFolder());
    auto modem = faultyModem(Behaviour::NoiseThenText, "\r\nNMBR = " + c.number + "\r\n");
    ASSERT_TRUE(runOn(
        *modem, "CHECKNUMBERVALIDITY=0\nNUMBERLENGTH=" + std::to_string(c.number.size()) + "\n"));
    ASSERT_TRUE(waitUntil([&] { return shell.connections() == 1; })) << runLog();
    EXPECT_EQ(shell.lines(), std::vector<std::string>{"HANDOFF " + c.number});
}

INSTANTIATE_TEST_SUITE_P(
    ShellCharacters, HostileNumberTest,
    testing::Values(HostileNumberCase{"CommandSubstitution", "$(touch pwned)"},
                    HostileNumberCase{"Backquotes", "`touch pwned`"},
                    HostileNumberCase{"ListAndPipe", "1;touch pwned|cat&"},
                    HostileNumberCase{"Quotes", "1'2\"3\\4"},
                    HostileNumberCase{"Wildcards", "12%_*?[0]"},
                    HostileNumberCase{"Blanks", "12 34 56"},
                    // An option of the shell, if it were read as one.
                    HostileNumberCase{"LooksLikeAnOption", "--settings=/tmp/pwned"},
                    HostileNumberCase{"EndOfOptions", "--"}),
    [](const testing::TestParamInfo<HostileNumberCase>& info) { return info.param.name; });

} // namespace
