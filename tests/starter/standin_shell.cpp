// Stands in for the shell when the starter starts one: writes what it was started with to the
// file named by STANDIN_SHELL_RECORD (through a rename, so the file appears whole), then ends.
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <string>
#include <unistd.h>

int main(int argc, char** argv) {
    const char* record = std::getenv("STANDIN_SHELL_RECORD");
    if (!record)
        return 3;
    std::string text;
    for (int i = 1; i < argc; ++i)
        text += std::string("arg=") + argv[i] + "\n";
    text += std::string("own-session=") + (::getsid(0) == ::getpid() ? "yes" : "no") + "\n";
    // Where its standard streams lead.
    for (int handle = 0; handle <= 2; ++handle) {
        char target[4096] = {};
        std::string link = "/proc/self/fd/" + std::to_string(handle);
        (void)!::readlink(link.c_str(), target, sizeof target - 1);
        text += "fd" + std::to_string(handle) + "=" + target + "\n";
    }
    // Descriptors beyond the standard three that the starter let through.
    if (DIR* folder = ::opendir("/proc/self/fd")) {
        int listing = ::dirfd(folder);
        while (dirent* entry = ::readdir(folder)) {
            int handle = std::atoi(entry->d_name);
            if (entry->d_name[0] == '.' || handle <= 2 || handle == listing)
                continue;
            char target[4096] = {};
            std::string link = std::string("/proc/self/fd/") + entry->d_name;
            (void)!::readlink(link.c_str(), target, sizeof target - 1);
            text += "open-fd=" + std::to_string(handle) + " " + target + "\n";
        }
        ::closedir(folder);
    }
    std::string part = std::string(record) + ".part";
    std::FILE* file = std::fopen(part.c_str(), "w");
    if (!file)
        return 4;
    std::fputs(text.c_str(), file);
    std::fclose(file);
    return std::rename(part.c_str(), record) == 0 ? 0 : 5;
}
