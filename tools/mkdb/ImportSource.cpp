/*
 * Provides the tables of an import as CSV bytes, either by mapping the files of a folder into
 * memory or by running mdb-export and collecting its output. The constructor chooses between the
 * two from the path, and table() follows that choice. The bytes are handed out as views: the
 * mappings and collected outputs belong to the ImportSource and live until it is destroyed. Files
 * are remembered by device and inode for isReadFrom. The child process is followed through three
 * pipes, for its output, its errors and a failed start.
 */
#include "ImportSource.h"

#include "ImportWarnings.h"
#include "TemporaryTargetFile.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

std::string lowerAscii(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) {
        return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    });
    return text;
}

// The ending must be given in lower case, since only the text is folded: DESK.MDB matches .mdb.
bool endsWithIgnoringCase(const std::string& text, std::string_view ending) {
    return text.size() >= ending.size() &&
           lowerAscii(text.substr(text.size() - ending.size())) == ending;
}

// Reads errno, so it has to be called before another system call can change it.
std::string systemError(const std::string& what, const std::string& path) {
    return what + " " + path + ": " + std::strerror(errno);
}

struct ExportRun {
    std::string output;
    std::string errors;
    int status = -1;
    bool silent = false; // ended after sending nothing for too long
};

// Ends a child that is still running and collects it.
void endChild(pid_t child, int& status) {
    ::kill(child, SIGTERM);
    // Looks every 100 ms without blocking. After 50 rounds, about 5 s, SIGKILL is sent once, and
    // the loop goes on until the child is collected, so that no zombie remains.
    for (int waited = 0; ::waitpid(child, &status, WNOHANG) == 0; ++waited) {
        if (waited == 50) // 5 s: it does not take SIGTERM
            ::kill(child, SIGKILL);
        ::usleep(100000);
    }
}

// Runs the program with an argv (no shell) and collects both of its streams. It ends with
// the import: a child that sends nothing for `silence` seconds is ended and its table
// refused, a signal that ends the import ends it too, and so does the import's death (the
// parent-death signal, for SIGKILL).
ExportRun runCollecting(const std::string& program, const std::vector<std::string>& arguments,
                        int silence) {
    // The third pipe only carries the errno of a failed start. All six ends close on exec, so the
    // program keeps just the copies that dup2 makes.
    int out[2], err[2], failed[2];
    if (::pipe2(out, O_CLOEXEC) != 0)
        throw SourceUnreadable(systemError("cannot run", program));
    if (::pipe2(err, O_CLOEXEC) != 0) {
        ::close(out[0]), ::close(out[1]);
        throw SourceUnreadable(systemError("cannot run", program));
    }
    if (::pipe2(failed, O_CLOEXEC) != 0) {
        ::close(out[0]), ::close(out[1]), ::close(err[0]), ::close(err[1]);
        throw SourceUnreadable(systemError("cannot run", program));
    }
    // The argument and environment arrays are built before the fork, because allocating memory in
    // the child is not async-signal-safe. They point into strings that must live until the exec.
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    // Access 97 files carry no code page of their own and mdbtools reads them as CP1252
    // unless told: the old desk's files are Windows-1251.
    std::vector<char*> environment;
    for (char** variable = environ; *variable; ++variable)
        environment.push_back(*variable);
    std::string jet3Charset = "MDB_JET3_CHARSET=CP1251";
    if (!std::getenv("MDB_JET3_CHARSET"))
        environment.push_back(jet3Charset.data());
    environment.push_back(nullptr);
    const pid_t parent = ::getpid();
    const pid_t child = ::fork();
    if (child == 0) {
        // Only async-signal-safe calls from here to the exec.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        // The parent may have died between the fork and the prctl; no death signal would come
        // then, so the child ends itself.
        if (::getppid() != parent)
            ::_exit(127);
        ::signal(SIGXFSZ, SIG_DFL);
        // The program gets an empty input, so it can neither wait for the terminal nor take input
        // meant for the import.
        const int input = ::open("/dev/null", O_RDONLY);
        if (input < 0 || ::dup2(input, STDIN_FILENO) < 0 || ::dup2(out[1], STDOUT_FILENO) < 0 ||
            ::dup2(err[1], STDERR_FILENO) < 0) {
            const int error = errno;
            [[maybe_unused]] const ssize_t sent = ::write(failed[1], &error, sizeof error);
            ::_exit(127);
        }
        ::execve(program.c_str(), argv.data(), environment.data());
        const int error = errno;
        [[maybe_unused]] const ssize_t sent = ::write(failed[1], &error, sizeof error);
        ::_exit(127);
    }
    ::close(out[1]), ::close(err[1]), ::close(failed[1]);
    if (child < 0) {
        ::close(out[0]), ::close(err[0]), ::close(failed[0]);
        throw SourceUnreadable(systemError("cannot run", program));
    }
    // Stays registered until the child is collected. It is cleared with 0 afterwards, as the
    // process id may then be given to another process.
    endChildOnInterruption(child);
    int execError = 0;
    ssize_t got = 0;
    // Blocks until the exec is decided. A successful one closes the child's end and the read
    // returns 0; a failed one delivers an errno. This needs the parent's own write end closed
    // above, or the read would never see the end.
    while ((got = ::read(failed[0], &execError, sizeof execError)) < 0 && errno == EINTR) {
    }
    ::close(failed[0]);
    ExportRun run;
    if (got == static_cast<ssize_t>(sizeof execError)) {
        ::close(out[0]), ::close(err[0]);
        while (::waitpid(child, &run.status, 0) < 0 && errno == EINTR) {
        }
        endChildOnInterruption(0);
        errno = execError;
        throw SourceUnreadable(systemError("cannot run", program));
    }
    // Both streams are polled together: reading one to its end first could leave the child blocked
    // on a full pipe of the other.
    pollfd streams[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    std::string* targets[2] = {&run.output, &run.errors};
    int open = 2;
    char buffer[65536];
    using Clock = std::chrono::steady_clock;
    Clock::time_point lastProgress = Clock::now();
    while (open > 0) {
        const auto waited = Clock::now() - lastProgress;
        if (waited >= std::chrono::seconds(silence)) {
            run.silent = true;
            break;
        }
        // With a silence of 60 s and 12.5 s waited, 47500 ms are left. The lower bound of 1 below
        // keeps a remainder under a millisecond from becoming a poll that returns at once and
        // spins.
        const int left = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                              std::chrono::seconds(silence) - waited)
                                              .count());
        const int ready = ::poll(streams, 2, std::max(left, 1));
        if (ready < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        for (int i = 0; i < 2 && ready > 0; ++i) {
            if (streams[i].fd < 0 || !(streams[i].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            const ssize_t count = ::read(streams[i].fd, buffer, sizeof buffer);
            if (count > 0) {
                targets[i]->append(buffer, static_cast<std::size_t>(count));
                // Bytes on either stream start the silence anew, so a slow but steady export is
                // not ended.
                lastProgress = Clock::now();
            } else if (count == 0 || errno != EINTR) {
                ::close(streams[i].fd);
                // A negative descriptor makes poll skip this entry while the other stream is still
                // read.
                streams[i].fd = -1;
                --open;
            }
        }
    }
    for (const pollfd& stream : streams)
        if (stream.fd >= 0)
            ::close(stream.fd);
    if (run.silent)
        endChild(child, run.status);
    else
        while (::waitpid(child, &run.status, 0) < 0 && errno == EINTR) {
        }
    endChildOnInterruption(0);
    return run;
}

std::string firstLine(std::string text) {
    const std::size_t end = text.find('\n');
    return end == std::string::npos ? text : text.substr(0, end);
}

} // namespace

std::string findOnPath(std::string_view program) {
    const char* path = std::getenv("PATH");
    std::string_view folders = path ? path : "/usr/local/bin:/usr/bin:/bin";
    while (true) {
        const std::size_t colon = folders.find(':');
        std::string folder(folders.substr(0, colon));
        // An empty entry in PATH means the current folder by convention.
        if (folder.empty())
            folder = ".";
        const std::string candidate = folder + "/" + std::string(program);
        struct stat status {};
        if (::stat(candidate.c_str(), &status) == 0 && S_ISREG(status.st_mode) &&
            ::access(candidate.c_str(), X_OK) == 0)
            return candidate;
        if (colon == std::string_view::npos)
            return {};
        folders.remove_prefix(colon + 1);
    }
}

ImportSource::ImportSource(std::string path, int exportSilence)
    : m_path(std::move(path))
    , m_exportSilence(exportSilence) {
    struct stat status {};
    if (::stat(m_path.c_str(), &status) != 0)
        throw SourceUnreadable(systemError("cannot read", m_path));
    // For a folder this notes the folder itself; its CSV files are added as they are opened.
    m_filesRead.push_back({status.st_dev, status.st_ino});
    if (S_ISDIR(status.st_mode))
        return;
    if (!S_ISREG(status.st_mode) ||
        !(endsWithIgnoringCase(m_path, ".mdb") || endsWithIgnoringCase(m_path, ".accdb")))
        throw SourceUnreadable(m_path +
                               " is neither a folder of CSV files nor an .mdb or .accdb file");
    m_accessFile = true;
}

ImportSource::~ImportSource() {
    for (const Mapping& mapping : m_mappings)
        ::munmap(mapping.address, mapping.length);
}

// A path that cannot be looked up, such as a target yet to be made, counts as not read. Comparing
// device and inode finds the same file under another name, be it a symbolic or a hard link.
bool ImportSource::isReadFrom(const std::string& path) const {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0)
        return false;
    return std::any_of(m_filesRead.begin(), m_filesRead.end(), [&status](const FileIdentity& file) {
        return file.device == status.st_dev && file.inode == status.st_ino;
    });
}

std::size_t ImportSource::release(std::string_view bytes) {
    static const std::size_t pageSize = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    for (const Mapping& mapping : m_mappings) {
        const char* start = static_cast<const char*>(mapping.address);
        if (bytes.data() < start || bytes.data() + bytes.size() > start + mapping.length)
            continue;
        const std::size_t from = static_cast<std::size_t>(bytes.data() - start);
        // The start is rounded up and the end down to whole pages, as a page at the edge may hold
        // bytes still needed. With pages of 4096, 10000 bytes from offset 100 free the range 4096
        // to 8192 and return 8092, which leaves the last 1908 bytes to be passed again.
        const std::size_t first = (from + pageSize - 1) / pageSize * pageSize;
        const std::size_t end = (from + bytes.size()) / pageSize * pageSize;
        if (end <= first)
            return 0;
        ::madvise(static_cast<char*>(mapping.address) + first, end - first, MADV_DONTNEED);
        return end - from;
    }
    // Exported tables lie in strings, not in mappings, so none of their bytes are given back.
    return 0;
}

SourceTable ImportSource::table(const std::string& name) {
    return m_accessFile ? exportedTable(name) : fileOfFolder(name);
}

SourceTable ImportSource::fileOfFolder(const std::string& name) {
    // The table name is expected in lower case, since the folded entry is compared with it.
    // STREETS.CSV is taken for streets, but a streets.csv met later replaces it.
    const std::string wanted = name + ".csv";
    std::string found;
    if (DIR* folder = ::opendir(m_path.c_str())) {
        while (const dirent* entry = ::readdir(folder)) {
            const std::string entryName = entry->d_name;
            // The exact name first; another case only when it is not there.
            if (entryName == wanted || (found.empty() && lowerAscii(entryName) == wanted))
                found = entryName;
        }
        ::closedir(folder);
    } else {
        throw SourceUnreadable(systemError("cannot read", m_path));
    }
    const std::string file =
        m_path + (m_path.ends_with('/') ? "" : "/") + (found.empty() ? wanted : found);
    if (found.empty())
        throw SourceRefused(file + ": error: the table " + name + " is missing");

    // Without blocking: a FIFO planted under the name must not hang the import.
    const int descriptor = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (descriptor < 0)
        throw SourceUnreadable(systemError("cannot read", file));
    struct stat status {};
    // Asked of the open descriptor, not of the path, so the check holds for the very file that is
    // mapped.
    if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(descriptor);
        throw SourceUnreadable("cannot read " + file + ": not a regular file");
    }
    m_filesRead.push_back({status.st_dev, status.st_ino});
    const std::size_t length = static_cast<std::size_t>(status.st_size);
    std::string_view bytes;
    // mmap refuses a length of 0, so an empty file gives an empty view and no mapping.
    if (length > 0) {
        void* address = ::mmap(nullptr, length, PROT_READ, MAP_PRIVATE, descriptor, 0);
        if (address == MAP_FAILED) {
            // The message is built before the close, which could change errno.
            const std::string message = systemError("cannot read", file);
            ::close(descriptor);
            throw SourceUnreadable(message);
        }
        ::madvise(address, length, MADV_SEQUENTIAL);
        m_mappings.push_back({address, length});
        bytes = std::string_view(static_cast<const char*>(address), length);
    }
    ::close(descriptor);
    return {file, bytes};
}

SourceTable ImportSource::exportedTable(const std::string& name) {
    const std::string program = findOnPath("mdb-export");
    if (program.empty())
        throw SourceUnreadable("cannot read " + m_path +
                               ": mdb-export is not installed; it comes with the Debian package "
                               "mdbtools (apt install mdbtools)");
    // A path that begins with a dash would be read as an option.
    const std::string file = m_path.starts_with('-') ? "./" + m_path : m_path;
    ExportRun run = runCollecting(program, {file, name}, m_exportSilence);
    const std::string shownName = m_path + ":" + name;
    if (run.silent)
        throw SourceUnreadable("mdb-export sent nothing for " + std::to_string(m_exportSilence) +
                               " s while exporting the table " + name + " of " + m_path +
                               "; it was ended (--export-timeout gives it longer)");
    // Ending by a signal counts as a failure like a non-zero exit code, and the output collected
    // so far is dropped.
    if (!WIFEXITED(run.status) || WEXITSTATUS(run.status) != 0) {
        const std::string reason = firstLine(run.errors);
        throw SourceUnreadable("mdb-export cannot export the table " + name + " of " + m_path +
                               (reason.empty() ? std::string() : ": " + reason));
    }
    // A deque leaves its elements in place when it grows at the end, so views handed out for
    // earlier tables stay valid.
    m_exports.push_back(std::move(run.output));
    return {shownName, m_exports.back()};
}
