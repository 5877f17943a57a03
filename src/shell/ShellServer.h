#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

#include <map>
#include <memory>

class QLocalServer;
class QLocalSocket;
struct ShellConnection;

// The running shell's end of its per-user local socket. Another shell start sends ACTIVATE,
// the starter sends HANDOFF <number>; each well-formed request is answered (HandoffProtocol's
// answerLine), a hand-off sent again under its identity is answered and counted once. Only
// processes of the same user are served, and a peer that sends garbage, an over-long line
// or nothing for a while is dropped, so no client can block or starve the window.
class ShellServer : public QObject {
    Q_OBJECT

public:
    enum class ListenResult {
        Listening,        // this process is the shell now
        AnotherShellRuns, // a live shell answered on the socket
        Failed            // no socket could be made (see errorString())
    };

    static constexpr int DefaultIdleTimeoutMs = 5000;
    static constexpr int DefaultMaxConnections = 16;

    explicit ShellServer(QObject* parent = nullptr);
    ~ShellServer() override;

    // Listens on socketPath, an absolute path; an empty path means ProgramPaths::shellSocketPath().
    // A socket file left by a dead shell is replaced.
    ListenResult listen(const QString& socketPath = QString());
    void close();
    bool isListening() const;
    QString socketPath() const { return m_socketPath; }
    QString errorString() const { return m_errorString; }

    // A connection that completes no line within this time is closed.
    void setIdleTimeout(int milliseconds) { m_idleTimeoutMs = milliseconds; }
    // At most this many connections are open; the oldest gives way to a new one.
    void setMaxConnections(int count) { m_maxConnections = count; }
    int openConnectionCount() const { return static_cast<int>(m_connections.size()); }

    // While held, accepted requests are answered and kept (the newest MaxHeldRequests), and
    // delivered in order once released: a number that comes while the shell is still
    // starting is searched after the first showing, not lost.
    static constexpr int MaxHeldRequests = 64;
    void setHoldRequests(bool hold);

    // Asked as each hand-off is answered: whether its number will be searched anywhere. The
    // answer says so, so that the starter's log can tell the administrator.
    void setSearchesNumbers(std::function<bool()> searches) {
        m_searchesNumbers = std::move(searches);
    }

    // Identities of taken hand-offs remembered, so that a retry is counted once.
    static constexpr int MaxRememberedCalls = 256;

signals:
    void activateRequested();
    // source: the line or source that the starter named after the number, empty when none.
    void handoffReceived(const QString& number, const QString& source);
    // A process of another user connected and was turned away.
    void peerRefused(uint peerUid);

private:
    void acceptPendingConnections();
    void dropOldestConnection();
    void readFrom(QLocalSocket* socket);
    // False when the connection was dropped.
    bool handleLine(QLocalSocket* socket, const QByteArray& line);
    void drop(QLocalSocket* socket);
    void deliver(const QString& handoffNumber, const QString& source, bool isActivate);
    // The SOURCE and CALL lines that came with a HANDOFF line in the same read.
    struct HandoffTags {
        QString source;
        QString call;
    };
    HandoffTags takeHandoffTags(QByteArray& pending);

    struct HeldRequest {
        bool isActivate;
        QString number;
        QString source;
    };

    QLocalServer* m_server = nullptr;
    QString m_socketPath;
    QString m_errorString;
    int m_idleTimeoutMs = DefaultIdleTimeoutMs;
    int m_maxConnections = DefaultMaxConnections;
    quint64 m_arrivals = 0;
    bool m_holding = false;
    QList<HeldRequest> m_held;
    QStringList m_takenCalls;
    std::function<bool()> m_searchesNumbers;
    std::map<QLocalSocket*, std::unique_ptr<ShellConnection>> m_connections;
};
