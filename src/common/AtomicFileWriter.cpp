#include "AtomicFileWriter.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>

namespace AtomicFileWriter {
namespace {

// The file to replace: the path itself, or the end of its chain of symbolic links. Empty
// when it must not be replaced: a dangling link, or anything that exists and is not a
// writable regular file (a device, a FIFO, a folder; a read-only file, also for root, who
// could otherwise replace it).
std::string replaceableTarget(const std::string& path) {
    std::string target = path;
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0)
        return errno == ENOENT ? target : std::string();
    if (S_ISLNK(info.st_mode)) {
        char resolved[PATH_MAX];
        if (!::realpath(path.c_str(), resolved))
            return std::string();
        target = resolved;
        if (::lstat(target.c_str(), &info) != 0)
            return std::string();
    }
    if (!S_ISREG(info.st_mode)) {
        errno = EINVAL;
        return std::string();
    }
    if ((info.st_mode & 0222) == 0 || ::access(target.c_str(), W_OK) != 0) {
        errno = EACCES;
        return std::string();
    }
    return target;
}

std::string folderOf(const std::string& path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

bool writeAll(int descriptor, std::string_view contents) {
    while (!contents.empty()) {
        ssize_t written = ::write(descriptor, contents.data(), contents.size());
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        contents.remove_prefix(static_cast<size_t>(written));
    }
    return true;
}

// A fresh file beside the target. Created with 0666 so that the user's umask decides its
// mode, as for any new file; a file that replaces an existing one takes that one's mode.
int createTemporary(const std::string& target, std::string& temporaryPath) {
    static std::atomic<unsigned> counter{0};
    for (int attempt = 0; attempt < 100; ++attempt) {
        temporaryPath = target + ".tmp-" + std::to_string(::getpid()) + "-" +
                        std::to_string(counter.fetch_add(1));
        int descriptor =
            ::open(temporaryPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (descriptor >= 0 || errno != EEXIST)
            return descriptor;
    }
    return -1;
}

void syncFolder(const std::string& folder) {
    int descriptor = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor >= 0) {
        ::fsync(descriptor);
        ::close(descriptor);
    }
}

} // namespace

bool takeOverOwnerAndMode(int descriptor, const struct stat& previous) {
    mode_t mode = previous.st_mode & 07777;
    // The owner first: a change of owner clears the set-user and set-group bits.
    if (::fchown(descriptor, previous.st_uid, previous.st_gid) != 0 &&
        ::fchown(descriptor, static_cast<uid_t>(-1), previous.st_gid) != 0)
        mode &= ~static_cast<mode_t>(070);
    return ::fchmod(descriptor, mode) == 0;
}

bool replaceFile(const std::string& path, std::string_view contents) {
    const std::string target = replaceableTarget(path);
    if (target.empty())
        return false;
    std::string temporaryPath;
    int descriptor = createTemporary(target, temporaryPath);
    if (descriptor < 0)
        return false;

    struct stat oldFile {};
    bool ok = true;
    if (::stat(target.c_str(), &oldFile) == 0)
        ok = takeOverOwnerAndMode(descriptor, oldFile);
    ok = ok && writeAll(descriptor, contents) && ::fsync(descriptor) == 0;
    ok = (::close(descriptor) == 0) && ok;
    ok = ok && ::rename(temporaryPath.c_str(), target.c_str()) == 0;
    if (!ok) {
        int savedError = errno;
        ::unlink(temporaryPath.c_str());
        errno = savedError;
        return false;
    }
    syncFolder(folderOf(target));
    return true;
}

} // namespace AtomicFileWriter
