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
    pid_t Pid() const { return m_pid; }

private:
    pid_t m_pid;
};

// The id of a process that has ended and been reaped: the holder of a stale lock.
pid_t DeadProcessId() {
    pid_t pid = ::fork();
    if (pid == 0)
        ::_exit(0);
    ::waitpid(pid, nullptr, 0);
    return pid;
}

std::string ReadFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), {});
}

void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

bool Exists(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}

std::string BinaryProcessId(pid_t pid) {
    std::int32_t value = pid;
    return std::string(reinterpret_cast<const char*>(&value), sizeof value);
}

void MakeOld(const std::string& path) {
    timeval times[2] = {{std::time(nullptr) - 3600, 0}, {std::time(nullptr) - 3600, 0}};
    ::utimes(path.c_str(), times);
}

class LockedPortTest : public StarterFixture {
protected:
    LockedPortTest() { WriteMailerFile("PORT " + m_modem.SlavePath() + "\n"); }

    std::string LockPath() const { return UucpLock::LockPath(LockFolder(), m_modem.SlavePath()); }
    bool Logged(const std::string& text) const { return Log().find(text) != std::string::npos; }

    ModemSimulator m_modem;
};

TEST_F(LockedPortTest, TheLockHoldsOurProcessIdForTheSessionAndGoesAtTheEnd) {
    m_modem.Start();
    WriteControlFile(VoiceCall);
    RingbridgeProcess process(Options());
    ASSERT_TRUE(process.WaitForConsole("Waiting for \"NMBR\"")) << process.Console();

    EXPECT_EQ(ReadFile(LockPath()), UucpLockText(process.Pid()));
    EXPECT_EQ(UucpLockText(process.Pid()).size(), 11u);
    struct stat info {};
    ASSERT_EQ(::stat(LockPath().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0644u);

    EXPECT_EQ(process.Wait(), 0) << process.Console();
    EXPECT_FALSE(Exists(LockPath()));
    // Nothing else is left in the folder: the temporary file went too.
    EXPECT_EQ(::rmdir(LockFolder().c_str()), 0) << std::strerror(errno);
}

TEST_F(LockedPortTest, APortHeldByALiveProcessIsNotOpened) {
    m_modem.Start();
    WriteControlFile(VoiceCall);
    SleepingChild holder;
    const std::string lock = UucpLockText(holder.Pid());
    WriteFile(LockPath(), lock);

    EXPECT_EQ(Run(), 2) << m_console;
    EXPECT_TRUE(Logged("Port " + m_modem.SlavePath() + " is locked by process " +
                       std::to_string(holder.Pid()) + ": " + LockPath() + "\n"))
        << Log();
    EXPECT_TRUE(
        Logged("Error opening port " + m_modem.SlavePath() + ", exiting with errorlevel 2\n"))
        << Log();
    EXPECT_EQ(ReadFile(LockPath()), lock);
    EXPECT_TRUE(m_modem.Commands().empty());
}

TEST_F(LockedPortTest, TheStaleLockOfAProcessThatEndedIsTakenOver) {
    m_modem.Start();
    WriteControlFile(VoiceCall);
    pid_t dead = DeadProcessId();
    WriteFile(LockPath(), UucpLockText(dead));

    RingbridgeProcess process(Options());
    ASSERT_TRUE(process.WaitForConsole("Waiting for \"NMBR\"")) << process.Console();
    EXPECT_EQ(ReadFile(LockPath()), UucpLockText(process.Pid()));
    EXPECT_EQ(process.Wait(), 0) << process.Console();

    EXPECT_TRUE(Logged("Stale lock of process " + std::to_string(dead) +
                       " taken over: " + LockPath() + "\n"))
        << Log();
    EXPECT_FALSE(Exists(LockPath()));
    EXPECT_EQ(m_modem.Commands().front(), "AT+VCID=1");
}

TEST_F(LockedPortTest, AnInheritedDescriptorTakesNoLock) {
    m_modem.Start();
    WriteControlFile(VoiceCall);
    // The owner of the line holds its lock; ringbridge works on the line all the same.
    SleepingChild owner;
    const std::string lock = UucpLockText(owner.Pid());
    WriteFile(LockPath(), lock);

    RingbridgeProcess::Options options =
        Options({std::to_string(RingbridgeProcess::InheritedNumber)});
    options.inheritedHandle = m_modem.SlaveHandle();
    std::string console;
    EXPECT_EQ(RunRingbridge(options, &console), 0) << console;
    EXPECT_EQ(m_modem.Commands().front(), "AT+VCID=1");
    EXPECT_EQ(ReadFile(LockPath()), lock);
    EXPECT_EQ(console.find("lock"), std::string::npos) << console;
}

TEST_F(LockedPortTest, APortThatCannotBeOpenedLeavesNoLock) {
    WriteControlFile(VoiceCall);
    const std::string device = m_folder.File("ttyNone");
    WriteMailerFile("PORT " + device + "\n");
    EXPECT_EQ(Run(), 2) << m_console;
    EXPECT_FALSE(Exists(UucpLock::LockPath(LockFolder(), device)));
    EXPECT_EQ(::rmdir(LockFolder().c_str()), 0) << std::strerror(errno);
}

// Without a folder to lock in, the call is still served, unlocked, with a warning.
TEST_F(LockedPortTest, WithoutALockFolderThePortIsUsedUnlocked) {
    m_modem.Start();
    WriteControlFile(VoiceCall);
    ASSERT_EQ(::rmdir(LockFolder().c_str()), 0);
    EXPECT_EQ(Run(), 0) << m_console;
    EXPECT_TRUE(Logged("Warning: cannot lock port " + m_modem.SlavePath() + " in " + LockFolder() +
                       ": No such file or directory\n"))
        << Log();
    EXPECT_EQ(m_modem.Commands().front(), "AT+VCID=1");
}

TEST(UucpLockPath, IsNamedAfterTheDevice) {
    EXPECT_EQ(UucpLock::LockPath("/var/lock", "/dev/ttyS0"), "/var/lock/LCK..ttyS0");
    EXPECT_EQ(UucpLock::LockPath("/run/lock", "/dev/ttyACM1"), "/run/lock/LCK..ttyACM1");
    EXPECT_EQ(UucpLockText(1234), "      1234\n");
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
        {BinaryProcessId(4321), 4321},
        // The binary form of 12345 begins with the bytes "90".
        {BinaryProcessId(12345), 12345},
        {"", 0},
        {"busy\n", 0},
        {"12 34\n", 0},
        {"        -1\n", 0},
        {"99999999999999999999\n", 0},
    };
    for (const auto& [contents, pid] : cases)
        EXPECT_EQ(UucpLockProcessId(contents), pid) << contents;
}

class ExistingLockTest : public testing::TestWithParam<ExistingLockCase> {
protected:
    TempFolder m_folder;
};

TEST_P(ExistingLockTest, DecidesWhetherThePortIsFree) {
    const ExistingLockCase& c = GetParam();
    SleepingChild live;
    const std::string path = UucpLock::LockPath(m_folder.Path(), "/dev/ttyS0");
    const std::string contents = c.contents(live.Pid(), DeadProcessId());
    WriteFile(path, contents);
    if (c.old)
        MakeOld(path);

    UucpLock lock;
    EXPECT_EQ(lock.Take(m_folder.Path(), "/dev/ttyS0"), c.outcome);
    if (c.outcome == UucpLock::Outcome::Taken) {
        EXPECT_EQ(ReadFile(path), UucpLockText(::getpid()));
        lock.Release();
        EXPECT_FALSE(Exists(path));
    } else {
        EXPECT_EQ(ReadFile(path), contents);
    }
    EXPECT_FALSE(Exists(m_folder.File("LTMP." + std::to_string(::getpid()))));
}

using Outcome = UucpLock::Outcome;
INSTANTIATE_TEST_SUITE_P(
    Contents, ExistingLockTest,
    testing::Values(
        ExistingLockCase{"LiveHdb", [](pid_t live, pid_t) { return UucpLockText(live); }, true,
                         Outcome::HeldByLiveProcess},
        ExistingLockCase{"LiveWithoutLineEnd",
                         [](pid_t live, pid_t) { return std::to_string(live); }, true,
                         Outcome::HeldByLiveProcess},
        ExistingLockCase{"LiveBinary", [](pid_t live, pid_t) { return BinaryProcessId(live); },
                         true, Outcome::HeldByLiveProcess},
        ExistingLockCase{"DeadHdb", [](pid_t, pid_t dead) { return UucpLockText(dead); }, false,
                         Outcome::Taken},
        ExistingLockCase{"DeadBinary", [](pid_t, pid_t dead) { return BinaryProcessId(dead); },
                         false, Outcome::Taken},
        // An earlier process with our id left it.
        ExistingLockCase{"OurOwnId", [](pid_t, pid_t) { return UucpLockText(::getpid()); }, false,
                         Outcome::Taken},
        // Still being written by its owner, or left over long ago.
        ExistingLockCase{"EmptyAndNew", [](pid_t, pid_t) { return std::string(); }, false,
                         Outcome::HeldByLiveProcess},
        ExistingLockCase{"EmptyAndOld", [](pid_t, pid_t) { return std::string(); }, true,
                         Outcome::Taken},
        ExistingLockCase{"GarbageAndOld", [](pid_t, pid_t) { return std::string("busy\n"); }, true,
                         Outcome::Taken},
        // kill() would take these for process groups and report them alive.
        ExistingLockCase{"ZeroAndOld", [](pid_t, pid_t) { return UucpLockText(0); }, true,
                         Outcome::Taken},
        ExistingLockCase{"MinusOneAndOld", [](pid_t, pid_t) { return UucpLockText(-1); }, true,
                         Outcome::Taken}),
    [](const testing::TestParamInfo<ExistingLockCase>& info) { return info.param.name; });

TEST(UucpLock, IsReadableByAllWhateverTheUmask) {
    TempFolder folder;
    mode_t previous = ::umask(077);
    UucpLock lock;
    EXPECT_EQ(lock.Take(folder.Path(), "/dev/ttyS1"), UucpLock::Outcome::Taken);
    ::umask(previous);
    struct stat info {};
    ASSERT_EQ(::stat(lock.Path().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0644u);
}

TEST(UucpLock, ASecondTakerFindsThePortHeld) {
    TempFolder folder;
    UucpLock first;
    ASSERT_EQ(first.Take(folder.Path(), "/dev/ttyS1"), UucpLock::Outcome::Taken);
    // Our own live lock: a second lock in this process is refused as any other would be.
    pid_t child = ::fork();
    if (child == 0) {
        UucpLock second;
        ::_exit(second.Take(folder.Path(), "/dev/ttyS1") == UucpLock::Outcome::HeldByLiveProcess
                    ? 0
                    : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(ReadFile(first.Path()), UucpLockText(::getpid()));
}

TEST(UucpLock, ReleaseLeavesALockThatIsNoLongerOurs) {
    TempFolder folder;
    SleepingChild other;
    UucpLock lock;
    ASSERT_EQ(lock.Take(folder.Path(), "/dev/ttyS1"), UucpLock::Outcome::Taken);
    // Someone removed ours as stale and took the port meanwhile.
    ::unlink(lock.Path().c_str());
    WriteFile(lock.Path(), UucpLockText(other.Pid()));
    lock.Release();
    EXPECT_EQ(ReadFile(lock.Path()), UucpLockText(other.Pid()));
}

// The lock folder is open to all users: a link placed there never leads our writes elsewhere.
TEST(UucpLock, ALinkAtTheLockPlaceIsNotFollowed) {
    TempFolder folder;
    const std::string target = folder.File("target");
    WriteFile(target, "precious\n");
    ASSERT_EQ(::symlink(target.c_str(), folder.File("LCK..ttyS1").c_str()), 0);
    ASSERT_EQ(::symlink(target.c_str(), folder.File("LTMP." + std::to_string(::getpid())).c_str()),
              0);
    MakeOld(target);
    UucpLock lock;
    EXPECT_EQ(lock.Take(folder.Path(), "/dev/ttyS1"), UucpLock::Outcome::HeldByLiveProcess);
    EXPECT_EQ(lock.Holder(), 0);
    EXPECT_EQ(ReadFile(target), "precious\n");
}

TEST(UucpLock, AFolderThatCannotBeWrittenGivesNoLock) {
    TempFolder folder;
    UucpLock lock;
    EXPECT_EQ(lock.Take(folder.File("missing"), "/dev/ttyS1"), UucpLock::Outcome::Unavailable);
    EXPECT_EQ(lock.Error(), ENOENT);
}

} // namespace
