// The UUCP lock of a port that ringbridge opens by name: taken for the session and removed at
// the end, a port held by a live process refused, a stale lock taken over, and an inherited
// descriptor left to the lock of the program that owns it.
#include "ModemSimulator.h"
#include "StarterFixture.h"
#include "UucpLock.h"

#include <csignal>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <fstream>
#include <functional>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

const std::string VoiceCall = "LOGLEVEL=DEBUG\n"
                              "LOGFILE=Ringbridge.log\n"
                              "WAITTIME=1\n"
                              "CIDSTRING=NMBR\n"
                              "VOICEWRITESTRING=AT+VCID=1|\n"
                              "VOICEWAITTIME=0.01\n";

// A process that lives until the test ends it: the holder of a lock in use.
class SleepingChild {
public:
    SleepingChild() {
        m_pid = ::fork();
        if (m_pid == 0) {
            for (;;)
                ::pause();
        }
    }
    ~SleepingChild() {
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, nullptr, 0);
    }
    pid_t pid() const { return m_pid; }

private:
    pid_t m_pid;
};

// The id of a process that has ended and been reaped: the holder of a stale lock.
pid_t deadProcessId() {
    pid_t pid = ::fork();
    if (pid == 0)
        ::_exit(0);
    ::waitpid(pid, nullptr, 0);
    return pid;
}

std::string readFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), {});
}

void writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

bool exists(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}

std::string binaryProcessId(pid_t pid) {
    std::int32_t value = pid;
    return std::string(reinterpret_cast<const char*>(&value), sizeof value);
}

void makeOld(const std::string& path) {
    timeval times[2] = {{std::time(nullptr) - 3600, 0}, {std::time(nullptr) - 3600, 0}};
    ::utimes(path.c_str(), times);
}

class LockedPortTest : public StarterFixture {
protected:
    LockedPortTest() { writeMailerFile("PORT " + m_modem.slavePath() + "\n"); }

    std::string lockPath() const { return UucpLock::lockPath(lockFolder(), m_modem.slavePath()); }
    bool logged(const std::string& text) const { return runLog().find(text) != std::string::npos; }

    ModemSimulator m_modem;
};

TEST_F(LockedPortTest, TheLockHoldsOurProcessIdForTheSessionAndGoesAtTheEnd) {
    m_modem.start();
    writeControlFile(VoiceCall);
    RingbridgeProcess process(processOptions());
    ASSERT_TRUE(process.waitForConsole("Waiting for \"NMBR\"")) << process.console();

    EXPECT_EQ(readFile(lockPath()), uucpLockText(process.pid()));
    EXPECT_EQ(uucpLockText(process.pid()).size(), 11u);
    struct stat info {};
    ASSERT_EQ(::stat(lockPath().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0644u);

    EXPECT_EQ(process.wait(), 0) << process.console();
    EXPECT_FALSE(exists(lockPath()));
    // Nothing else is left in the folder: the temporary file went too.
    EXPECT_EQ(::rmdir(lockFolder().c_str()), 0) << std::strerror(errno);
}

TEST_F(LockedPortTest, APortHeldByALiveProcessIsNotOpened) {
    m_modem.start();
    writeControlFile(VoiceCall);
    SleepingChild holder;
    const std::string lock = uucpLockText(holder.pid());
    writeFile(lockPath(), lock);

    EXPECT_EQ(run(), 2) << m_console;
    EXPECT_TRUE(logged("Port " + m_modem.slavePath() + " is locked by process " +
                       std::to_string(holder.pid()) + ": " + lockPath() + "\n"))
        << runLog();
    EXPECT_TRUE(
        logged("Error opening port " + m_modem.slavePath() + ", exiting with errorlevel 2\n"))
        << runLog();
    EXPECT_EQ(readFile(lockPath()), lock);
    EXPECT_TRUE(m_modem.commands().empty());
}

TEST_F(LockedPortTest, TheStaleLockOfAProcessThatEndedIsTakenOver) {
    m_modem.start();
    writeControlFile(VoiceCall);
    pid_t dead = deadProcessId();
    writeFile(lockPath(), uucpLockText(dead));

    RingbridgeProcess process(processOptions());
    ASSERT_TRUE(process.waitForConsole("Waiting for \"NMBR\"")) << process.console();
    EXPECT_EQ(readFile(lockPath()), uucpLockText(process.pid()));
    EXPECT_EQ(process.wait(), 0) << process.console();

    EXPECT_TRUE(logged("Stale lock of process " + std::to_string(dead) +
                       " taken over: " + lockPath() + "\n"))
        << runLog();
    EXPECT_FALSE(exists(lockPath()));
    EXPECT_EQ(m_modem.commands().front(), "AT+VCID=1");
}

TEST_F(LockedPortTest, AnInheritedDescriptorTakesNoLock) {
    m_modem.start();
    writeControlFile(VoiceCall);
    // The owner of the line holds its lock; ringbridge works on the line all the same.
    SleepingChild owner;
    const std::string lock = uucpLockText(owner.pid());
    writeFile(lockPath(), lock);

    RingbridgeProcess::Options options =
        processOptions({std::to_string(RingbridgeProcess::InheritedNumber)});
    options.inheritedHandle = m_modem.slaveHandle();
    std::string console;
    EXPECT_EQ(runRingbridge(options, &console), 0) << console;
    EXPECT_EQ(m_modem.commands().front(), "AT+VCID=1");
    EXPECT_EQ(readFile(lockPath()), lock);
    EXPECT_EQ(console.find("lock"), std::string::npos) << console;
}

TEST_F(LockedPortTest, APortThatCannotBeOpenedLeavesNoLock) {
    writeControlFile(VoiceCall);
    const std::string device = m_folder.file("ttyNone");
    writeMailerFile("PORT " + device + "\n");
    EXPECT_EQ(run(), 2) << m_console;
    EXPECT_FALSE(exists(UucpLock::lockPath(lockFolder(), device)));
    EXPECT_EQ(::rmdir(lockFolder().c_str()), 0) << std::strerror(errno);
}

// Without a folder to lock in, the call is still served, unlocked, with a warning.
TEST_F(LockedPortTest, WithoutALockFolderThePortIsUsedUnlocked) {
    m_modem.start();
    writeControlFile(VoiceCall);
    ASSERT_EQ(::rmdir(lockFolder().c_str()), 0);
    EXPECT_EQ(run(), 0) << m_console;
    EXPECT_TRUE(logged("Warning: cannot lock port " + m_modem.slavePath() + " in " + lockFolder() +
                       ": No such file or directory\n"))
        << runLog();
    EXPECT_EQ(m_modem.commands().front(), "AT+VCID=1");
}

TEST(UucpLockPath, IsNamedAfterTheDevice) {
    EXPECT_EQ(UucpLock::lockPath("/var/lock", "/dev/ttyS0"), "/var/lock/LCK..ttyS0");
    EXPECT_EQ(UucpLock::lockPath("/run/lock", "/dev/ttyACM1"), "/run/lock/LCK..ttyACM1");
    EXPECT_EQ(uucpLockText(1234), "      1234\n");
}

// What another program may have left at the lock's place, and what that means for us.
struct ExistingLockCase {
    std::string name;
    std::function<std::string(pid_t live, pid_t dead)> contents;
    bool old; // last written an hour ago
    UucpLock::Outcome outcome;
};

TEST(UucpLock, ReadsTheHolderInEitherForm) {
    const std::pair<std::string, pid_t> cases[] = {
        {"      1234\n", 1234},
        {"1234", 1234},
        {"  42  \r\n", 42},
        {binaryProcessId(4321), 4321},
        // The binary form of 12345 begins with the bytes "90".
        {binaryProcessId(12345), 12345},
        {"", 0},
        {"busy\n", 0},
        {"12 34\n", 0},
        {"        -1\n", 0},
        {"99999999999999999999\n", 0},
    };
    for (const auto& [contents, pid] : cases)
        EXPECT_EQ(uucpLockProcessId(contents), pid) << contents;
}

class ExistingLockTest : public testing::TestWithParam<ExistingLockCase> {
protected:
    TempFolder m_folder;
};

TEST_P(ExistingLockTest, DecidesWhetherThePortIsFree) {
    const ExistingLockCase& c = GetParam();
    SleepingChild live;
    const std::string path = UucpLock::lockPath(m_folder.path(), "/dev/ttyS0");
    const std::string contents = c.contents(live.pid(), deadProcessId());
    writeFile(path, contents);
    if (c.old)
        makeOld(path);

    UucpLock lock;
    EXPECT_EQ(lock.take(m_folder.path(), "/dev/ttyS0"), c.outcome);
    if (c.outcome == UucpLock::Outcome::Taken) {
        EXPECT_EQ(readFile(path), uucpLockText(::getpid()));
        lock.release();
        EXPECT_FALSE(exists(path));
    } else {
        EXPECT_EQ(readFile(path), contents);
    }
    EXPECT_FALSE(exists(m_folder.file("LTMP." + std::to_string(::getpid()))));
}

using Outcome = UucpLock::Outcome;
INSTANTIATE_TEST_SUITE_P(
    Contents, ExistingLockTest,
    testing::Values(
        ExistingLockCase{"LiveHdb", [](pid_t live, pid_t) { return uucpLockText(live); }, true,
                         Outcome::HeldByLiveProcess},
        ExistingLockCase{"LiveWithoutLineEnd",
                         [](pid_t live, pid_t) { return std::to_string(live); }, true,
                         Outcome::HeldByLiveProcess},
        ExistingLockCase{"LiveBinary", [](pid_t live, pid_t) { return binaryProcessId(live); },
                         true, Outcome::HeldByLiveProcess},
        ExistingLockCase{"DeadHdb", [](pid_t, pid_t dead) { return uucpLockText(dead); }, false,
                         Outcome::Taken},
        ExistingLockCase{"DeadBinary", [](pid_t, pid_t dead) { return binaryProcessId(dead); },
                         false, Outcome::Taken},
        // An earlier process with our id left it.
        ExistingLockCase{"OurOwnId", [](pid_t, pid_t) { return uucpLockText(::getpid()); }, false,
                         Outcome::Taken},
        // Still being written by its owner, or left over long ago.
        ExistingLockCase{"EmptyAndNew", [](pid_t, pid_t) { return std::string(); }, false,
                         Outcome::HeldByLiveProcess},
        ExistingLockCase{"EmptyAndOld", [](pid_t, pid_t) { return std::string(); }, true,
                         Outcome::Taken},
        ExistingLockCase{"GarbageAndOld", [](pid_t, pid_t) { return std::string("busy\n"); }, true,
                         Outcome::Taken},
        // kill() would take these for process groups and report them alive.
        ExistingLockCase{"ZeroAndOld", [](pid_t, pid_t) { return uucpLockText(0); }, true,
                         Outcome::Taken},
        ExistingLockCase{"MinusOneAndOld", [](pid_t, pid_t) { return uucpLockText(-1); }, true,
                         Outcome::Taken}),
    [](const testing::TestParamInfo<ExistingLockCase>& info) { return info.param.name; });

TEST(UucpLock, IsReadableByAllWhateverTheUmask) {
    TempFolder folder;
    mode_t previous = ::umask(077);
    UucpLock lock;
    EXPECT_EQ(lock.take(folder.path(), "/dev/ttyS1"), UucpLock::Outcome::Taken);
    ::umask(previous);
    struct stat info {};
    ASSERT_EQ(::stat(lock.path().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0644u);
}

TEST(UucpLock, ASecondTakerFindsThePortHeld) {
    TempFolder folder;
    UucpLock first;
    ASSERT_EQ(first.take(folder.path(), "/dev/ttyS1"), UucpLock::Outcome::Taken);
    // Our own live lock: a second lock in this process is refused as any other would be.
    pid_t child = ::fork();
    if (child == 0) {
        UucpLock second;
        ::_exit(second.take(folder.path(), "/dev/ttyS1") == UucpLock::Outcome::HeldByLiveProcess
                    ? 0
                    : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(readFile(first.path()), uucpLockText(::getpid()));
}

TEST(UucpLock, ReleaseLeavesALockThatIsNoLongerOurs) {
    TempFolder folder;
    SleepingChild other;
    UucpLock lock;
    ASSERT_EQ(lock.take(folder.path(), "/dev/ttyS1"), UucpLock::Outcome::Taken);
    // Someone removed ours as stale and took the port meanwhile.
    ::unlink(lock.path().c_str());
    writeFile(lock.path(), uucpLockText(other.pid()));
    lock.release();
    EXPECT_EQ(readFile(lock.path()), uucpLockText(other.pid()));
}

// The lock folder is open to all users: a link placed there never leads our writes elsewhere.
TEST(UucpLock, ALinkAtTheLockPlaceIsNotFollowed) {
    TempFolder folder;
    const std::string target = folder.file("target");
    writeFile(target, "precious\n");
    ASSERT_EQ(::symlink(target.c_str(), folder.file("LCK..ttyS1").c_str()), 0);
    ASSERT_EQ(::symlink(target.c_str(), folder.file("LTMP." + std::to_string(::getpid())).c_str()),
              0);
    makeOld(target);
    UucpLock lock;
    EXPECT_EQ(lock.take(folder.path(), "/dev/ttyS1"), UucpLock::Outcome::HeldByLiveProcess);
    EXPECT_EQ(lock.holder(), 0);
    EXPECT_EQ(readFile(target), "precious\n");
}

TEST(UucpLock, AFolderThatCannotBeWrittenGivesNoLock) {
    TempFolder folder;
    UucpLock lock;
    EXPECT_EQ(lock.take(folder.file("missing"), "/dev/ttyS1"), UucpLock::Outcome::Unavailable);
    EXPECT_EQ(lock.error(), ENOENT);
}

} // namespace
