// The real ringbridge on a simulated modem: the caller-ID wait, the number, the hand-off to a
// running shell or a started one, and the end of the call.
#include "CapturedConsole.h"
#include "HandoffProtocol.h"
#include "ModemSimulator.h"
#include "ShellListener.h"
#include "StarterFixture.h"

#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

namespace {

using Pieces = std::vector<ModemSimulator::Piece>;

// Tests append their own settings to this text and rely on a later line overriding an earlier one
// with the same key. The offset counts from the start of the prefix: "NMBR = " is 7 characters,
// and the next 7 are the number. The "|" at the end of a modem string is not received by the modem
// as text; it marks the end of the command.
const std::string VoiceCall = "LOGLEVEL=DEBUG\n"
                              "LOGFILE=Ringbridge.log\n"
                              "WAITTIME=2\n"
                              "CIDSTRING=NMBR\n"
                              "NUMBEROFFSET=7\n"
                              "NUMBERLENGTH=7\n"
                              "VOICEWRITESTRING=AT+FCLASS=8;+VCID=1|\n"
                              "DATAWRITESTRING=AT#CID=1|\n"
                              "VOICEWAITTIME=0.01\n"
                              "DATAWAITTIME=0\n";

class SessionTest : public StarterFixture {
protected:
    // Without an ANSWER line the session runs in voice time, which is what most tests here want.
    void SetUp() override { useModem(); }
    // Data-time tests call this again with an ANSWER line, before the run, to replace the mailer's
    // file that SetUp() wrote.
    void useModem(const std::string& answer = "") {
        writeMailerFile("PORT " + m_modem.slavePath() + "\n" + answer);
    }
    bool logged(const std::string& text) const { return runLog().find(text) != std::string::npos; }

    // The fixture does not start the modem. A test first sets echo, script and answers as it needs
    // them and then calls start().
    ModemSimulator m_modem;
};

struct CallerIdCase {
    std::string name;
    std::string settings; // added to VoiceCall
    bool echo;
    // Each piece is a delay and the text sent after it, so a case can cut the caller ID at any
    // point.
    Pieces pieces;
    std::string handedOff; // the HANDOFF line, empty when none
};

class CallerIdFormsTest : public SessionTest, public testing::WithParamInterface<CallerIdCase> {};

// The listener is up before ringbridge runs, so the number goes to a running shell. The echo and
// the script are set before the modem starts.
TEST_P(CallerIdFormsTest, TheNumberReachesTheRunningShell) {
    const CallerIdCase& c = GetParam();
    ShellListener shell(runtimeFolder());
    m_modem.setEcho(c.echo);
    m_modem.setCallerIdScript(c.pieces);
    m_modem.start();
    writeControlFile(VoiceCall + c.settings);
    EXPECT_EQ(run(), 0) << m_console;

    std::vector<std::string> commands = m_modem.commands();
    // One command sets the modem up and one hangs up. The size is asserted first because front()
    // and back() need a command to be there.
    ASSERT_GE(commands.size(), 2u) << m_console;
    EXPECT_EQ(commands.front(), "AT+FCLASS=8;+VCID=1");
    EXPECT_EQ(commands.back(), "ATH0");
    // "NothingAtAll" takes this branch too: a call without any caller ID also ends in the
    // invalid-number warning.
    if (c.handedOff.empty()) {
        EXPECT_EQ(shell.connections(), 0);
        EXPECT_TRUE(logged("Warning: phone number is invalid\n")) << runLog();
        return;
    }
    ASSERT_TRUE(waitUntil([&] { return shell.connections() == 1; })) << m_console;
    EXPECT_EQ(shell.lines(), std::vector<std::string>{c.handedOff});
    // The line it came on follows, as the device below /dev.
    EXPECT_EQ(shell.sources(), std::vector<std::string>{m_modem.slavePath().substr(5)});
    // The line is read back with the project's own parser, so a change of format on the sending
    // side alone fails here.
    for (const std::string& line : shell.lines())
        EXPECT_TRUE(HandoffProtocol::parseShellRequest(line).has_value()) << line;
    EXPECT_TRUE(logged("Posting a message with phone number to the Shell...\n")) << runLog();
    // With a running shell that took the number, no second one may be started.
    EXPECT_FALSE(std::filesystem::exists(shellRecordPath()));
}

// "NoBlanks" needs offset 5, the length of "NMBR=". "SplitAcrossReads" cuts both the prefix and
// the number, so the search has to work on the text gathered so far and not on a single read. A
// "?" for an unknown digit passes the check. In "UncheckedNumber" length 3 takes "P\r\n", of which
// "P" is left once the line end is dropped; "ACTIVATE" lies beyond the cut and cannot become a
// line of its own to the shell.
INSTANTIATE_TEST_SUITE_P(
    Forms, CallerIdFormsTest,
    testing::Values(
        CallerIdCase{"BlanksAroundEquals", "", false,
                     Pieces{{50, "\r\nRING\r\n\r\nNMBR = 5551234\r\n\r\nRING\r\n"}},
                     "HANDOFF 5551234"},
        CallerIdCase{"NoBlanks", "NUMBEROFFSET=5\n", false,
                     Pieces{{50, "\r\nRING\r\n\r\nNMBR=5551234\r\n"}}, "HANDOFF 5551234"},
        CallerIdCase{"BlockBeforeTheFirstRing", "", false,
                     Pieces{{50, "\r\nDATE = 1220\r\nTIME = 2250\r\nNMBR = 5551234\r\n"
                                 "NAME = IVANOV\r\n\r\nRING\r\n"}},
                     "HANDOFF 5551234"},
        CallerIdCase{"SplitAcrossReads", "", false,
                     Pieces{{50, "\r\nRING\r\n\r\nNM"}, {150, "BR = 555"}, {150, "1234\r\n"}},
                     "HANDOFF 5551234"},
        CallerIdCase{"AfterEchoedCommandsAndBlankLines", "", true,
                     Pieces{{50, "\r\n\r\n"}, {50, "\r\nRING\r\n\r\n\r\nNMBR = 5551234\r\n"}},
                     "HANDOFF 5551234"},
        CallerIdCase{"UndeterminedDigits", "", false, Pieces{{50, "NMBR = 55?12?4\r\n"}},
                     "HANDOFF 55?12?4"},
        CallerIdCase{"Withheld", "", false, Pieces{{50, "\r\nRING\r\n\r\nNMBR = P\r\n"}}, ""},
        CallerIdCase{"NothingAtAll", "WAITTIME=1\n", false, Pieces{}, ""},
        // Unchecked, any number goes; what could break the hand-off line stays behind.
        CallerIdCase{"UncheckedNumber", "CHECKNUMBERVALIDITY=0\nNUMBERLENGTH=3\n", false,
                     Pieces{{50, "NMBR = P\r\nACTIVATE\r\n"}}, "HANDOFF P"}),
    [](const testing::TestParamInfo<CallerIdCase>& info) { return info.param.name; });

TEST_F(SessionTest, NoCallerIdWithinTheWaitTime) {
    // No script is set, so the modem sends nothing besides its answers to commands.
    m_modem.start();
    writeControlFile(VoiceCall + "WAITTIME=1\nCIDSTRING=\n");
    EXPECT_EQ(run(), 0);
    EXPECT_TRUE(logged("Warning: no Caller ID string received\n")) << runLog();
    EXPECT_FALSE(logged("Number is"));
    // The modem's answers are echoed into the debug log.
    EXPECT_TRUE(logged("\r\nOK\r\n"));
}

// No listener exists here, so the hand-off finds no running shell and falls back to SHELLEXE.
TEST_F(SessionTest, WithoutAShellRunningTheShellIsStarted) {
    m_modem.setCallerIdScript({{50, "NMBR = 5551234\r\n"}});
    m_modem.start();
    // The blanks and the quotes around the path are there on purpose: they must not become part of
    // the file name. ACTIVATESHELL=0 turns into --show-mode=0.
    writeControlFile(VoiceCall + "ACTIVATESHELL=0\nSHELLEXE= \"" STANDIN_SHELL_PATH "\" \n");
    EXPECT_EQ(run(), 0) << m_console;
    ASSERT_TRUE(waitUntil([&] { return std::filesystem::exists(shellRecordPath()); }));
    std::vector<std::string> record = shellRecord();
    ASSERT_GE(record.size(), 3u);
    std::vector<std::string> expected{"arg=--show-mode=0", "arg=--", "arg=5551234",
                                      "own-session=yes"};
    // Guards the begin() + 4 below, which would run past the end of a shorter record.
    ASSERT_GE(record.size(), expected.size());
    // The order counts: the arguments come first, as they were passed, followed by the session
    // line.
    EXPECT_EQ(std::vector<std::string>(record.begin(), record.begin() + 4), expected);
    // Neither the modem port nor the log went along.
    for (const std::string& line : record) {
        // The record names what a descriptor points to, as in "fd0=/dev/null", so an inherited
        // port or log would show up by its path.
        EXPECT_EQ(line.find(m_modem.slavePath()), std::string::npos) << line;
        EXPECT_EQ(line.find("Ringbridge.log"), std::string::npos) << line;
    }
    EXPECT_TRUE(logged("Shell is not in memory, trying to start...\nStart is successful.\n"))
        << runLog();
}

// Two different failures: a path that leads nowhere, and no path at all. Neither changes the exit
// code.
TEST_F(SessionTest, AShellThatCannotBeStartedIsReported) {
    m_modem.setCallerIdScript({{50, "NMBR = 5551234\r\n"}});
    m_modem.start();
    // Nothing creates this file, so the start fails with error code 2, which is ENOENT.
    writeControlFile(VoiceCall + "SHELLEXE=" + m_folder.file("no-shell") + "\n");
    EXPECT_EQ(run(), 0);
    EXPECT_TRUE(
        logged("Warning: cannot execute " + m_folder.file("no-shell") + ",\nError code=2\n"))
        << runLog();

    // VoiceCall has no SHELLEXE line, so this run has no path to try and gives another warning.
    writeControlFile(VoiceCall);
    EXPECT_EQ(run(), 0);
    EXPECT_TRUE(logged("Warning: cannot find path to shell (Quorvex.exe)\n")) << runLog();
}

TEST_F(SessionTest, ACP866ControlFileNamesTheShell) {
    // "Оболочка" in CP866; the file as a whole is not UTF-8.
    std::string cp866Name = "\x8E\xA1\xAE\xAB\xAE\xE7\xAA\xA0";
    // The file on disk carries the UTF-8 name. The run can find it only if the CP866 bytes of the
    // control file are converted first.
    std::string shellPath = m_folder.file("Оболочка");
    std::filesystem::copy_file(STANDIN_SHELL_PATH, shellPath);
    // Makes certain that the copy can be executed.
    std::filesystem::permissions(shellPath, std::filesystem::perms::owner_all);
    m_modem.setCallerIdScript({{50, "NMBR = 5551234\r\n"}});
    m_modem.start();
    // Only the last part of the path is in CP866. The line ends in "\r\n", and a "\r" left on the
    // path would name a file that does not exist.
    writeControlFile(VoiceCall + "SHELLEXE=" + m_folder.path() + "/" + cp866Name + "\r\n");
    EXPECT_EQ(run(), 0) << m_console;
    EXPECT_TRUE(waitUntil([&] { return std::filesystem::exists(shellRecordPath()); })) << runLog();
}

// Four runs against the same modem cover the outcomes for the flag: created, already there,
// impossible to create, and not configured. All of them exit with 0.
TEST_F(SessionTest, DataTimeCreatesTheAnswerFlagOnce) {
    // The window covers the day from 0:00 to 23:59, which puts the session in data time.
    useModem("ANSWER 0:00-23:59\n");
    m_modem.start();
    std::string flag = m_folder.file("answer.flag");
    writeControlFile(VoiceCall + "WAITTIME=0\nANSWERFLAG=" + flag + "\n");
    EXPECT_EQ(run(), 0);
    EXPECT_TRUE(std::filesystem::exists(flag));
    // Data time sends DATAWRITESTRING in place of the voice string.
    EXPECT_TRUE(logged("Data Mode.\nSending \"AT#CID=1|\"...\n")) << runLog();
    EXPECT_TRUE(logged("Creating answer flag...\nFlag create OK.\n")) << runLog();
    // DATAWAITTIME=0 from VoiceCall skips the key wait along with its message.
    EXPECT_FALSE(logged("Data time. I'm waiting."));
    // Data time does not hang up.
    EXPECT_EQ(m_modem.commands(), std::vector<std::string>{"AT#CID=1"});

    // The flag of the first run is still there. It is reported and left in place.
    EXPECT_EQ(run(), 0);
    EXPECT_TRUE(logged("Warning: answer flag already exists.\n"));
    EXPECT_TRUE(std::filesystem::exists(flag));

    // The folder "none" does not exist and is not made for the flag, so creating the file fails.
    writeControlFile(VoiceCall + "WAITTIME=0\nANSWERFLAG=" + m_folder.file("none/flag") + "\n");
    EXPECT_EQ(run(), 0);
    EXPECT_TRUE(
        logged("Warning: cannot create answer flag:\n" + m_folder.file("none/flag") + "\n"));

    writeControlFile(VoiceCall + "WAITTIME=0\n");
    EXPECT_EQ(run(), 0);
    EXPECT_TRUE(logged("Warning: answer flag is not specified in Ringbridge.ctl\n"));
}

TEST_F(SessionTest, AKeyEndsTheDataTimeWait) {
    useModem("ANSWER 0:00-23:59\n");
    m_modem.start();
    int keyboard = -1, terminal = -1;
    // The pseudo-terminal stands for the user's: what is written to keyboard arrives as typed
    // input on terminal, which becomes ringbridge's standard input.
    ASSERT_EQ(::openpty(&keyboard, &terminal, nullptr, nullptr, nullptr), 0);
    std::string flag = m_folder.file("answer.flag");
    // Far longer than the guard of the run: only a key can end this wait in time.
    writeControlFile(VoiceCall + "WAITTIME=0\nDATAWAITTIME=600\nANSWERFLAG=" + flag + "\n");
    RingbridgeProcess::Options options = processOptions();
    options.standardInput = terminal;
    RingbridgeProcess process(options);
    // The prompt shows that the key wait is near, so the typing below cannot end some earlier
    // step.
    ASSERT_TRUE(process.waitForConsole("Press any key to answer a call..."));
    // Keys typed before the wait are discarded, so keep typing until it ends.
    waitUntil([&] {
        (void)!::write(keyboard, "k", 1);
        ::poll(nullptr, 0, 20);
        // The poll() without descriptors is a pause of 20 ms between keys. The loop ends with the
        // process, or at the time limit of waitUntil().
        return !process.running();
    });
    EXPECT_EQ(process.wait(), 0);
    // A key cuts the wait short but does not cancel the answer: the flag is still created.
    EXPECT_TRUE(std::filesystem::exists(flag));
    // The terminal is as it was.
    termios settings{};
    ::tcgetattr(terminal, &settings);
    // The key wait needs single keys without echo. Both flags must be set again afterwards, or the
    // user's command line would stay unusable.
    EXPECT_TRUE(settings.c_lflag & ICANON);
    EXPECT_TRUE(settings.c_lflag & ECHO);
    ::close(keyboard);
    ::close(terminal);
}

TEST_F(SessionTest, VoiceTimeWithoutAWaitStillWaitsForOk) {
    // A modem that answers no command: its late OK to the set-up string would otherwise be
    // taken for the hang-up's whenever the caller-ID wait ended before it came.
    m_modem.setAnswerOk(false);
    m_modem.start();
    writeControlFile(VoiceCall + "WAITTIME=0\nVOICEWAITTIME=0\n");
    EXPECT_EQ(run(), 0);
    // With VOICEWAITTIME=0 no ATH0 goes out, yet the wait for "OK" still takes place and its
    // warning names ATH0. In the next test the 0.01 of VoiceCall is enough for ATH0 to be sent.
    EXPECT_EQ(m_modem.commands(), std::vector<std::string>{"AT+FCLASS=8;+VCID=1"});
    EXPECT_TRUE(logged("Warning: modem didn't answer OK to ATH0\n")) << runLog();
}

// The silence begins with the set-up string. The session goes on all the same through the voice
// wait and the hang-up, and reports the missing "OK" at the end.
TEST_F(SessionTest, AModemThatNeverAnswersOkIsReported) {
    m_modem.setAnswerOk(false);
    m_modem.start();
    writeControlFile(VoiceCall + "WAITTIME=0\n");
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(m_modem.commands().back(), "ATH0");
    EXPECT_TRUE(logged("Voice time. I'm waiting. Press any key to hang up...\n"));
    EXPECT_TRUE(logged("Warning: modem didn't answer OK to ATH0\n")) << runLog();
}

TEST_F(SessionTest, AnInheritedDescriptorIsThePort) {
    ShellListener shell(runtimeFolder());
    m_modem.setCallerIdScript({{50, "NMBR = 5551234\r\n"}});
    m_modem.start();
    // An empty mailer's file leaves the descriptor as the one source of a port.
    writeMailerFile("");
    termios before{};
    ::tcgetattr(m_modem.slaveHandle(), &before);
    writeControlFile(VoiceCall);
    RingbridgeProcess::Options options =
        processOptions({std::to_string(RingbridgeProcess::InheritedNumber)});
    // O_NOCTTY keeps the line from becoming the test's controlling terminal. The descriptor stays
    // the test's own to close after the run.
    options.inheritedHandle = ::open(m_modem.slavePath().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    EXPECT_EQ(runRingbridge(options, &m_console), 0) << m_console;
    ::close(options.inheritedHandle);
    // The number given as the argument is used as the handle itself, and no port is looked up by
    // name.
    EXPECT_TRUE(logged("COM Handle=9\n")) << runLog();
    EXPECT_FALSE(logged("Port is"));
    ASSERT_TRUE(waitUntil([&] { return shell.connections() == 1; }));
    EXPECT_EQ(shell.lines(), std::vector<std::string>{"HANDOFF 5551234"});
    termios after{};
    ::tcgetattr(m_modem.slaveHandle(), &after);
    // Terminal settings belong to the line and not to a descriptor, so the modem's own slave
    // handle sees whatever ringbridge left changed.
    EXPECT_EQ(after.c_lflag, before.c_lflag);
    EXPECT_EQ(cfgetospeed(&after), cfgetospeed(&before));
}

TEST_F(SessionTest, TheNormalLogHoldsNoDebugMessagesNorEcho) {
    ShellListener shell(runtimeFolder());
    m_modem.setCallerIdScript({{50, "\r\nRING\r\n\r\nNMBR = 5551234\r\n"}});
    m_modem.start();
    std::string normal = VoiceCall;
    // 14 is the length of "LOGLEVEL=DEBUG"; the line is replaced in place, and the rest of the
    // settings stays the same.
    normal.replace(normal.find("LOGLEVEL=DEBUG"), 14, "LOGLEVEL=NORMAL");
    writeControlFile(normal);
    EXPECT_EQ(run(), 0);
    std::string log = runLog();
    EXPECT_NE(log.find("Number is \"5551234\", \n"), std::string::npos) << log;
    EXPECT_NE(log.find("Posting a message with phone number to the Shell...\n"), std::string::npos);
    // "RING" and "OK" are the modem's own words: the echo of the line is kept out of the log as
    // the debug messages are.
    for (const char* debug :
         {"Voice Mode.", "Sending", "Waiting for", "RING", "Voice time.", "COM Handle=", "OK"})
        EXPECT_EQ(log.find(debug), std::string::npos) << debug;
    // The log level governs the file alone. The console still shows the debug messages and the
    // modem's text.
    for (const char* shown : {"Voice Mode.\n", "Sending \"AT+FCLASS=8;+VCID=1|\"...\n",
                              "Waiting for \"NMBR\"...\n", "RING", "Voice time."})
        EXPECT_NE(m_console.find(shown), std::string::npos) << shown;
    EXPECT_EQ(bells(m_console), 0u);
}

TEST_F(SessionTest, TheTerminalTitleFollowsTheSession) {
    useModem("ANSWER 0:00-23:59\n");
    m_modem.setCallerIdScript({{50, "NMBR = 5551234\r\n"}});
    m_modem.start();
    // A wait of zero would skip the key wait and with it the last title; 0.01 keeps it and costs
    // almost no time.
    writeControlFile(VoiceCall + "DATAWAITTIME=0.01\n");
    RingbridgeProcess::Options options = processOptions();
    // The titles are looked for on a terminal, so the console must be one here.
    options.terminalConsole = true;
    RingbridgeProcess process(options);
    EXPECT_EQ(process.wait(), 0);
    std::string console = process.console();
    // The search moves forward only, so the titles must come in this order. "Working" is listed
    // twice, and the second one has to follow the wait for the modem's answer.
    std::size_t position = 0;
    for (const char* title : {"Ringbridge - Initializing...", "Ringbridge - Working",
                              "Ringbridge - Waiting for modem answer", "Ringbridge - Working",
                              "Ringbridge - Waiting for keypress"}) {
        position = console.find(std::string("\033]0;") + title + "\033\\", position);
        ASSERT_NE(position, std::string::npos) << title << "\n" << console;
        ++position;
    }
}

} // namespace
