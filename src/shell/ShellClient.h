#pragma once

#include <QString>

// A second start of the shell, speaking to the running one over its local socket. Each call
// is true only when a running shell answered "OK" to the line within the time given.
// Calls block, which is fine for a process that has no window yet.
class ShellClient {
public:
    static constexpr int DefaultTimeoutMs = 3000;

    // An empty path means ProgramPaths::shellSocketPath().
    explicit ShellClient(const QString& socketPath = QString());

    // Asks the running shell to come to the front (or raise its open dialog).
    bool sendActivate(int timeoutMs = DefaultTimeoutMs);
    // Hands a caller's number to the running shell. A number too long for one request line
    // is refused here.
    bool sendHandoff(const QString& number, int timeoutMs = DefaultTimeoutMs);

    QString socketPath() const { return m_socketPath; }

private:
    bool sendLine(const QByteArray& line, int timeoutMs);

    QString m_socketPath;
};
