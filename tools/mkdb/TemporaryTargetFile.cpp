#include "TemporaryTargetFile.h"

#include "DirectoryWriter.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int Attempts = 100;
constexpr int EndingSignals[] = {SIGTERM, SIGINT, SIGHUP};

// The one file that an interruption removes. A signal handler may only read plain memory
// and call async-signal-safe functions, hence a fixed buffer and a flag.
char s_interruptedFile[PATH_MAX];
volatile std::sig_atomic_t s_interruptedFileSet = 0;

void removeAndEnd(int signalNumber) {
    if (s_interruptedFileSet)
        ::unlink(s_interruptedFile);
    std::signal(signalNumber, SIG_DFL);
    ::raise(signalNumber);
}

void removeOnInterruption(const std::string& path) {
    s_interruptedFileSet = 0;
    if (path.size() >= sizeof s_interruptedFile)
        return;
    std::memcpy(s_interruptedFile, path.c_str(), path.size() + 1);
    s_interruptedFileSet = 1;
}

std::string systemError(const std::string& what, const std::string& path) {
    return what + " " + path + ": " + std::strerror(errno);
}

std::string randomSuffix() {
    static constexpr char Letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    unsigned char bytes[8] = {};
    if (::getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes)) {
        // No randomness: the exclusive create still refuses any existing name.
        const unsigned long seed = static_cast<unsigned long>(::getpid()) ^
                                   static_cast<unsigned long>(reinterpret_cast<uintptr_t>(bytes));
        for (std::size_t i = 0; i < sizeof bytes; ++i)
            bytes[i] = static_cast<unsigned char>(seed >> (i * 5));
    }
    std::string suffix;
    for (const unsigned char byte : bytes)
        suffix += Letters[byte % (sizeof Letters - 1)];
    return suffix;
}

} // namespace

TemporaryTargetFile::TemporaryTargetFile(const std::string& targetPath) {
    for (int attempt = 0; attempt < Attempts; ++attempt) {
        const std::string candidate = targetPath + "." + randomSuffix() + ".part";
        m_descriptor =
            ::open(candidate.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (m_descriptor >= 0) {
            m_path = candidate;
            removeOnInterruption(m_path);
            return;
        }
        if (errno != EEXIST)
            throw TargetError(systemError("cannot create", candidate));
    }
    throw TargetError("cannot create a temporary file beside " + targetPath +
                      ": every name tried exists");
}

TemporaryTargetFile::~TemporaryTargetFile() {
    if (!m_renamed) {
        s_interruptedFileSet = 0;
        // Only our own file is removed; one swapped in by someone else is left alone.
        if (isStillOurs())
            ::unlink(m_path.c_str());
    }
    ::close(m_descriptor);
}

bool TemporaryTargetFile::isStillOurs() const {
    struct stat ours {
    }, named{};
    return ::fstat(m_descriptor, &ours) == 0 && ::lstat(m_path.c_str(), &named) == 0 &&
           ours.st_dev == named.st_dev && ours.st_ino == named.st_ino;
}

void TemporaryTargetFile::renameOver(const std::string& targetPath) {
    if (::fsync(m_descriptor) != 0)
        throw TargetError(systemError("cannot write", m_path));
    if (!isStillOurs())
        throw TargetError(m_path + " was replaced by another file while it was built");
    if (std::rename(m_path.c_str(), targetPath.c_str()) != 0)
        throw TargetError(systemError("cannot replace", targetPath));
    // After the rename: an interruption in between removes nothing that still exists.
    m_renamed = true;
    s_interruptedFileSet = 0;
}

void removeTemporaryFilesOnInterruption() {
    struct sigaction action {};
    action.sa_handler = removeAndEnd;
    // One handler at a time: a second signal waits until the first has ended the program.
    sigemptyset(&action.sa_mask);
    for (const int signalNumber : EndingSignals)
        sigaddset(&action.sa_mask, signalNumber);
    for (const int signalNumber : EndingSignals)
        ::sigaction(signalNumber, &action, nullptr);
}
