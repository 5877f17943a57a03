#pragma once

#include <poll.h>
#include <spawn.h>
#include <stdexcept>

// SIGTERM, SIGINT and SIGHUP end a session as any other end does: the port and the console
// put back, the lock removed, a line in the run log. They are kept blocked and let through
// only while the starter waits, so that one never lands between a check and a wait; a
// signal that comes during other work is taken at the next wait.
namespace StopSignals {

// The exit code of a session ended by one of these signals.
constexpr int ExitCode = 3;

void install();

// poll(), during which a stop signal may arrive; throws SessionStopped once one has.
int poll(pollfd* entries, nfds_t count, int timeoutMilliseconds);
void sleep(int milliseconds);

// The signal received so far, 0 when none.
int received();

// A program we start gets the signals as they were before us: none blocked, none ignored.
void resetForChild(posix_spawnattr_t& attributes, short& flags);

} // namespace StopSignals

class SessionStopped : public std::runtime_error {
public:
    explicit SessionStopped(int signalNumber);
    int signal() const { return m_signal; }

private:
    int m_signal;
};

// "SIGTERM" and the like.
const char* stopSignalName(int signalNumber);
