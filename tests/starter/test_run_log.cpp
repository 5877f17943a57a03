/*
 * Checks how RunLog divides its messages between the console and the log file, reading both back
 * as text. The console is a CapturedConsole whose file is handed to the constructor, and the log
 * file lives in a TempFolder. The level set on the log filters the file alone, while the console
 * gets messages of either level. Until open succeeds, or after it fails, messages go to the
 * console only. The cut to a number of characters is also tested by itself as a free function.
 */
#include "CapturedConsole.h"
#include "RunLog.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

namespace {

TEST(RunLogTest, LevelsDecideWhatReachesTheLog) {
    TempFolder folder;
    CapturedConsole console;
    {
        // The inner block destroys the log before the file is read back, so nothing can still be
        // waiting in a buffer.
        RunLog log(console.file());
        ASSERT_TRUE(log.open(folder.file("run.log")));
        log.logLine("Number is \"5551234\", ", LogLevel::Normal);
        log.logLine("Data Mode.", LogLevel::Debug);
        log.logRaw("RING\r\n", LogLevel::Debug);
        // The level may change while the log is open and applies from the next message on; the two
        // Debug messages above stay out of the file.
        log.setLogLevel(LogLevel::Debug);
        log.logLine("Voice Mode.", LogLevel::Debug);
        // Modem text may arrive in pieces. logRaw adds no line break, so these two calls must join
        // to "NMBR = 5551234".
        log.logRaw("NMBR = 5", LogLevel::Debug);
        log.logRaw("551234", LogLevel::Debug);
        log.consoleLine("console only");
    }
    std::string logged = folder.read("run.log");
    EXPECT_NE(logged.find("Number is \"5551234\", \n"), std::string::npos);
    EXPECT_EQ(logged.find("Data Mode."), std::string::npos);
    EXPECT_EQ(logged.find("RING"), std::string::npos);
    EXPECT_NE(logged.find("Voice Mode.\nNMBR = 5551234"), std::string::npos);
    EXPECT_EQ(logged.find("console only"), std::string::npos);

    std::string shown = console.text();
    for (const char* text : {"Number is", "Data Mode.", "RING\r\n", "Voice Mode.\n",
                             "NMBR = 5551234", "console only\n"})
        EXPECT_NE(shown.find(text), std::string::npos) << text;
}

TEST(RunLogTest, RunsAppendSessionsWithHeaders) {
    TempFolder folder;
    CapturedConsole console;
    // Each pass builds and destroys its own RunLog, so the second open meets a file that already
    // has content.
    for (const char* message : {"first run", "second run"}) {
        RunLog log(console.file());
        ASSERT_TRUE(log.open(folder.file("run.log")));
        log.logLine(message, LogLevel::Normal);
    }
    std::string logged = folder.read("run.log");
    std::string header = " *** Ringbridge session begins at ";
    std::size_t first = logged.find("\n" + header);
    ASSERT_EQ(first, 0u) << logged;
    std::size_t second = logged.find("\n" + header, first + 1);
    ASSERT_NE(second, std::string::npos) << logged;
    // The two messages must lie on either side of the second header, which shows that each
    // session's text follows its own header.
    EXPECT_LT(logged.find("first run"), second);
    EXPECT_GT(logged.find("second run"), second);
    EXPECT_NE(logged.find(" ***\n"), std::string::npos);
    // The header goes to the log only.
    EXPECT_EQ(console.text().find("session begins"), std::string::npos);
}

// The bell counts are running totals for the whole console: 1, still 1, then 3. Only "Warning"
// with a capital W rings.
TEST(RunLogTest, EveryWarningBeeps) {
    CapturedConsole console;
    RunLog log(console.file());
    log.logLine("Warning: probable COM port write timeout", LogLevel::Normal);
    EXPECT_EQ(bells(console.text()), 1u);
    log.logLine("Number is \"5551234\", ", LogLevel::Normal);
    log.logLine("warning in lower case", LogLevel::Normal);
    EXPECT_EQ(bells(console.text()), 1u);
    // Also for a message that reaches no log, and for the modem echo.
    log.logLine("Warning: phone number is invalid", LogLevel::Debug);
    // The word counts anywhere in the text, not just at its start.
    log.logRaw("a Warning from the modem", LogLevel::Debug);
    EXPECT_EQ(bells(console.text()), 3u);
}

// fatal leaves by throwing StarterExit with the exit code, so a test can catch it and the process
// lives on.
TEST(RunLogTest, FatalWritesBeepsClosesAndExits) {
    TempFolder folder;
    CapturedConsole console;
    RunLog log(console.file());
    ASSERT_TRUE(log.open(folder.file("run.log")));
    try {
        log.fatal("Error opening port COM3, exiting with errorlevel 2", 2);
        FAIL() << "Fatal returned";
    } catch (const StarterExit& exit) {
        EXPECT_EQ(exit.exitCode(), 2);
    }
    EXPECT_FALSE(log.isOpen());
    // This message lacks the word "Warning", so the bell comes from fatal itself.
    EXPECT_EQ(bells(console.text()), 1u);
    EXPECT_NE(folder.read("run.log").find("Error opening port COM3, exiting with errorlevel 2\n"),
              std::string::npos);
}

TEST(RunLogTest, MessagesWithoutALogReachTheConsole) {
    CapturedConsole console;
    RunLog log(console.file());
    log.logLine("Error in Ringbridge.ctl in line 3", LogLevel::Normal);
    // The exact comparison also rules out a bell or a session header.
    EXPECT_EQ(console.text(), "Error in Ringbridge.ctl in line 3\n");
    // fatal must work without an open log, because an unreadable control file is reported before
    // any LOGFILE line is known.
    EXPECT_THROW(log.fatal("Cannot read (from) Ringbridge.ctl:", 5), StarterExit);
}

TEST(RunLogTest, AFailedOpenIsReportedAndMayBeRetried) {
    TempFolder folder;
    CapturedConsole console;
    RunLog log(console.file());
    std::string missing = folder.file("no/such/folder/run.log");
    EXPECT_FALSE(log.open(missing));
    EXPECT_FALSE(log.isOpen());
    // The bell follows the line break, and nothing else may be on the console.
    EXPECT_EQ(console.text(), "Cannot open log file:\n" + missing + "\n\a");
    EXPECT_TRUE(log.open(folder.file("run.log")));
}

// The limit counts characters, not bytes: of 1200 two-byte letters 999 remain, which is 1998
// bytes.
TEST(RunLogTest, CyrillicIsStoredAsUtf8AndLongLinesAreCut) {
    TempFolder folder;
    CapturedConsole console;
    RunLog log(console.file());
    ASSERT_TRUE(log.open(folder.file("run.log")));
    log.logLine("Номер найден", LogLevel::Normal);
    std::string longText;
    for (int i = 0; i < 1200; ++i)
        longText += "Ж";
    log.logLine(longText, LogLevel::Normal);
    log.close();
    std::string logged = folder.read("run.log");
    EXPECT_NE(logged.find("Номер найден\n"), std::string::npos);
    std::string cut;
    for (int i = 0; i < 999; ++i)
        cut += "Ж";
    // The line breaks on both sides pin the length to exactly 999; the next check rules out a
    // thousandth letter.
    EXPECT_NE(logged.find("\n" + cut + "\n"), std::string::npos);
    EXPECT_EQ(logged.find(cut + "Ж"), std::string::npos);
}

TEST(RunLogTest, CutNeverSplitsACharacter) {
    EXPECT_EQ(cutToCharacters("abc", 5), "abc");
    EXPECT_EQ(cutToCharacters("abc", 2), "ab");
    // Three two-byte letters are cut to two, so 4 of 6 bytes remain. Counting bytes would have
    // left a single letter.
    EXPECT_EQ(cutToCharacters("жжж", 2), "жж");
    EXPECT_EQ(cutToCharacters("", 0), "");
}

} // namespace
