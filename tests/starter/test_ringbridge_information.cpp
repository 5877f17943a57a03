// `ringbridge --help` and `ringbridge --version`: answered on standard output before anything
// else, so that asking never reads a control file, opens or locks a port, or writes a log.
#include "ModemSimulator.h"
#include "StarterFixture.h"
#include "UucpLock.h"

#include <sys/stat.h>

namespace {

class InformationTest : public StarterFixture {
protected:
    // A world in which a session would start at once: a control file with a log, a modem on
    // the mailer's port.
    InformationTest() {
        m_modem.start();
        writeControlFile("LOGFILE=Ringbridge.log\nWAITTIME=1\nVOICEWRITESTRING=AT+VCID=1|\n");
        writeMailerFile("PORT " + m_modem.slavePath() + "\n");
    }
    bool nothingTouched() const {
        struct stat info {};
        return m_modem.commands().empty() && !m_folder.exists("Ringbridge.log") &&
               ::stat(UucpLock::lockPath(lockFolder(), m_modem.slavePath()).c_str(), &info) != 0;
    }

    ModemSimulator m_modem;
};

TEST_F(InformationTest, HelpIsAUsageAndNothingElse) {
    EXPECT_EQ(run({"--help"}), 0);
    EXPECT_EQ(m_console.rfind("Usage: ringbridge [FD | /N]\n", 0), 0u) << m_console;
    EXPECT_NE(m_console.find("      --version  output version information and exit\n"),
              std::string::npos);
    EXPECT_EQ(m_console.find("Ringbridge v0.2"), std::string::npos);
    EXPECT_EQ(m_console.find('\a'), std::string::npos);
    EXPECT_TRUE(nothingTouched());
}

TEST_F(InformationTest, VersionNamesTheRelease) {
    EXPECT_EQ(run({"--version"}), 0);
    EXPECT_EQ(m_console.rfind("ringbridge 0.62.0.25 (build 0025)\n", 0), 0u) << m_console;
    EXPECT_TRUE(nothingTouched());
}

TEST_F(InformationTest, AnswersWithoutAControlFile) {
    EXPECT_EQ(::unlink(m_folder.file("Ringbridge.ctl").c_str()), 0);
    EXPECT_EQ(run({"--help"}), 0) << m_console;
    EXPECT_EQ(run({"--version"}), 0) << m_console;
}

// Only the first argument is read: later ones are no options.
TEST_F(InformationTest, OnlyTheFirstArgumentAsks) {
    EXPECT_EQ(run({"/99", "--help"}), 2);
    EXPECT_EQ(m_console.find("Usage:"), std::string::npos) << m_console;
    EXPECT_NE(m_console.find("Error opening port COM99, exiting with errorlevel 2\n"),
              std::string::npos)
        << m_console;
}

} // namespace
