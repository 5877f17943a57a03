#include "ImportSource.h"

#include "ImportWarnings.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/mman.h>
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

bool endsWithIgnoringCase(const std::string& text, std::string_view ending) {
    return text.size() >= ending.size() &&
           lowerAscii(text.substr(text.size() - ending.size())) == ending;
}

std::string systemError(const std::string& what, const std::string& path) {
    return what + " " + path + ": " + std::strerror(errno);
}

struct ExportRun {
    std::string output;
    std::string errors;
    int status = -1;
};

// Runs the program with an argv (no shell) and collects both of its streams.
ExportRun runCollecting(const std::string& program, const std::vector<std::string>& arguments) {
    int out[2], err[2];
    if (::pipe2(out, O_CLOEXEC) != 0)
        throw SourceUnreadable(systemError("cannot run", program));
    if (::pipe2(err, O_CLOEXEC) != 0) {
        ::close(out[0]), ::close(out[1]);
        throw SourceUnreadable(systemError("cannot run", program));
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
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
    pid_t child = 0;
    const int spawned =
        ::posix_spawn(&child, program.c_str(), &actions, nullptr, argv.data(), environment.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]), ::close(err[1]);
    ExportRun run;
    if (spawned != 0) {
        ::close(out[0]), ::close(err[0]);
        errno = spawned;
        throw SourceUnreadable(systemError("cannot run", program));
    }
    pollfd streams[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    std::string* targets[2] = {&run.output, &run.errors};
    int open = 2;
    char buffer[65536];
    while (open > 0) {
        if (::poll(streams, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        for (int i = 0; i < 2; ++i) {
            if (streams[i].fd < 0 || !(streams[i].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            const ssize_t got = ::read(streams[i].fd, buffer, sizeof buffer);
            if (got > 0) {
                targets[i]->append(buffer, static_cast<std::size_t>(got));
            } else if (got == 0 || errno != EINTR) {
                ::close(streams[i].fd);
                streams[i].fd = -1;
                --open;
            }
        }
    }
    for (const pollfd& stream : streams)
        if (stream.fd >= 0)
            ::close(stream.fd);
    while (::waitpid(child, &run.status, 0) < 0 && errno == EINTR) {
    }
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

ImportSource::ImportSource(std::string path)
    : m_path(std::move(path)) {
    struct stat status {};
    if (::stat(m_path.c_str(), &status) != 0)
        throw SourceUnreadable(systemError("cannot read", m_path));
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

bool ImportSource::isReadFrom(const std::string& path) const {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0)
        return false;
    return std::any_of(m_filesRead.begin(), m_filesRead.end(), [&status](const FileIdentity& file) {
        return file.device == status.st_dev && file.inode == status.st_ino;
    });
}

void ImportSource::release(std::string_view bytes, std::size_t offset) {
    static const std::size_t pageSize = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    const char* end = bytes.data() + std::min(offset, bytes.size());
    for (Mapping& mapping : m_mappings) {
        const char* start = static_cast<const char*>(mapping.address);
        if (end < start || end > start + mapping.length)
            continue;
        const std::size_t whole = static_cast<std::size_t>(end - start) / pageSize * pageSize;
        if (whole > mapping.released &&
            ::madvise(static_cast<char*>(mapping.address) + mapping.released,
                      whole - mapping.released, MADV_DONTNEED) == 0)
            mapping.released = whole;
        return;
    }
}

SourceTable ImportSource::table(const std::string& name) {
    return m_accessFile ? exportedTable(name) : fileOfFolder(name);
}

SourceTable ImportSource::fileOfFolder(const std::string& name) {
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
    if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(descriptor);
        throw SourceUnreadable("cannot read " + file + ": not a regular file");
    }
    m_filesRead.push_back({status.st_dev, status.st_ino});
    const std::size_t length = static_cast<std::size_t>(status.st_size);
    std::string_view bytes;
    if (length > 0) {
        void* address = ::mmap(nullptr, length, PROT_READ, MAP_PRIVATE, descriptor, 0);
        if (address == MAP_FAILED) {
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
    ExportRun run = runCollecting(program, {file, name});
    const std::string shownName = m_path + ":" + name;
    if (!WIFEXITED(run.status) || WEXITSTATUS(run.status) != 0) {
        const std::string reason = firstLine(run.errors);
        throw SourceUnreadable("mdb-export cannot export the table " + name + " of " + m_path +
                               (reason.empty() ? std::string() : ": " + reason));
    }
    m_exports.push_back(std::move(run.output));
    return {shownName, m_exports.back()};
}
