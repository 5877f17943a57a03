#pragma once

#include <QString>

#include <optional>

// A second start of the shell, speaking to the running one over its local socket. Each call
// is true only when a running shell answered that it took the line within the time given.
// Calls block, which is fine for a process that has no window yet.
class ShellClient {
public:
    static constexpr int DefaultTimeoutMs = 3000;

    // An empty path means ProgramPaths::shellSocketPath().
    explicit ShellClient(const QString& socketPath = QString());

    // Asks the running shell to come to the front (or raise its open dialog).
    bool sendActivate(int timeoutMs = DefaultTimeoutMs);
    // Hands a caller's number to the running shell. A number too long for one request line
    // is refused here. A hand-off whose answer did not come in time may still have been
    // taken: sending the same number again through this client is the same call, which the
    // shell answers and counts once.
    bool sendHandoff(const QString& number, int timeoutMs = DefaultTimeoutMs);
    // Of the last answered hand-off: false when the shell said it searches the number in no
    // directory.
    bool shellSearchesNumbers() const { return m_shellSearchesNumbers; }

    QString socketPath() const { return m_socketPath; }

private:
    bool sendLines(const QByteArray& lines, int timeoutMs);

    struct Unanswered {
        QString number;
        QString identity;
    };

    QString m_socketPath;
    std::optional<Unanswered> m_unanswered;
    bool m_shellSearchesNumbers = true;
};
