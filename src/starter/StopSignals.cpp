/*
 * Turns SIGTERM, SIGINT and SIGHUP into a SessionStopped exception thrown from a wait. install()
 * blocks the three and sets a handler that only notes the number; poll() lets them through while
 * ppoll waits and checks the note before and after.
 */
#include "StopSignals.h"

#include <cerrno>
#include <csignal>
#include <string>

namespace {

volatile std::sig_atomic_t g_received = 0;

void record(int signalNumber) {
    // The first signal is kept as the reason for the stop; later ones do not replace it.
    if (g_received == 0)
        g_received = signalNumber;
}

sigset_t stopSet() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGHUP);
    return set;
}

void throwIfReceived() {
    // The note is never cleared, so once a signal has come each further poll or sleep throws too,
    // also one made while cleaning up.
    if (int received = g_received)
        throw SessionStopped(received);
}

} // namespace

SessionStopped::SessionStopped(int signalNumber)
    : std::runtime_error(std::string("session stopped by ") + stopSignalName(signalNumber))
    , m_signal(signalNumber) {}

const char* stopSignalName(int signalNumber) {
    switch (signalNumber) {
    case SIGTERM:
        return "SIGTERM";
    case SIGINT:
        return "SIGINT";
    case SIGHUP:
        return "SIGHUP";
    default:
        return "a signal";
    }
}

namespace StopSignals {

void install() {
    sigset_t set = stopSet();
    ::sigprocmask(SIG_BLOCK, &set, nullptr);
    struct sigaction action {};
    action.sa_handler = record;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0; // no restart: the wait returns and looks
    for (int signalNumber : {SIGTERM, SIGINT, SIGHUP})
        ::sigaction(signalNumber, &action, nullptr);
}

int poll(pollfd* entries, nfds_t count, int timeoutMilliseconds) {
    throwIfReceived();
    sigset_t during;
    ::sigprocmask(SIG_SETMASK, nullptr, &during);
    // Starts from the current mask, so other blocked signals stay blocked.
    for (int signalNumber : {SIGTERM, SIGINT, SIGHUP})
        sigdelset(&during, signalNumber);
    // 2500 ms becomes 2 s and 500000000 ns. A negative time-out passes a null pointer below and
    // waits without limit.
    timespec timeout{timeoutMilliseconds / 1000, (timeoutMilliseconds % 1000) * 1000000L};
    int ready = ::ppoll(entries, count, timeoutMilliseconds < 0 ? nullptr : &timeout, &during);
    int error = errno;
    // A stop signal takes precedence even when entries are ready.
    throwIfReceived();
    errno = error;
    return ready;
}

void sleep(int milliseconds) {
    poll(nullptr, 0, milliseconds);
}

int received() {
    return g_received;
}

void resetForChild(posix_spawnattr_t& attributes, short& flags) {
    sigset_t none;
    sigemptyset(&none);
    // Blocked and ignored signals carry over into a started program, which could otherwise not be
    // ended by SIGTERM.
    posix_spawnattr_setsigmask(&attributes, &none);
    sigset_t defaults = stopSet();
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    flags |= POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
}

} // namespace StopSignals
