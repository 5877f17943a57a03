#include "TemporaryTargetFile.h"

#include "AtomicFileWriter.h"
#include "DirectoryWriter.h"
#include "ImportWarnings.h"
#include "MkdbOptions.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <iostream>
#include <string_view>
#include <sys/file.h>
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
volatile std::sig_atomic_t s_childProcess = 0;

void removeAndEnd(int signalNumber) {
    if (s_interruptedFileSet)
        ::unlink(s_interruptedFile);
    if (s_childProcess > 0)
        ::kill(static_cast<pid_t>(s_childProcess), SIGTERM);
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

bool isDecimal(std::string_view text) {
    return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

// Whether name is that of a build's file of the target: TARGET.PID.XXXXXXXX.part.
bool isBuildFileName(std::string_view name, std::string_view targetName) {
    if (!name.starts_with(targetName) || !name.ends_with(".part") ||
        name.size() <= targetName.size() + 1 || name[targetName.size()] != '.')
        return false;
    std::string_view middle = name.substr(targetName.size() + 1);
    middle.remove_suffix(5);
    const std::size_t dot = middle.find('.');
    return dot != std::string_view::npos && isDecimal(middle.substr(0, dot)) &&
           middle.size() - dot - 1 == 8;
}

// Removes the files of builds of the target whose process is gone: a regular file of a
// build's name that no process holds the lock of. Files of other names, links, and the
// files of builds still running are left alone.
void removeFilesOfDeadBuilds(const std::string& targetPath) {
    const std::size_t slash = targetPath.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : targetPath.substr(0, slash + 1);
    const std::string targetName =
        slash == std::string::npos ? targetPath : targetPath.substr(slash + 1);
    DIR* entries = ::opendir(folder.c_str());
    if (!entries)
        return;
    while (const dirent* entry = ::readdir(entries)) {
        if (!isBuildFileName(entry->d_name, targetName))
            continue;
        const std::string path =
            (slash == std::string::npos ? std::string() : folder) + entry->d_name;
        const int descriptor = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (descriptor < 0)
            continue;
        struct stat opened {
        }, named{};
        if (::fstat(descriptor, &opened) == 0 && S_ISREG(opened.st_mode) &&
            ::flock(descriptor, LOCK_EX | LOCK_NB) == 0 && ::lstat(path.c_str(), &named) == 0 &&
            named.st_dev == opened.st_dev && named.st_ino == opened.st_ino &&
            ::unlink(path.c_str()) == 0)
            std::cerr << ProgramName << ": removed " << escapedText(path)
                      << ", left by a build that did not end normally\n";
        ::close(descriptor);
    }
    ::closedir(entries);
}

} // namespace

TemporaryTargetFile::TemporaryTargetFile(const std::string& targetPath) {
    removeFilesOfDeadBuilds(targetPath);
    // A private or a group's directory stays so, also while it is built.
    struct stat target {};
    const bool replacesAFile = ::lstat(targetPath.c_str(), &target) == 0 && S_ISREG(target.st_mode);
    for (int attempt = 0; attempt < Attempts; ++attempt) {
        const std::string candidate =
            targetPath + "." + std::to_string(::getpid()) + "." + randomSuffix() + ".part";
        m_descriptor = ::open(candidate.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                              replacesAFile ? 0600 : 0644);
        if (m_descriptor >= 0) {
            m_path = candidate;
            removeOnInterruption(m_path);
            // Held until the process ends: the sign that this build still runs.
            if (::flock(m_descriptor, LOCK_EX | LOCK_NB) != 0 ||
                (replacesAFile && !AtomicFileWriter::takeOverOwnerAndMode(m_descriptor, target))) {
                const std::string message = systemError("cannot prepare", m_path);
                ::unlink(m_path.c_str());
                ::close(m_descriptor);
                s_interruptedFileSet = 0;
                throw TargetError(message);
            }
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

void endChildOnInterruption(int processId) {
    s_childProcess = processId;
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
