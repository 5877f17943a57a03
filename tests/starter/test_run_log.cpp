#include "CapturedConsole.h"
#include "RunLog.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

namespace {

TEST(RunLogTest, LevelsDecideWhatReachesTheLog) {
    TempFolder folder;
    CapturedConsole console;
    {
        TRunLog log(console.File());
        ASSERT_TRUE(log.Open(folder.File("run.log")));
        log.LogLine("Number is \"5551234\", ", LogLevel::Normal);
        log.LogLine("Data Mode.", LogLevel::Debug);
        log.LogRaw("RING\r\n", LogLevel::Debug);
        log.SetLogLevel(LogLevel::Debug);
        log.LogLine("Voice Mode.", LogLevel::Debug);
        log.LogRaw("NMBR = 5", LogLevel::Debug);
        log.LogRaw("551234", LogLevel::Debug);
        log.ConsoleLine("console only");
    }
    std::string logged = folder.Read("run.log");
    EXPECT_NE(logged.find("Number is \"5551234\", \n"), std::string::npos);
    EXPECT_EQ(logged.find("Data Mode."), std::string::npos);
    EXPECT_EQ(logged.find("RING"), std::string::npos);
    EXPECT_NE(logged.find("Voice Mode.\nNMBR = 5551234"), std::string::npos);
    EXPECT_EQ(logged.find("console only"), std::string::npos);

    std::string shown = console.Text();
    for (const char* text : {"Number is", "Data Mode.", "RING\r\n", "Voice Mode.\n",
                             "NMBR = 5551234", "console only\n"})
        EXPECT_NE(shown.find(text), std::string::npos) << text;
}

TEST(RunLogTest, RunsAppendSessionsWithHeaders) {
    TempFolder folder;
    CapturedConsole console;
    for (const char* message : {"first run", "second run"}) {
        TRunLog log(console.File());
        ASSERT_TRUE(log.Open(folder.File("run.log")));
        log.LogLine(message, LogLevel::Normal);
    }
    std::string logged = folder.Read("run.log");
    std::string header = " *** Ringbridge session begins at ";
    std::size_t first = logged.find("\n" + header);
    ASSERT_EQ(first, 0u) << logged;
    std::size_t second = logged.find("\n" + header, first + 1);
    ASSERT_NE(second, std::string::npos) << logged;
    EXPECT_LT(logged.find("first run"), second);
    EXPECT_GT(logged.find("second run"), second);
    EXPECT_NE(logged.find(" ***\n"), std::string::npos);
    // The header goes to the log only.
    EXPECT_EQ(console.Text().find("session begins"), std::string::npos);
}

TEST(RunLogTest, EveryWarningBeeps) {
    CapturedConsole console;
    TRunLog log(console.File());
    log.LogLine("Warning: probable COM port write timeout", LogLevel::Normal);
    EXPECT_EQ(Bells(console.Text()), 1u);
    log.LogLine("Number is \"5551234\", ", LogLevel::Normal);
    log.LogLine("warning in lower case", LogLevel::Normal);
    EXPECT_EQ(Bells(console.Text()), 1u);
    // Also for a message that reaches no log, and for the modem echo.
    log.LogLine("Warning: phone number is invalid", LogLevel::Debug);
    log.LogRaw("a Warning from the modem", LogLevel::Debug);
    EXPECT_EQ(Bells(console.Text()), 3u);
}

TEST(RunLogTest, FatalWritesBeepsClosesAndExits) {
    TempFolder folder;
    CapturedConsole console;
    TRunLog log(console.File());
    ASSERT_TRUE(log.Open(folder.File("run.log")));
    try {
        log.Fatal("Error opening port COM3, exiting with errorlevel 2", 2);
        FAIL() << "Fatal returned";
    } catch (const TStarterExit& exit) {
        EXPECT_EQ(exit.ExitCode(), 2);
    }
    EXPECT_FALSE(log.IsOpen());
    EXPECT_EQ(Bells(console.Text()), 1u);
    EXPECT_NE(folder.Read("run.log").find("Error opening port COM3, exiting with errorlevel 2\n"),
              std::string::npos);
}

TEST(RunLogTest, MessagesWithoutALogReachTheConsole) {
    CapturedConsole console;
    TRunLog log(console.File());
    log.LogLine("Error in Ringbridge.ctl in line 3", LogLevel::Normal);
    EXPECT_EQ(console.Text(), "Error in Ringbridge.ctl in line 3\n");
    EXPECT_THROW(log.Fatal("Cannot read (from) Ringbridge.ctl:", 5), TStarterExit);
}

TEST(RunLogTest, AFailedOpenIsReportedAndMayBeRetried) {
    TempFolder folder;
    CapturedConsole console;
    TRunLog log(console.File());
    std::string missing = folder.File("no/such/folder/run.log");
    EXPECT_FALSE(log.Open(missing));
    EXPECT_FALSE(log.IsOpen());
    EXPECT_EQ(console.Text(), "Cannot open log file:\n" + missing + "\n\a");
    EXPECT_TRUE(log.Open(folder.File("run.log")));
}

TEST(RunLogTest, CyrillicIsStoredAsUtf8AndLongLinesAreCut) {
    TempFolder folder;
    CapturedConsole console;
    TRunLog log(console.File());
    ASSERT_TRUE(log.Open(folder.File("run.log")));
    log.LogLine("Номер найден", LogLevel::Normal);
    std::string longText;
    for (int i = 0; i < 1200; ++i)
        longText += "Ж";
    log.LogLine(longText, LogLevel::Normal);
    log.Close();
    std::string logged = folder.Read("run.log");
    EXPECT_NE(logged.find("Номер найден\n"), std::string::npos);
    std::string cut;
    for (int i = 0; i < 999; ++i)
        cut += "Ж";
    EXPECT_NE(logged.find("\n" + cut + "\n"), std::string::npos);
    EXPECT_EQ(logged.find(cut + "Ж"), std::string::npos);
}

TEST(RunLogTest, CutNeverSplitsACharacter) {
    EXPECT_EQ(CutToCharacters("abc", 5), "abc");
    EXPECT_EQ(CutToCharacters("abc", 2), "ab");
    EXPECT_EQ(CutToCharacters("жжж", 2), "жж");
    EXPECT_EQ(CutToCharacters("", 0), "");
}

} // namespace
