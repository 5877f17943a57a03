/*
 * Resolves paths by trying an environment variable first and then falling back to a folder derived
 * from the executable's location or the home folder. Folder paths handed to callers end in '/', so
 * a file name can be appended directly. Asking for the runtime folder also creates it, and an
 * empty string from there passes through the socket path functions as the failure signal. Nothing
 * is cached, so a changed environment shows at the next call.
 */
#include "ProgramPaths.h"

#include <cstdlib>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

namespace ProgramPaths {
namespace {

std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

std::string withSlash(std::string path) {
    if (!path.empty() && path.back() != '/')
        path += '/';
    return path;
}

// An XDG base folder: the variable when it holds an absolute path (the XDG rules treat a
// relative one as unset), else the fallback.
std::string xdgBase(const char* name, const std::string& fallback) {
    std::string base = environment(name);
    return !base.empty() && base.front() == '/' ? base : fallback;
}

// Without HOME the account's home folder; never a folder that others share, such as /tmp,
// where a stranger could plant the settings file.
std::string homeDirectory() {
    std::string home = environment("HOME");
    if (!home.empty())
        return home;
    // getpwuid returns storage that a later call may overwrite; the return copies the folder name
    // out at once.
    if (const passwd* account = ::getpwuid(::geteuid()); account && account->pw_dir)
        return account->pw_dir;
    return "/";
}

bool fileExists(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// A private folder: ours, a directory, and closed to group and others.
bool makePrivateDirectory(const std::string& path) {
    // An existing entry is not yet a success: the checks below decide whether it can be used.
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
        return false;
    struct stat info {};
    // lstat does not follow links, so a symbolic link fails the directory test even when it points
    // to a folder.
    if (::lstat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
        return false;
    if (info.st_uid != ::geteuid())
        return false;
    // A folder of ours with mode 0755 leaves 055 after the mask and is tightened to 0700; it is
    // refused only if that chmod fails.
    if ((info.st_mode & 077) != 0 && ::chmod(path.c_str(), 0700) != 0)
        return false;
    return true;
}

} // namespace

std::string executableDirectory() {
    char buffer[PATH_MAX];
    // readlink writes no terminating NUL, so the string is built from the returned length.
    ssize_t length = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (length <= 0)
        return "./";
    std::string path(buffer, static_cast<size_t>(length));
    return path.substr(0, path.rfind('/') + 1);
}

std::string configDirectory() {
    return withSlash(xdgBase("XDG_CONFIG_HOME", homeDirectory() + "/.config")) + "quorvex/";
}

std::string dataDirectory() {
    return withSlash(xdgBase("XDG_DATA_HOME", homeDirectory() + "/.local/share")) + "quorvex/";
}

bool makeUserFolder(const std::string& folder) {
    struct stat info {};
    if (folder.empty() || ::stat(folder.c_str(), &info) == 0)
        return !folder.empty() && S_ISDIR(info.st_mode);
    std::string path = folder;
    // With the slash left on, the parent of "/a/b/" would come out as "/a/b", the folder itself,
    // instead of "/a".
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    const size_t slash = path.rfind('/');
    // The recursion stops at the first existing ancestor, at the root, or at a relative name
    // without a slash.
    if (slash != std::string::npos && slash > 0 && !makeUserFolder(path.substr(0, slash)))
        return false;
    return ::mkdir(path.c_str(), 0700) == 0 || errno == EEXIST;
}

std::string runtimeDirectory() {
    std::string base = xdgBase("XDG_RUNTIME_DIR", std::string());
    std::string folder =
        base.empty() ? "/tmp/quorvex-" + std::to_string(::geteuid()) : withSlash(base) + "quorvex";
    if (!makePrivateDirectory(folder))
        return std::string();
    return folder + "/";
}

std::string shellSocketPath() {
    std::string folder = runtimeDirectory();
    return folder.empty() ? folder : folder + "shell";
}

std::string dialerSocketPath() {
    std::string folder = runtimeDirectory();
    return folder.empty() ? folder : folder + "Dialvane";
}

std::string locateProgramFile(const std::string& fileName, const char* envVariable) {
    if (envVariable) {
        std::string named = environment(envVariable);
        // A named file is returned without checking that it exists, as is the last fallback below.
        if (!named.empty())
            return named;
    }
    std::string beside = executableDirectory() + fileName;
    if (fileExists(beside))
        return beside;
    return configDirectory() + fileName;
}

std::string settingsFilePath() {
    return locateProgramFile("Quorvex.ini", "QUORVEX_SETTINGS");
}

std::string demoDatabasePath() {
    std::string named = environment("QUORVEX_DEMO_DATABASE");
    return named.empty() ? dataDirectory() + "qvrx7.db" : named;
}

} // namespace ProgramPaths
