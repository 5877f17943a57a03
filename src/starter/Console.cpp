/*
 * Sets the terminal title and waits for a key against a time limit. The wait measures one
 * Stopwatch throughout, so sleeps and polls that return early do not lengthen or shorten it. While
 * keys are read, a KeyMode object holds the terminal in single-key mode and restores it on every
 * return.
 */
#include "Console.h"

#include "StopSignals.h"
#include "Stopwatch.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace Console {
namespace {

// poll takes an int of milliseconds; longer waits run in slices.
constexpr long long LongestSliceMilliseconds = 1000LL * 60 * 60;

void sleepUntilEnd(const Stopwatch& waiting, long long limitMilliseconds) {
    for (long long left; (left = waiting.millisecondsLeft(limitMilliseconds)) > 0;)
        StopSignals::sleep(static_cast<int>(std::min(left, LongestSliceMilliseconds)));
}

// Single keys without echo; Ctrl+C too is a key here, so the terminal is always put back.
class KeyMode {
public:
    KeyMode() {
        m_active = ::tcgetattr(STDIN_FILENO, &m_saved) == 0;
        // Without saved settings m_active stays false, and the destructor then leaves the terminal
        // alone.
        if (!m_active)
            return;
        termios keys = m_saved;
        keys.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ISIG);
        keys.c_cc[VMIN] = 1;
        keys.c_cc[VTIME] = 0;
        ::tcsetattr(STDIN_FILENO, TCSANOW, &keys);
    }
    ~KeyMode() {
        if (m_active)
            ::tcsetattr(STDIN_FILENO, TCSANOW, &m_saved);
    }
    // A copy would put the saved settings back a second time, at its own end.
    KeyMode(const KeyMode&) = delete;
    KeyMode& operator=(const KeyMode&) = delete;

private:
    termios m_saved{};
    bool m_active = false;
};

} // namespace

void setTitle(const char* title) {
    if (!::isatty(STDOUT_FILENO))
        return;
    std::printf("\033]0;%s\033\\", title);
    std::fflush(stdout);
}

bool waitForKey(double limitSeconds) {
    Stopwatch waiting;
    // The cap comes before the multiplication: at most 1e15 milliseconds result, which a long long
    // holds.
    long long limitMilliseconds =
        static_cast<long long>(std::llround(std::min(limitSeconds, 1e12) * 1000.0));
    if (!::isatty(STDIN_FILENO)) {
        sleepUntilEnd(waiting, limitMilliseconds);
        return false;
    }
    KeyMode keyMode;
    ::tcflush(STDIN_FILENO, TCIFLUSH);
    for (long long left; (left = waiting.millisecondsLeft(limitMilliseconds)) > 0;) {
        pollfd input{STDIN_FILENO, POLLIN, 0};
        int ready = StopSignals::poll(&input, 1,
                                      static_cast<int>(std::min(left, LongestSliceMilliseconds)));
        if (ready == 0)
            continue;
        if (ready < 0)
            continue;
        char key[64];
        // One read takes up to 64 bytes, so a key that sends several bytes, such as an arrow key,
        // is normally consumed whole.
        ssize_t count = ::read(STDIN_FILENO, key, sizeof key);
        if (count > 0)
            return true;
        // At the end of input poll would report readiness again at once, so the remaining time is
        // slept through instead of looping.
        if (count == 0 || (input.revents & (POLLHUP | POLLERR | POLLNVAL))) {
            sleepUntilEnd(waiting, limitMilliseconds);
            return false;
        }
    }
    return false;
}

} // namespace Console
