// A number that does not come from a modem: `ringbridge --number` (a PBX or SIP client that
// runs a command per call) and `ringbridge --mgetty` (mgetty's cnd-program). Both go through
// the same preparation, checks and hand-off as a modem session, and the number reaches the
// shell as the same text whichever way it takes. The started shell gets nothing of ours.
#include "HandoffProtocol.h"
#include "ModemSimulator.h"
#include "ShellListener.h"
#include "StarterFixture.h"

#include <fcntl.h>
#include <filesystem>
#include <unistd.h>

namespace {

// Feeds caller numbers to ringbridge and checks what arrives on the other side. One test calls
// prepareNumber directly; the others write a control file first, then run the program and read its
// exit code, console and run log. A number can arrive in two places: a ShellListener in the
// runtime folder plays the running shell, and with no listener there the program named by SHELLEXE
// is started and leaves a record file. A listener therefore has to exist before the run it
// observes, and arrivals are polled with waitUntil, since they may show up after ringbridge has
// exited.
const std::string Settings = "LOGLEVEL=DEBUG\nLOGFILE=Ringbridge.log\n";
// The path is joined in by literal concatenation, so STANDIN_SHELL_PATH must expand to a quoted
// string. Tests append this to Settings, whose final line end keeps the two apart.
const std::string StandinShell = "SHELLEXE=" STANDIN_SHELL_PATH "\nACTIVATESHELL=1\n";

class GivenNumberTest : public StarterFixture {
protected:
    // A plain substring search over the whole log: a line end in the searched text pins where the
    // message stops, but nothing pins where its line starts.
    bool logged(const std::string& text) const { return runLog().find(text) != std::string::npos; }
};

TEST(NumberPreparation, OneTextForBothWays) {
    using HandoffProtocol::MaxNumberLength;
    using HandoffProtocol::prepareNumber;
    // The case with an embedded NUL needs its explicit length, 3 + 1 + 4 = 8, because a string
    // built from the bare literal would stop at "555". The literal is split after \0 because
    // "\01234" would be read as the octal escape \012 followed by "34". An empty result and
    // nullopt differ: "" is an accepted number with nothing in it, nullopt a refused one.
    const struct {
        std::string given;
        std::optional<std::string> prepared;
    } cases[] = {
        {"5551234", "5551234"},
        {"5551234\r\n", "5551234"},
        {std::string("555\0"
                     "1234",
                     8),
         "5551234"},
        {"\x1b[2J12\x7f", "[2J12"},
        {"12 34 '56'", "12 34 '56'"},
        {"", ""},
        {std::string(MaxNumberLength, '7'), std::string(MaxNumberLength, '7')},
        {std::string(MaxNumberLength + 1, '7'), std::nullopt},
        // Control characters do not count towards the limit: they never go out.
        {std::string(MaxNumberLength, '7') + "\r\n", std::string(MaxNumberLength, '7')},
    };
    for (const auto& c : cases)
        EXPECT_EQ(prepareNumber(c.given), c.prepared) << c.given;
}

struct PathCase {
    // Becomes the suffix of the test's name, so it must be unique among the cases and hold only
    // letters, digits and underscores.
    std::string name;
    std::string number;   // given to --number
    std::string expected; // what the shell gets; empty: refused
};

// GivenNumberTest already brings in testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class BothPathsTest : public GivenNumberTest, public testing::WithParamInterface<PathCase> {};

TEST_P(BothPathsTest, TheRunningShellAndAStartedShellGetTheSameText) {
    const PathCase& c = GetParam();
    // With the validity check off, a text such as "[2J5551234" still goes out, and only the
    // preparation decides what the shell gets.
    writeControlFile(Settings + StandinShell + "CHECKNUMBERVALIDITY=0\n");
    {
        // The inner block ends this listener's life before the second run, which then finds no
        // running shell and has to start one.
        ShellListener shell(runtimeFolder());
        EXPECT_EQ(run({"--number", c.number}), 0) << m_console;
        if (c.expected.empty()) {
            EXPECT_EQ(shell.connections(), 0);
        } else {
            ASSERT_TRUE(waitUntil([&] { return shell.connections() == 1; })) << m_console;
            // Comparing the whole vector also proves that nothing was sent twice.
            EXPECT_EQ(shell.lines(), std::vector<std::string>{"HANDOFF " + c.expected});
        }
    }
    // A refused number is no failure of the program: the exit code stays 0, and the refusal shows
    // only in the log and in the absence of a hand-off.
    EXPECT_EQ(run({"--number", c.number}), 0) << m_console;
    if (c.expected.empty()) {
        EXPECT_FALSE(std::filesystem::exists(shellRecordPath()));
        EXPECT_TRUE(logged("Warning: phone number is longer than 64 characters, not handed to "
                           "the Shell\n"))
            << runLog();
        // This message accompanies a hand-off to a running shell, so its absence shows that the
        // refusal came before any attempt. The return below it matters too: the wait that follows
        // would look for a record that never comes.
        EXPECT_FALSE(logged("Posting a message"));
        return;
    }
    ASSERT_TRUE(waitUntil([&] { return std::filesystem::exists(shellRecordPath()); })) << runLog();
    // By the usual convention "--" ends the options, so whatever the number begins with, it is not
    // read as one.
    EXPECT_EQ(shellArguments(), (std::vector<std::string>{"--show-mode=1", "--", c.expected}));
}

// Lengths 64 and 65 sit on either side of the limit. They are written out here, as is the 64 in
// the expected warning, so a change of MaxNumberLength has to be carried into both.
INSTANTIATE_TEST_SUITE_P(
    Numbers, BothPathsTest,
    testing::Values(PathCase{"Plain", "5551234", "5551234"},
                    PathCase{"ModemLineEnd", "5551234\r\n", "5551234"},
                    PathCase{"Escape", "\x1b[2J5551234", "[2J5551234"},
                    PathCase{"Longest", std::string(64, '9'), std::string(64, '9')},
                    PathCase{"TooLong", std::string(65, '9'), ""},
                    PathCase{"FiveThousandDigits", std::string(5000, '9'), ""}),
    [](const testing::TestParamInfo<PathCase>& info) { return info.param.name; });

TEST_F(GivenNumberTest, AModemNumberIsPreparedTheSameWay) {
    // The number as cut still holds the modem's line end; unchecked, it goes on.
    ModemSimulator modem;
    modem.setCallerIdScript({{50, "NMBR = 5551234\r\n"}});
    modem.start();
    writeMailerFile("PORT " + modem.slavePath() + "\n");
    // "NMBR = " is 7 characters long, so the cut starts at the first digit; 9 characters from
    // there are the 7 digits plus "\r\n". The preparation must then drop those last two for the
    // shell to get "5551234".
    writeControlFile(Settings + StandinShell +
                     "CHECKNUMBERVALIDITY=0\nWAITTIME=3\nCIDSTRING=NMBR\nNUMBEROFFSET=7\n"
                     "NUMBERLENGTH=9\nVOICEWRITESTRING=AT|\nVOICEWAITTIME=0.01\n");
    EXPECT_EQ(run(), 0) << m_console;
    ASSERT_TRUE(waitUntil([&] { return std::filesystem::exists(shellRecordPath()); })) << runLog();
    EXPECT_EQ(shellArguments(), (std::vector<std::string>{"--show-mode=1", "--", "5551234"}));
}

TEST_F(GivenNumberTest, TheStartedShellHoldsNothingOfOurs) {
    // A descriptor that whoever started us left open, without close-on-exec.
    int pipeEnds[2];
    // Plain pipe() sets no close-on-exec flag, which is what lets the write end pass through an
    // exec.
    ASSERT_EQ(::pipe(pipeEnds), 0);
    writeControlFile(Settings + StandinShell);
    RingbridgeProcess::Options options = processOptions({"--number", "5551234"});
    options.inheritedHandle = pipeEnds[1];
    RingbridgeProcess process(options);
    // The console is a pipe: its end comes only once nobody else holds it.
    EXPECT_EQ(process.wait(), 0);
    ::close(pipeEnds[1]);
    ASSERT_TRUE(waitUntil([&] { return std::filesystem::exists(shellRecordPath()); }));
    std::vector<std::string> record = shellRecord();
    for (const char* expected :
         {"own-session=yes", "fd0=/dev/null", "fd1=/dev/null", "fd2=/dev/null"})
        EXPECT_NE(std::find(record.begin(), record.end(), expected), record.end()) << expected;
    // rfind with position 0 can match only at the start of the line, so this asserts that no line
    // of the record begins with "open-fd=".
    for (const std::string& line : record)
        EXPECT_NE(line.rfind("open-fd=", 0), 0u) << line;
    ::close(pipeEnds[0]);
}

TEST_F(GivenNumberTest, TheRunningShellIsToldTheSourceAndTheLogTheName) {
    ShellListener shell(runtimeFolder());
    writeControlFile(Settings);
    EXPECT_EQ(run({"--number", "5551234", "--name", "IVANOV I", "--source", "pbx"}), 0)
        << m_console;
    ASSERT_TRUE(waitUntil([&] { return shell.connections() == 1; }));
    // The number travels alone in this line; the listener keeps the source apart, and the name is
    // looked for in the log.
    EXPECT_EQ(shell.lines(), std::vector<std::string>{"HANDOFF 5551234"});
    EXPECT_EQ(shell.sources(), std::vector<std::string>{"pbx"});
    EXPECT_TRUE(logged("Number is \"5551234\", \nName is \"IVANOV I\"\n")) << runLog();
    EXPECT_TRUE(logged("Posting a message with phone number to the Shell...\n"));
    // No port of any kind was looked for.
    EXPECT_FALSE(logged("Port is"));
    EXPECT_FALSE(logged("COM Handle"));
}

TEST_F(GivenNumberTest, AnInvalidNumberIsCheckedAsAModemNumberIs) {
    ShellListener shell(runtimeFolder());
    // CHECKNUMBERVALIDITY is left out, so this relies on the check being on by default. The dash
    // survives preparation, and it is the check that stops the number.
    writeControlFile(Settings);
    EXPECT_EQ(run({"--number", "12-345"}), 0);
    EXPECT_TRUE(logged("Warning: phone number is invalid\n")) << runLog();
    EXPECT_EQ(shell.connections(), 0);
}

TEST_F(GivenNumberTest, TheOptionsComeInAnyOrder) {
    writeControlFile(Settings);
    // The first list spells out its type because the loop deduces its element type from it; the
    // bare braces after it offer none.
    for (std::vector<std::string> arguments :
         {std::vector<std::string>{"--source", "pbx", "--number", "5551234"},
          {"--name", "IVANOV I", "--number", "5551234", "--source", "pbx"},
          {"--name", "IVANOV I", "--source", "pbx", "--number", "5551234"}}) {
        // A new listener for each order starts with no connections, so the count of 1 and the
        // single line belong to this run.
        ShellListener shell(runtimeFolder());
        EXPECT_EQ(run(arguments), 0) << m_console;
        ASSERT_TRUE(waitUntil([&] { return shell.connections() == 1; })) << m_console;
        EXPECT_EQ(shell.lines(), std::vector<std::string>{"HANDOFF 5551234"});
        EXPECT_EQ(shell.sources(), std::vector<std::string>{"pbx"});
        // A given number never opens a modem session.
        EXPECT_EQ(m_console.find("Voice Mode."), std::string::npos) << m_console;
        EXPECT_EQ(m_console.find("Sending"), std::string::npos) << m_console;
    }
}

TEST_F(GivenNumberTest, WrongArgumentsAreAUsageError) {
    // The control file is usable and names a log, so the missing log at the end shows that the
    // arguments were turned down before a session began.
    writeControlFile(Settings);
    for (std::vector<std::string> arguments :
         {std::vector<std::string>{"--number"},
          {"--number", "1", "--name"},
          {"--number", "1", "--colour", "red"},
          {"--mgetty", "ttyS0"},
          // Without the number they go with, or given twice.
          {"--source", "pbx"},
          {"--name", "IVANOV I"},
          {"--source", "pbx", "--name", "IVANOV I"},
          {"--number", "1", "--number", "2"},
          {"--source", "a", "--number", "1", "--source", "b"},
          // An option that is none of ours is not taken for a port.
          {"--port", "/dev/ttyS0"}}) {
        EXPECT_EQ(run(arguments), 1) << arguments.front();
        EXPECT_NE(m_console.find("Try 'ringbridge --help'"), std::string::npos) << m_console;
    }
    // Nothing was begun.
    EXPECT_FALSE(m_folder.exists("Ringbridge.log"));
}

TEST_F(GivenNumberTest, TheCallersNameAndSourceAreShownWithControlCharactersEscaped) {
    ShellListener shell(runtimeFolder());
    writeControlFile(Settings);
    EXPECT_EQ(run({"--number", "5551234", "--name", "X\nWarning: forged\x1b[2J\a", "--source",
                   "sip\r\nWarning: line"}),
              0);
    // Unlike the number, whose control characters are dropped, these texts keep a visible trace of
    // them: a line feed becomes backslash and n, ESC becomes \e, BEL becomes \x07.
    EXPECT_TRUE(logged("Name is \"X\\nWarning: forged\\e[2J\\x07\"\n")) << runLog();
    EXPECT_TRUE(logged("Source is \"sip\\r\\nWarning: line\"\n")) << runLog();
    for (const std::string& text : {runLog(), m_console}) {
        // The searched text starts with a real line end, so it matches only if the caller's text
        // managed to begin a line of its own.
        EXPECT_EQ(text.find("\nWarning: forged"), std::string::npos) << text;
        EXPECT_EQ(text.find("\nWarning: line"), std::string::npos) << text;
        EXPECT_EQ(text.find('\x1b'), std::string::npos) << text;
    }
}

TEST_F(GivenNumberTest, AShellThatSearchesNothingIsReportedInTheLog) {
    writeControlFile(Settings);
    const std::string report = "The Shell took the number but searches it in no directory";
    {
        // The run with the listener's default answer goes first: logged() searches the whole log,
        // so a report from the other run could spoil the negative check.
        ShellListener shell(runtimeFolder());
        EXPECT_EQ(run({"--number", "5551234"}), 0) << m_console;
        EXPECT_FALSE(logged(report)) << runLog();
    }
    ShellListener shell(runtimeFolder());
    shell.setAnswer(HandoffProtocol::answerLine(false));
    EXPECT_EQ(run({"--number", "5551234"}), 0) << m_console;
    EXPECT_TRUE(logged(report)) << runLog();
    EXPECT_TRUE(logged("\"Определившийся номер искать в таблице\" on its settings page\n"))
        << runLog();
}

// The exit code and the hand-off are independent: the answer times settle the first, the presence
// of a number the second. VoiceTime expects 1 with a hand-off, NumberUnknown 0 without one.
struct MgettyCase {
    std::string name;
    std::string answerLine; // of the mailer's control file
    std::string number;     // as mgetty passes it
    int exitCode;           // 0: mgetty answers, 1: it does not
    bool handedOff;
};

class MgettyTest : public GivenNumberTest, public testing::WithParamInterface<MgettyCase> {};

TEST_P(MgettyTest, TheAnswerTimesDecideWhetherMgettyAnswers) {
    const MgettyCase& c = GetParam();
    ShellListener shell(runtimeFolder());
    // An empty answerLine leaves the mailer's file without answer times, and the expected outcome
    // is then that mgetty does not answer.
    writeMailerFile(c.answerLine);
    writeControlFile(Settings);
    // <tty> <CallerID> <Name> <dist-ring-nr.> <Called Nr.>, as mgetty runs its cnd-program.
    EXPECT_EQ(run({"--mgetty", "ttyS0", c.number, "IVANOV I", "0", ""}), c.exitCode) << m_console;
    if (c.handedOff) {
        ASSERT_TRUE(waitUntil([&] { return shell.connections() == 1; })) << m_console;
        EXPECT_EQ(shell.lines(), std::vector<std::string>{"HANDOFF " + c.number});
        // No --source is given in this mode; the tty name takes its place.
        EXPECT_EQ(shell.sources(), std::vector<std::string>{"ttyS0"});
    } else {
        EXPECT_EQ(shell.connections(), 0);
        EXPECT_TRUE(logged("Warning: no Caller ID string received\n")) << runLog();
        // No number is not an invalid number: one warning, not two.
        EXPECT_FALSE(logged("phone number is invalid")) << runLog();
    }
    // The mode in the log must agree with the exit code, whether or not a number was handed off.
    EXPECT_TRUE(logged(c.exitCode == 0 ? "Data Mode.\n" : "Voice Mode.\n")) << runLog();
}

// "none" is passed where the caller's number would stand and must count as no number at all, not
// as text to check or hand on.
INSTANTIATE_TEST_SUITE_P(
    Calls, MgettyTest,
    testing::Values(MgettyCase{"DataTime", "ANSWER 0:00-23:59\n", "5551234", 0, true},
                    MgettyCase{"VoiceTime", "ANSWER 22:00-06:00\n", "5551234", 1, true},
                    MgettyCase{"NoAnswerTimes", "", "5551234", 1, true},
                    MgettyCase{"NumberUnknown", "ANSWER 0:00-23:59\n", "none", 0, false}),
    [](const testing::TestParamInfo<MgettyCase>& info) { return info.param.name; });

} // namespace
