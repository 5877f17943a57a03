// The real ringbridge from its start to the open port: control files, arguments, exit codes
// and the run log.
#include "CapturedConsole.h"
#include "StarterFixture.h"

#include <filesystem>
#include <sys/stat.h>

namespace {

// Adds nothing to StarterFixture; it only gives these tests a suite name of their own.
class StartupTest : public StarterFixture {};

// The mailer file exists and can be read but holds no PORT line, so neither source yields a port
// and the run ends with 1.
TEST_F(StartupTest, NoPortAnywhereExitsWith1) {
    writeControlFile("LOGFILE=Ringbridge.log\n");
    writeMailerFile("ANSWER 0:00-23:59\n");
    EXPECT_EQ(run(), 1);
    // Both lines belong to one message, which is why only one bell is expected below.
    std::string error = "Error: no COM port handle or number specified \n"
                        "       and no PORT variable found in T-Mail.ctl\n";
    EXPECT_NE(m_console.find(error), std::string::npos) << m_console;
    EXPECT_NE(runLog().find(error), std::string::npos);
    EXPECT_EQ(bells(m_console), 1u);
    // The banner and the first progress line reach the console only.
    EXPECT_EQ(m_console.rfind("  Ringbridge v0.2, a utility that reads phone number from \n", 0),
              0u);
    EXPECT_NE(m_console.find("                   modem and starts Quorvex shell\n"),
              std::string::npos);
    EXPECT_NE(m_console.find("Reading Ringbridge.ctl ...\n"), std::string::npos);
    EXPECT_EQ(runLog().find("Ringbridge v0.2"), std::string::npos);
    EXPECT_EQ(runLog().find("Reading Ringbridge.ctl"), std::string::npos);
}

// The port path lies in the test's own folder and is never created, so opening it is bound to fail
// on any machine.
TEST_F(StartupTest, APortThatCannotBeOpenedExitsWith2) {
    // DEBUG is needed for the "Port is COM99" check below: at the default level that line stays
    // out of the log.
    writeControlFile("LOGLEVEL=DEBUG\nLOGFILE=Ringbridge.log\n");
    writeMailerFile("PORT " + m_folder.file("no-such-tty") + "\n");
    EXPECT_EQ(run(), 2);
    EXPECT_NE(m_console.find("Error opening port " + m_folder.file("no-such-tty") +
                             ", exiting with errorlevel 2\n"),
              std::string::npos)
        << m_console;

    // "/n" names COMn, the device /dev/ttyS<n-1>, whatever the mailer says.
    EXPECT_EQ(run({"/99"}), 2);
    // The message keeps the COM name from the argument and does not show the device path. The
    // mailer's PORT line is still in place here, so finding COM99 proves that the argument wins.
    EXPECT_NE(runLog().find("Port is COM99\nError opening port COM99, exiting with errorlevel 2\n"),
              std::string::npos)
        << runLog();
}

// No control file is written first, so the read fails because the file is missing.
TEST_F(StartupTest, AControlFileThatCannotBeReadExitsWith5) {
    EXPECT_EQ(run(), 5);
    EXPECT_NE(m_console.find("Cannot read (from) Ringbridge.ctl:\nNo such file or directory\n"
                             "Exiting with errorlevel 5\n"),
              std::string::npos)
        << m_console;
    EXPECT_EQ(bells(m_console), 1u);

    ::mkdir(m_folder.file("Ringbridge.ctl").c_str(), 0700);
    // A directory now has the control file's name. It exists, but reading it fails, and that must
    // end with the same code 5 and its own system error text.
    EXPECT_EQ(run(), 5);
    EXPECT_NE(m_console.find("Cannot read (from) Ringbridge.ctl:\nIs a directory\n"),
              std::string::npos)
        << m_console;
}

TEST_F(StartupTest, BadLinesAreReportedByNumberAndReadingGoesOn) {
    writeControlFile("; comment line 2\n"
                     "WAITTIME=soon\n"
                     "LOGFILE=Ringbridge.log\n"
                     "NOTDETERMCHAR=\n"
                     "\n"
                     "LOGLEVEL=LOUD\n"
                     "WAITTIME = 5\n"
                     "DATAWAITTIME=1,5\n");
    // The bad lines don't stop the run: it goes on until it finds no port, hence 1 and not 5.
    EXPECT_EQ(run(), 1);
    // Line 3 came before the log was open: console only.
    EXPECT_NE(m_console.find("Error in Ringbridge.ctl in line 3\n"), std::string::npos);
    EXPECT_EQ(runLog().find("line 3"), std::string::npos);
    // Rejected here are an empty value, an unknown level name and a number with a decimal comma.
    for (int line : {5, 7, 9})
        EXPECT_NE(runLog().find("Error in Ringbridge.ctl in line " + std::to_string(line) + "\n"),
                  std::string::npos)
            << line << "\n"
            << runLog();
    EXPECT_EQ(runLog().find("line 8"), std::string::npos);
}

// Once a log is open, a later LOGFILE line is ignored, so other.log must not appear even after two
// runs.
TEST_F(StartupTest, TheLogOpensOnceBesideTheControlFileAndCollectsRuns) {
    writeControlFile("LOGFILE=Ringbridge.log\nLOGFILE=" + m_folder.file("other.log") + "\n");
    EXPECT_EQ(run(), 1);
    EXPECT_EQ(run(), 1);
    EXPECT_FALSE(m_folder.exists("other.log"));
    std::string log = runLog();
    std::string header = "\n *** Ringbridge session begins at ";
    std::size_t first = log.find(header);
    // The header itself begins with a line break, so even in a new file it is found at position 0,
    // with an empty line on top.
    EXPECT_EQ(first, 0u) << log;
    // Searching from first + 1 skips the first run's header; a match means the second run appended
    // and did not overwrite.
    EXPECT_NE(log.find(header, first + 1), std::string::npos) << log;

    // A path with a folder is used as given.
    writeControlFile("LOGFILE=" + m_folder.file("other.log") + "\n");
    EXPECT_EQ(run(), 1);
    EXPECT_NE(m_folder.read("other.log").find("Error: no COM port"), std::string::npos);
}

// The folder "missing" does not exist and is not created for the log. The failure is not fatal:
// the run goes on and ends with 1 for want of a port.
TEST_F(StartupTest, ALogThatCannotBeOpenedLeavesTheConsole) {
    writeControlFile("LOGFILE=" + m_folder.file("missing/run.log") + "\nLOGFILE=Ringbridge.log\n");
    EXPECT_EQ(run(), 1);
    EXPECT_NE(m_console.find("Cannot open log file:\n" + m_folder.file("missing/run.log") + "\n"),
              std::string::npos)
        << m_console;
    // The next LOGFILE line tries again.
    EXPECT_NE(runLog().find("Error: no COM port"), std::string::npos);
}

// The first run sets no level, so Debug messages are left out of the log while the console still
// shows them.
TEST_F(StartupTest, LevelsDecideWhatTheLogGets) {
    writeMailerFile("PORT " + m_folder.file("no-such-tty") + "\n");
    writeControlFile("LOGFILE=Ringbridge.log\n");
    EXPECT_EQ(run(), 2);
    EXPECT_EQ(runLog().find("Reading T-Mail.ctl..."), std::string::npos);
    EXPECT_EQ(runLog().find("Port is"), std::string::npos);
    EXPECT_NE(m_console.find("Reading T-Mail.ctl...\n"), std::string::npos);
    EXPECT_NE(m_console.find("Getting port number from T-Mail.ctl...\n"), std::string::npos);

    // Removing the log leaves only the second run's text to search.
    std::filesystem::remove(m_folder.file("Ringbridge.log"));
    writeControlFile("LOGLEVEL=DEBUG\nLOGFILE=Ringbridge.log\n");
    EXPECT_EQ(run(), 2);
    for (const char* line :
         {"Reading T-Mail.ctl...\n", "Getting port number from T-Mail.ctl...\n", "Port is "})
        EXPECT_NE(runLog().find(line), std::string::npos) << line;
}

// A bad first argument gives a warning and then the mailer's port. The valid "/99" behind it must
// not be used: the error has to name no-such-tty and not COM99.
TEST_F(StartupTest, ArgumentsThatNameNoPortFallBackToTheMailer) {
    writeControlFile("LOGFILE=Ringbridge.log\n");
    writeMailerFile("PORT " + m_folder.file("no-such-tty") + "\n");
    for (const char* argument : {"/x", "COM3", "-4"}) {
        EXPECT_EQ(run({argument, "/99"}), 2) << argument;
        EXPECT_NE(m_console.find("Warning: invalid COM handle or port number specified\n"),
                  std::string::npos)
            << argument;
        EXPECT_NE(m_console.find("Error opening port " + m_folder.file("no-such-tty")),
                  std::string::npos);
    }
    // A plain 0 gives no warning. As the runs in the loop did warn, this also shows that m_console
    // holds the latest run only.
    EXPECT_EQ(run({"0"}), 2);
    EXPECT_EQ(m_console.find("Warning: invalid"), std::string::npos);
}

TEST_F(StartupTest, TheMailerFileIsOptional) {
    writeControlFile("LOGFILE=Ringbridge.log\nT-MAILCTL=" + m_folder.file("absent.ctl") + "\n");
    EXPECT_EQ(run(), 1);
    EXPECT_NE(runLog().find("Warning: cannot read (from) T-Mail.ctl:\n" +
                            m_folder.file("absent.ctl") + "\nNo such file or directory\n"),
              std::string::npos)
        << runLog();
    // One bell is for the warning about the mailer file, the other for the final error that no
    // port was found.
    EXPECT_EQ(bells(m_console), 2u);

    // "T-MAILCTL=" alone reads no mailer file, and says nothing about it.
    writeControlFile("LOGFILE=Ringbridge.log\nT-MAILCTL=\n");
    EXPECT_EQ(run(), 1);
    // The colon matters: the closing error also mentions T-Mail.ctl, but without a colon after it.
    EXPECT_EQ(m_console.find("T-Mail.ctl:"), std::string::npos) << m_console;

    // Double quotes around the path are dropped.
    writeMailerFile("PORT " + m_folder.file("no-such-tty") + "\n");
    writeControlFile("T-MAILCTL=\"" + m_folder.file("T-Mail.ctl") + "\"\n");
    // Code 2 shows that the PORT line was read. Had the quotes stayed in the path, the file would
    // not be found and the run would end with 1.
    EXPECT_EQ(run(), 2);
}

} // namespace
