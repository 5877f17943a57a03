#include "UucpLock.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A lock file without a readable process id may be one that its owner is still writing (not
// every program links a finished file into place); only an older one is taken as left over.
constexpr std::time_t UnfinishedLockSeconds = 10;
// Each round removes one stale lock; a port that keeps getting new stale locks is given up.
constexpr int TakeRounds = 5;

struct LockContents {
    enum class State { Missing, Unreadable, NoProcessId, ProcessId } state = State::Missing;
    pid_t pid = 0;
    dev_t device = 0;
    ino_t inode = 0;
    std::time_t modified = 0;
};

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

} // namespace

pid_t uucpLockProcessId(std::string_view contents) {
    const char* bytes = contents.data();
    std::size_t count = contents.size();
    std::size_t i = 0;
    while (i < count && isBlank(bytes[i]))
        ++i;
    std::size_t digitsStart = i;
    long long value = 0;
    while (i < count && bytes[i] >= '0' && bytes[i] <= '9' && value <= INT32_MAX)
        value = value * 10 + (bytes[i++] - '0');
    std::size_t digitsEnd = i;
    while (i < count && isBlank(bytes[i]))
        ++i;
    if (digitsEnd > digitsStart && i == count && value <= INT32_MAX)
        return static_cast<pid_t>(value);
    if (count == sizeof(std::int32_t)) {
        std::int32_t binary = 0;
        std::memcpy(&binary, bytes, sizeof binary);
        return binary;
    }
    return 0;
}

namespace {

LockContents readLock(const std::string& path) {
    LockContents contents;
    // Never follow a link or wait on a pipe that someone placed in a folder open to all.
    int file = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (file < 0) {
        contents.state =
            errno == ENOENT ? LockContents::State::Missing : LockContents::State::Unreadable;
        return contents;
    }
    struct stat info {};
    char bytes[64];
    ssize_t count = -1;
    if (::fstat(file, &info) == 0 && S_ISREG(info.st_mode))
        count = ::read(file, bytes, sizeof bytes);
    ::close(file);
    if (count < 0) {
        contents.state = LockContents::State::Unreadable;
        return contents;
    }
    contents.device = info.st_dev;
    contents.inode = info.st_ino;
    contents.modified = info.st_mtime;
    contents.pid = uucpLockProcessId(std::string_view(bytes, static_cast<std::size_t>(count)));
    // kill() takes 0 and negative numbers for process groups: they name no holder.
    contents.state =
        contents.pid > 0 ? LockContents::State::ProcessId : LockContents::State::NoProcessId;
    return contents;
}

// EPERM: the process runs, under another user.
bool processIsAlive(pid_t pid) {
    return ::kill(pid, 0) == 0 || errno == EPERM;
}

bool isStale(const LockContents& contents) {
    switch (contents.state) {
    case LockContents::State::ProcessId:
        // Our own id can only be left by an earlier process that had it.
        return contents.pid == ::getpid() || !processIsAlive(contents.pid);
    case LockContents::State::NoProcessId:
        return std::time(nullptr) - contents.modified > UnfinishedLockSeconds;
    case LockContents::State::Missing:
    case LockContents::State::Unreadable:
        return false;
    }
    return false;
}

// Removes the stale lock, unless it has been replaced since it was read.
bool removeStaleLock(const std::string& path, const LockContents& contents) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0)
        return errno == ENOENT;
    if (info.st_dev != contents.device || info.st_ino != contents.inode)
        return true; // someone else's new lock: the next round looks at it
    return ::unlink(path.c_str()) == 0 || errno == ENOENT;
}

bool writeAll(int file, const std::string& text) {
    std::size_t written = 0;
    while (written < text.size()) {
        ssize_t count = ::write(file, text.data() + written, text.size() - written);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            return false;
        written += static_cast<std::size_t>(count);
    }
    return true;
}

// Our lock under a name of our own. Returns 0, or the errno of the failure.
int writeTemporaryLock(const std::string& path) {
    ::unlink(path.c_str());
    int file = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (file < 0)
        return errno;
    // Readable by all whatever the umask: other programs read the holder from it.
    int error = 0;
    errno = 0;
    if (::fchmod(file, 0644) != 0 || !writeAll(file, uucpLockText(::getpid())))
        error = errno != 0 ? errno : EIO;
    if (::close(file) != 0 && error == 0)
        error = errno;
    if (error != 0)
        ::unlink(path.c_str());
    return error;
}

} // namespace

std::string uucpLockText(pid_t pid) {
    char text[16];
    std::snprintf(text, sizeof text, "%10d\n", static_cast<int>(pid));
    return text;
}

std::string UucpLock::folder() {
    const char* folder = std::getenv(FolderVariable);
    return folder && folder[0] ? folder : DefaultFolder;
}

std::string UucpLock::lockPath(const std::string& folder, const std::string& devicePath) {
    std::size_t slash = devicePath.rfind('/');
    std::string name = slash == std::string::npos ? devicePath : devicePath.substr(slash + 1);
    return folder + "/LCK.." + name;
}

UucpLock::Outcome UucpLock::fail(int error) {
    m_error = error;
    return Outcome::Unavailable;
}

UucpLock::Outcome UucpLock::take(const std::string& folder, const std::string& devicePath) {
    release();
    m_path = lockPath(folder, devicePath);
    m_holder = 0;
    m_staleHolder = 0;
    m_error = 0;

    // The temporary file is written in full before it becomes the lock.
    const std::string temporary = folder + "/LTMP." + std::to_string(::getpid());
    if (int error = writeTemporaryLock(temporary))
        return fail(error);

    Outcome outcome = Outcome::HeldByLiveProcess;
    for (int round = 0; round < TakeRounds; ++round) {
        if (::link(temporary.c_str(), m_path.c_str()) == 0) {
            outcome = Outcome::Taken;
            break;
        }
        if (int linkError = errno; linkError != EEXIST) {
            // A network file system may report a failure for a link that was made.
            struct stat info {};
            if (::stat(temporary.c_str(), &info) == 0 && info.st_nlink == 2) {
                outcome = Outcome::Taken;
                break;
            }
            m_error = linkError;
            outcome = Outcome::Unavailable;
            break;
        }
        LockContents contents = readLock(m_path);
        if (contents.state == LockContents::State::Missing)
            continue; // released meanwhile
        if (!isStale(contents)) {
            m_holder = contents.state == LockContents::State::ProcessId ? contents.pid : 0;
            break;
        }
        if (!removeStaleLock(m_path, contents)) {
            m_error = errno;
            outcome = Outcome::Unavailable;
            break;
        }
        m_staleHolder = contents.pid;
    }
    ::unlink(temporary.c_str());
    m_taken = outcome == Outcome::Taken;
    return outcome;
}

void UucpLock::release() {
    if (!m_taken)
        return;
    m_taken = false;
    LockContents contents = readLock(m_path);
    if (contents.state == LockContents::State::ProcessId && contents.pid == ::getpid())
        ::unlink(m_path.c_str());
}
