/*
 * Reads a regular file into memory under a size limit and reports failure as text. The type and
 * size are checked on the open descriptor, not on the path, so the file checked is the one read.
 * OpenFile closes the descriptor on every return.
 */
#include "FileBytes.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

class OpenFile {
public:
    explicit OpenFile(int handle)
        : m_handle(handle) {}
    ~OpenFile() {
        if (m_handle >= 0)
            ::close(m_handle);
    }
    // A copy would close the same descriptor twice.
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;
    int handle() const { return m_handle; }

private:
    int m_handle;
};

} // namespace

std::string readRegularFile(const std::string& path, std::string& bytes, std::size_t maxBytes) {
    bytes.clear();
    // O_NONBLOCK: opening a FIFO for reading would otherwise wait for a writer.
    OpenFile file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (file.handle() < 0)
        return std::strerror(errno);
    struct stat info {};
    if (::fstat(file.handle(), &info) != 0)
        return std::strerror(errno);
    // A directory can be opened for reading, so it has to be turned away here.
    if (S_ISDIR(info.st_mode))
        return std::strerror(EISDIR);
    if (!S_ISREG(info.st_mode))
        return "Not a regular file";
    if (static_cast<unsigned long long>(info.st_size) > maxBytes)
        return "File too large (more than " + std::to_string(maxBytes) + " bytes)";
    char chunk[8192];
    for (;;) {
        ssize_t count = ::read(file.handle(), chunk, sizeof chunk);
        // A signal arrived before any data was read; the read is simply repeated.
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0)
            return std::strerror(errno);
        if (count == 0)
            return {};
        // The file may grow while we read it.
        if (bytes.size() + static_cast<std::size_t>(count) > maxBytes) {
            // Emptied so that the caller does not get the beginning of an oversized file.
            bytes.clear();
            return "File too large (more than " + std::to_string(maxBytes) + " bytes)";
        }
        bytes.append(chunk, static_cast<std::size_t>(count));
    }
}
