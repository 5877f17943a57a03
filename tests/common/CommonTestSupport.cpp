/*
 * Gives tests a scratch folder that lives as long as its object, whole-file reads and writes,
 * sorted folder listings, and a way to run work in a forked child. The child returns its result as
 * text through a pipe, which lets a test drop root rights there and keep them in the parent.
 */
#include "CommonTestSupport.h"

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <vector>

TemporaryFolder::TemporaryFolder() {
    // mkdtemp replaces the six X characters in place, so the string must be writable and holds the
    // real path afterwards.
    std::string pattern = (std::filesystem::temp_directory_path() / "quorvex-test-XXXXXX").string();
    if (!::mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp failed");
    m_path = pattern;
}

TemporaryFolder::~TemporaryFolder() {
    std::error_code error;
    // Tests make folders read-only; open them again so that they can be removed.
    for (auto it = std::filesystem::recursive_directory_iterator(m_path, error);
         it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
        // A folder is opened up when visited, before the iterator's next step descends into it.
        // Links are left out because permissions() would follow them and change a target outside
        // the folder.
        if (it->is_directory(error) && !it->is_symlink(error))
            std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                         std::filesystem::perm_options::add, error);
    }
    std::filesystem::permissions(m_path, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, error);
    std::filesystem::remove_all(m_path, error);
}

std::string readBytes(const std::string& path) {
    std::ifstream stream(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
}

void writeBytes(const std::string& path, const std::string& bytes) {
    std::ofstream stream(path, std::ios::binary | std::ios::trunc);
    stream.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::vector<std::string> folderEntries(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    // Directory order is unspecified; sorting lets tests compare against a fixed list.
    std::sort(names.begin(), names.end());
    return names;
}

std::string runInChildProcess(const std::function<std::string()>& work) {
    int channel[2];
    if (::pipe(channel) != 0)
        return "pipe failed";
    pid_t child = ::fork();
    if (child < 0)
        return "fork failed";
    if (child == 0) {
        ::close(channel[0]);
        std::string result = work();
        size_t offset = 0;
        while (offset < result.size()) {
            ssize_t written = ::write(channel[1], result.data() + offset, result.size() - offset);
            if (written <= 0)
                break;
            offset += static_cast<size_t>(written);
        }
        ::_exit(0);
    }
    ::close(channel[1]);
    // The parent's write end has to be closed by now, or the read loop would never see the end of
    // the data.
    std::string result;
    char buffer[4096];
    ssize_t count;
    while ((count = ::read(channel[0], buffer, sizeof buffer)) > 0)
        result.append(buffer, static_cast<size_t>(count));
    ::close(channel[0]);
    // Waiting comes after reading: a child with more output than the pipe holds would block in
    // write and never exit.
    int status = 0;
    ::waitpid(child, &status, 0);
    return result;
}

bool becomeUnprivileged() {
    if (::geteuid() != 0)
        return true;
    const gid_t nobodyGroup = 65534;
    const uid_t nobodyUser = 65534;
    // Groups go first, since after setuid the process may no longer change them. The drop cannot
    // be undone, so root tests need it inside a child process.
    return ::setgroups(0, nullptr) == 0 && ::setgid(nobodyGroup) == 0 && ::setuid(nobodyUser) == 0;
}
