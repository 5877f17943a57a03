#include "StopSignals.h"

#include <cerrno>
#include <csignal>
#include <string>

namespace {

volatile std::sig_atomic_t g_received = 0;

void Record(int signalNumber) {
    if (g_received == 0)
        g_received = signalNumber;
}

sigset_t StopSet() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGHUP);
    return set;
}

void ThrowIfReceived() {
    if (int received = g_received)
        throw SessionStopped(received);
}

} // namespace

SessionStopped::SessionStopped(int signalNumber)
    : std::runtime_error(std::string("session stopped by ") + StopSignalName(signalNumber))
    , m_signal(signalNumber) {}

const char* StopSignalName(int signalNumber) {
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

void Install() {
    sigset_t set = StopSet();
    ::sigprocmask(SIG_BLOCK, &set, nullptr);
    struct sigaction action {};
    action.sa_handler = Record;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0; // no restart: the wait returns and looks
    for (int signalNumber : {SIGTERM, SIGINT, SIGHUP})
        ::sigaction(signalNumber, &action, nullptr);
}

int Poll(pollfd* entries, nfds_t count, int timeoutMilliseconds) {
    ThrowIfReceived();
    sigset_t during;
    ::sigprocmask(SIG_SETMASK, nullptr, &during);
    for (int signalNumber : {SIGTERM, SIGINT, SIGHUP})
        sigdelset(&during, signalNumber);
    timespec timeout{timeoutMilliseconds / 1000, (timeoutMilliseconds % 1000) * 1000000L};
    int ready = ::ppoll(entries, count, timeoutMilliseconds < 0 ? nullptr : &timeout, &during);
    int error = errno;
    ThrowIfReceived();
    errno = error;
    return ready;
}

void Sleep(int milliseconds) {
    Poll(nullptr, 0, milliseconds);
}

int Received() {
    return g_received;
}

void ResetForChild(posix_spawnattr_t& attributes, short& flags) {
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    sigset_t defaults = StopSet();
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    flags |= POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
}

} // namespace StopSignals
