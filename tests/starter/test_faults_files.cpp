// The real ringbridge where its files are not what they should be: a port that is a plain
// file, a FIFO or a descriptor never passed; control files that are FIFOs, devices or huge;
// a log that is no regular file. Nothing of that is written to, nothing blocks, and each run
// ends with the code its case has.
#include "ModemSimulator.h"
#include "ShellListener.h"
#include "StarterFixture.h"

#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Settings for a complete call with short waits. Offset 7 and length 7 fit "NMBR = 5551234". The
// log test replaces the LOGFILE line by its exact text, so a change to that line must be made
// there too.
const std::string Call = "LOGLEVEL=DEBUG\n"
                         "LOGFILE=Ringbridge.log\n"
                         "WAITTIME=2\n"
                         "CIDSTRING=NMBR\n"
                         "NUMBEROFFSET=7\n"
                         "NUMBERLENGTH=7\n"
                         "VOICEWRITESTRING=AT#CID=1|\n"
                         "VOICEWAITTIME=0.01\n"
                         "DATAWAITTIME=0\n";

class FileFaultTest : public StarterFixture {
protected:
    bool consoleShows(const std::string& text) const {
        return m_console.find(text) != std::string::npos;
    }
    std::string makeFifo(const std::string& name) {
        std::string path = m_folder.file(name);
        // EXPECT because the function returns a value; after a failure the path is still returned
        // and the test goes on.
        EXPECT_EQ(::mkfifo(path.c_str(), 0600), 0);
        return path;
    }
};

struct NotAPortCase {
    std::string name;
    bool fifo; // else a regular file
};

// StarterFixture already derives from testing::Test, so the parameter comes through
// WithParamInterface; TestWithParam would bring in a second Test base.
class NotAPortTest : public FileFaultTest, public testing::WithParamInterface<NotAPortCase> {};

TEST_P(NotAPortTest, APortByNameMustBeATerminal) {
    std::string path;
    const std::string contents = "precious lines\n";
    if (GetParam().fifo) {
        // Nobody opens the other end, so a plain one-way open of this FIFO would block; the exit
        // code below also shows that the run did not hang.
        path = makeFifo("not-a-port");
    } else {
        path = m_folder.file("important.txt");
        m_folder.write("important.txt", contents);
    }
    writeMailerFile("PORT " + path + "\n");
    writeControlFile(Call);
    EXPECT_EQ(run(), 2) << m_console;
    EXPECT_TRUE(consoleShows("Error: " + path + " is not a terminal device\n")) << m_console;
    EXPECT_TRUE(consoleShows("Error opening port " + path + ", exiting with errorlevel 2\n"));
    // The FIFO is left out because reading it without a writer would block the test itself.
    if (!GetParam().fifo) {
        EXPECT_EQ(m_folder.read("important.txt"), contents);
    }
    // Not even locked.
    EXPECT_TRUE(std::filesystem::is_empty(lockFolder()));
}

INSTANTIATE_TEST_SUITE_P(Kinds, NotAPortTest,
                         testing::Values(NotAPortCase{"RegularFile", false},
                                         NotAPortCase{"Fifo", true}),
                         [](const testing::TestParamInfo<NotAPortCase>& info) {
                             return info.param.name;
                         });

TEST_F(FileFaultTest, ADescriptorNeverPassedIsNoPort) {
    writeControlFile(Call);
    // Descriptor 3 is not open in the run: it must not be taken for the port, nor may the log
    // that the control file opens in the meantime.
    EXPECT_EQ(run({"3"}), 2) << m_console;
    EXPECT_TRUE(consoleShows(
        "Error: descriptor 3 is not an open terminal device, exiting with errorlevel 2"))
        << m_console;
    // A new file gets the lowest free descriptor number, so the log itself could become descriptor
    // 3. The modem string AT#CID=1 would then turn up in it.
    EXPECT_EQ(runLog().find("AT"), std::string::npos) << runLog();
}

TEST_F(FileFaultTest, AnInheritedFileIsNoPort) {
    m_folder.write("important.txt", "precious lines\n");
    writeControlFile(Call);
    RingbridgeProcess::Options options =
        processOptions({std::to_string(RingbridgeProcess::InheritedNumber)});
    // Opened for writing too, so an unchanged file proves that the run refused it and was not
    // merely unable to write. O_CLOEXEC closes the number it has in the test when the new program
    // starts.
    options.inheritedHandle = ::open(m_folder.file("important.txt").c_str(), O_RDWR | O_CLOEXEC);
    EXPECT_EQ(runRingbridge(options, &m_console), 2) << m_console;
    ::close(options.inheritedHandle);
    EXPECT_TRUE(consoleShows("Error: descriptor 9 is not an open terminal device")) << m_console;
    EXPECT_EQ(m_folder.read("important.txt"), "precious lines\n");
}

struct ControlFileCase {
    std::string name;
    std::string kind; // "fifo", "device" or "huge"
    std::string message;
};

class UnreadableControlFileTest : public FileFaultTest,
                                  public testing::WithParamInterface<ControlFileCase> {
protected:
    // The path of a control file of the case's kind.
    std::string make(const std::string& name) {
        // The name is used for a FIFO or a huge file; a device has its own fixed path.
        const ControlFileCase& c = GetParam();
        if (c.kind == "fifo")
            return makeFifo(name);
        if (c.kind == "device")
            return "/dev/zero";
        // Past the limit by a byte, made of comment lines.
        std::string huge;
        // A line has 2 + 77 + 1 = 80 bytes. The loop stops after 13108 lines, at 1048640 bytes,
        // the first whole line beyond 1048576. Comment lines set nothing, so the size is the one
        // reason to refuse the file.
        while (huge.size() <= 1024 * 1024)
            huge += "; " + std::string(77, 'x') + "\n";
        m_folder.write(name, huge);
        return m_folder.file(name);
    }
};

TEST_P(UnreadableControlFileTest, TheStartersOwnFileEndsTheRunWith5) {
    RingbridgeProcess::Options options = processOptions();
    // Replaces the path that processOptions has set, so the Ringbridge.ctl of the folder is not
    // needed and not written.
    options.environment["RINGBRIDGE_CTL"] = make("Ringbridge.fifo");
    EXPECT_EQ(runRingbridge(options, &m_console), 5) << m_console;
    EXPECT_TRUE(consoleShows("Cannot read (from) Ringbridge.ctl:\n" + GetParam().message +
                             "\nExiting with errorlevel 5\n"))
        << m_console;
}

TEST_P(UnreadableControlFileTest, TheMailersFileIsAWarningAndStartUpGoesOn) {
    std::string path = make("T-Mail.fifo");
    // Naming T-MAILCTL here keeps writeControlFile from putting its default line in front.
    writeControlFile("T-MAILCTL=" + path + "\n" + Call);
    // Without the mailer's PORT there is no port.
    EXPECT_EQ(run(), 1) << m_console;
    EXPECT_TRUE(consoleShows("Warning: cannot read (from) T-Mail.ctl:\n" + path + "\n" +
                             GetParam().message + "\n"))
        << m_console;
    EXPECT_TRUE(consoleShows("Error: no COM port handle or number specified"));
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, UnreadableControlFileTest,
    testing::Values(ControlFileCase{"Fifo", "fifo", "Not a regular file"},
                    ControlFileCase{"Device", "device", "Not a regular file"},
                    ControlFileCase{"Huge", "huge", "File too large (more than 1048576 bytes)"}),
    [](const testing::TestParamInfo<ControlFileCase>& info) { return info.param.name; });

struct LogCase {
    std::string name;
    std::string kind; // "fifo", "fifo with a reader", or the path of a device
};

class NotALogTest : public FileFaultTest, public testing::WithParamInterface<LogCase> {};

TEST_P(NotALogTest, IsRefusedAndTheSessionGoesOn) {
    std::string path = GetParam().kind;
    int reader = -1;
    // rfind from position 0 tests the beginning of the text, which covers both FIFO kinds; a
    // device path is used as it stands.
    if (path.rfind("fifo", 0) == 0) {
        path = makeFifo("log.fifo");
        if (GetParam().kind == "fifo with a reader") {
            // O_NONBLOCK lets the reader open the FIFO before there is a writer. With a reader
            // present, opening it for writing would succeed, so the refusal has to come from the
            // kind of file. Without one, a blocking open would hang.
            reader = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
            ASSERT_GE(reader, 0);
        }
    }
    // Listens before the run starts, so that the run finds a shell to hand the call to.
    ShellListener shell(runtimeFolder());
    ModemSimulator modem;
    modem.setCallerIdScript({{50, "NMBR = 5551234\r\n"}});
    modem.start();
    writeMailerFile("PORT " + modem.slavePath() + "\n");
    std::string settings = Call;
    // 22 is the length of "LOGFILE=Ringbridge.log", 8 + 14; the line end after it stays.
    settings.replace(settings.find("LOGFILE=Ringbridge.log"), 22, "LOGFILE=" + path);
    writeControlFile(settings);
    EXPECT_EQ(run(), 0) << m_console;
    EXPECT_TRUE(consoleShows("Cannot open log file:\n" + path + "\n")) << m_console;
    EXPECT_TRUE(consoleShows("Number is \"5551234\", \n"));
    // The listener works in its own thread and may count the connection after the run has already
    // ended, hence the wait.
    ASSERT_TRUE(waitUntil([&] { return shell.connections() == 1; })) << m_console;
    EXPECT_EQ(shell.lines(), std::vector<std::string>{"HANDOFF 5551234"});
    if (reader >= 0) {
        char byte;
        // With no writer left read gives 0, and with one still there but no data it gives -1, as
        // the reader does not block. A result of 1 would be a byte that the run wrote.
        EXPECT_LE(::read(reader, &byte, 1), 0) << "something was written to the FIFO";
        ::close(reader);
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, NotALogTest,
                         testing::Values(LogCase{"FifoWithAReader", "fifo with a reader"},
                                         LogCase{"FifoWithoutAReader", "fifo"},
                                         LogCase{"CharacterDevice", "/dev/null"}),
                         [](const testing::TestParamInfo<LogCase>& info) {
                             return info.param.name;
                         });

} // namespace
