// startup: quorvex from process start to its main window mapped on the X server, on the
// demo database, against an empty Qt Widgets program to its window mapped. Runs its own
// Xvfb and watches the root window for MapNotify, so neither program needs a hook.
#include "BenchHarness.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr int ShowTimeoutMs = 60000;
const char* const ShellTitle = "Телефонный справочник Quorvex";
const char* const EmptyTitle = "Quorvex bench empty window";

void stop(pid_t pid) {
    if (pid <= 0)
        return;
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

// An X server of our own; its display number comes back through -displayfd.
struct XServer {
    pid_t pid = -1;
    std::string display;

    bool start() {
        int fds[2];
        if (pipe(fds) != 0)
            return false;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        pid = spawnProcess({"Xvfb", "-displayfd", std::to_string(fds[1]), "-nolisten", "tcp",
                            "-screen", "0", "1280x1024x24"},
                           {}, &actions);
        posix_spawn_file_actions_destroy(&actions);
        close(fds[1]);
        char number[32] = {};
        const ssize_t got = pid > 0 ? read(fds[0], number, sizeof number - 1) : -1;
        close(fds[0]);
        if (got <= 0)
            return false;
        char name[40];
        std::snprintf(name, sizeof name, ":%d", std::atoi(number));
        display = std::string(name);
        return true;
    }
    ~XServer() { stop(pid); }
};

// The bytes of a window property, empty when it has none.
std::string windowProperty(Display* display, Window window, const char* name, Atom type) {
    Atom actualType = None;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    std::string value;
    if (XGetWindowProperty(display, window, XInternAtom(display, name, False), 0, 1024, False, type,
                           &actualType, &format, &items, &after, &data) == Success &&
        data)
        value.assign(reinterpret_cast<char*>(data),
                     items * (format == 32 ? sizeof(long) : format / 8));
    if (data)
        XFree(data);
    return value;
}

// A main window with the title: the splash carries the application's name as its title too,
// but its first window type is the splash's.
bool isMainWindow(Display* display, Window window, const std::string& title) {
    const std::string types = windowProperty(display, window, "_NET_WM_WINDOW_TYPE", XA_ATOM);
    Atom firstType = None;
    if (types.size() >= sizeof firstType)
        std::memcpy(&firstType, types.data(), sizeof firstType);
    return firstType == XInternAtom(display, "_NET_WM_WINDOW_TYPE_NORMAL", False) &&
           windowProperty(display, window, "_NET_WM_NAME",
                          XInternAtom(display, "UTF8_STRING", False)) == title;
}

// Starts the program and returns the seconds until its main window with the title is
// mapped, or -1.
double secondsToShown(Display* display, const std::vector<std::string>& argv,
                      const std::vector<std::string>& env, const std::string& title) {
    while (XPending(display)) {
        XEvent stale;
        XNextEvent(display, &stale);
    }
    const Stopwatch watch;
    const pid_t pid = spawnProcess(argv, env);
    if (pid < 0)
        return -1;
    double seconds = -1;
    pollfd connection{ConnectionNumber(display), POLLIN, 0};
    while (seconds < 0 && watch.seconds() * 1000 < ShowTimeoutMs) {
        if (!XPending(display) && poll(&connection, 1, 100) <= 0)
            continue;
        XEvent event;
        XNextEvent(display, &event);
        if (event.type == MapNotify && isMainWindow(display, event.xmap.window, title))
            seconds = watch.seconds();
    }
    stop(pid);
    return seconds;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: bench_startup QUORVEX EMPTY_WINDOW DEMO_DATABASE\n");
        return 2;
    }
    XServer server;
    if (!server.start()) {
        printUnmeasured("startup", 1.5, "Xvfb did not start");
        return 0;
    }
    Display* display = XOpenDisplay(server.display.c_str());
    if (!display) {
        printUnmeasured("startup", 1.5, "cannot open the Xvfb display");
        return 0;
    }
    XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
    XSync(display, False);

    // Both programs get the same surroundings: the X server, and the shell's files in a
    // folder of this run (no running shell is reached, no settings file is touched).
    char folder[] = "/tmp/quorvex-bench-startup-XXXXXX";
    if (!mkdtemp(folder))
        return 1;
    const std::string home = folder;
    const std::vector<std::string> env = {"DISPLAY=" + server.display,
                                          "QT_QPA_PLATFORM=xcb",
                                          "XDG_RUNTIME_DIR=" + home,
                                          "XDG_CONFIG_HOME=" + home + "/config",
                                          "QUORVEX_SETTINGS=" + home + "/Quorvex.ini",
                                          std::string("QUORVEX_DATABASE=") + argv[3]};

    printNote("startup: process start to the main window mapped on Xvfb " + server.display +
              ", demo database " + argv[3]);
    // Starts are short and vary more than the other figures: more runs.
    runFigure(
        {"startup", 1.5, 11}, [&] { return secondsToShown(display, {argv[2]}, env, EmptyTitle); },
        [&] { return secondsToShown(display, {argv[1]}, env, ShellTitle); });
    XCloseDisplay(display);
    std::filesystem::remove_all(home);
    return 0;
}
