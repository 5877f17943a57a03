#include "FileBytes.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

int ReadFileBytes(const std::string& path, std::string& bytes) {
    bytes.clear();
    int handle = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (handle < 0)
        return errno;
    char chunk[8192];
    for (;;) {
        ssize_t count = ::read(handle, chunk, sizeof chunk);
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0) {
            int error = errno;
            ::close(handle);
            return error;
        }
        if (count == 0)
            break;
        bytes.append(chunk, static_cast<std::size_t>(count));
    }
    ::close(handle);
    return 0;
}
