#include "ShellServer.h"

#include "HandoffProtocol.h"
#include "ProgramPaths.h"

#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTimer>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <unistd.h>

#include <functional>
#include <string_view>
#include <utility>

struct ShellConnection {
    quint64 arrival = 0;
    QTimer* idleTimer = nullptr; // child of the socket
    QByteArray pending;          // bytes of a line not yet ended
};

namespace {

constexpr int ProbeTimeoutMs = 1000;

// Turns strangers away before Qt makes a socket object for them: the folder's mode already
// keeps other users out, this holds even where the folder was opened up.
class PeerCheckingServer : public QLocalServer {
public:
    using QLocalServer::QLocalServer;
    std::function<void(uint)> onRefused;

protected:
    void incomingConnection(quintptr descriptor) override {
        const int fd = static_cast<int>(descriptor);
        ucred peer{};
        socklen_t length = sizeof peer;
        const bool known =
            ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) == 0 && length == sizeof peer;
        if (!known || peer.uid != ::geteuid()) {
            ::close(fd);
            if (onRefused)
                onRefused(known ? peer.uid : static_cast<uint>(-1));
            return;
        }
        QLocalServer::incomingConnection(descriptor);
    }
};

// Holds an exclusive lock beside the socket while one shell checks and takes the path, so
// that two shells started at the same moment cannot both remove and bind it.
class StartLock {
public:
    explicit StartLock(const QString& socketPath) {
        m_fd = ::open(QFile::encodeName(socketPath + ".lock").constData(),
                      O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (m_fd >= 0)
            ::flock(m_fd, LOCK_EX);
    }
    ~StartLock() {
        if (m_fd >= 0)
            ::close(m_fd); // releases the lock
    }
    StartLock(const StartLock&) = delete;
    StartLock& operator=(const StartLock&) = delete;

private:
    int m_fd = -1;
};

bool someoneAnswers(const QString& socketPath) {
    QLocalSocket probe;
    probe.connectToServer(socketPath);
    const bool answered = probe.waitForConnected(ProbeTimeoutMs);
    probe.abort();
    return answered;
}

} // namespace

ShellServer::ShellServer(QObject* parent)
    : QObject(parent) {}

ShellServer::~ShellServer() {
    close();
}

ShellServer::ListenResult ShellServer::listen(const QString& socketPath) {
    close();
    m_errorString.clear();
    m_socketPath =
        socketPath.isEmpty() ? QString::fromStdString(ProgramPaths::shellSocketPath()) : socketPath;
    if (m_socketPath.isEmpty()) {
        m_errorString = QStringLiteral("no private runtime folder for the shell's socket");
        return ListenResult::Failed;
    }
    if (!QDir::isAbsolutePath(m_socketPath)) {
        m_errorString = QStringLiteral("the socket path is not absolute: %1").arg(m_socketPath);
        return ListenResult::Failed;
    }

    StartLock lock(m_socketPath);
    if (someoneAnswers(m_socketPath))
        return ListenResult::AnotherShellRuns;
    // Nobody answers: whatever lies at the path was left by a shell that died.
    if (QFileInfo::exists(m_socketPath) || QFileInfo(m_socketPath).isSymLink())
        QLocalServer::removeServer(m_socketPath);

    auto* server = new PeerCheckingServer(this);
    server->onRefused = [this](uint uid) { emit peerRefused(uid); };
    server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server->listen(m_socketPath)) {
        m_errorString = server->errorString();
        delete server;
        return ListenResult::Failed;
    }
    m_server = server;
    connect(m_server, &QLocalServer::newConnection, this, &ShellServer::acceptPendingConnections);
    return ListenResult::Listening;
}

void ShellServer::close() {
    while (!m_connections.empty())
        drop(m_connections.begin()->first);
    if (m_server) {
        m_server->close(); // removes the socket file
        delete m_server;
        m_server = nullptr;
    }
}

bool ShellServer::isListening() const {
    return m_server && m_server->isListening();
}

void ShellServer::acceptPendingConnections() {
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        if (static_cast<int>(m_connections.size()) >= std::max(1, m_maxConnections))
            dropOldestConnection();

        auto connection = std::make_unique<ShellConnection>();
        connection->arrival = m_arrivals++;
        connection->idleTimer = new QTimer(socket);
        connection->idleTimer->setSingleShot(true);
        connection->idleTimer->setInterval(m_idleTimeoutMs);
        connect(connection->idleTimer, &QTimer::timeout, this, [this, socket] { drop(socket); });
        connection->idleTimer->start();
        m_connections.emplace(socket, std::move(connection));

        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readFrom(socket); });
        connect(socket, &QLocalSocket::disconnected, this, [this, socket] {
            readFrom(socket); // a client may write its line and close at once
            drop(socket);
        });
        // Bytes may have come with the connection itself.
        if (socket->bytesAvailable() > 0)
            readFrom(socket);
    }
}

void ShellServer::dropOldestConnection() {
    auto oldest = m_connections.begin();
    for (auto it = m_connections.begin(); it != m_connections.end(); ++it)
        if (it->second->arrival < oldest->second->arrival)
            oldest = it;
    if (oldest != m_connections.end())
        drop(oldest->first);
}

void ShellServer::readFrom(QLocalSocket* socket) {
    auto found = m_connections.find(socket);
    if (found == m_connections.end())
        return;
    ShellConnection& connection = *found->second;
    connection.pending += socket->readAll();
    for (;;) {
        const qsizetype end = connection.pending.indexOf('\n');
        if (end < 0) {
            if (static_cast<std::size_t>(connection.pending.size()) >=
                HandoffProtocol::MaxLineLength)
                drop(socket); // the line cannot end within the limit
            return;
        }
        const QByteArray line = connection.pending.left(end + 1);
        connection.pending.remove(0, end + 1);
        if (!handleLine(socket, line))
            return;
    }
}

bool ShellServer::handleLine(QLocalSocket* socket, const QByteArray& line) {
    if (static_cast<std::size_t>(line.size()) > HandoffProtocol::MaxLineLength) {
        drop(socket);
        return false;
    }
    const auto request =
        HandoffProtocol::parseShellRequest(std::string_view(line.constData(), line.size() - 1));
    if (!request) {
        drop(socket);
        return false;
    }
    ShellConnection& connection = *m_connections.at(socket);
    connection.idleTimer->start();

    const bool isActivate = request->kind == HandoffProtocol::ShellRequest::Kind::Activate;
    const QString number = QString::fromStdString(request->number);
    const HandoffTags tags = isActivate ? HandoffTags() : takeHandoffTags(connection.pending);
    // A repeat of a hand-off already taken (its answer came too late for the sender) is
    // answered again and counted once.
    const bool repeated = !tags.call.isEmpty() && m_takenCalls.contains(tags.call);
    if (!tags.call.isEmpty() && !repeated) {
        if (m_takenCalls.size() >= MaxRememberedCalls)
            m_takenCalls.removeFirst();
        m_takenCalls.append(tags.call);
    }
    // While the shell is still starting its settings are not loaded: a plain "OK".
    const bool searches = isActivate || m_holding || !m_searchesNumbers || m_searchesNumbers();
    if (socket->state() == QLocalSocket::ConnectedState)
        socket->write(QByteArray::fromStdString(HandoffProtocol::answerLine(searches)));
    if (repeated)
        return true;
    if (m_holding) {
        if (m_held.size() >= MaxHeldRequests)
            m_held.removeFirst();
        m_held.append({isActivate, number, tags.source});
    } else {
        deliver(number, tags.source, isActivate);
    }
    return true;
}

ShellServer::HandoffTags ShellServer::takeHandoffTags(QByteArray& pending) {
    // The starter writes its lines at once, so they arrive together; the number is not held
    // back waiting for a line that may never come (an older starter sends none).
    HandoffTags tags;
    for (int taken = 0; taken < 2; ++taken) {
        const qsizetype end = pending.indexOf('\n');
        if (end < 0 || static_cast<std::size_t>(end + 1) > HandoffProtocol::MaxLineLength)
            break;
        const std::string_view line(pending.constData(), std::size_t(end));
        if (const auto source = HandoffProtocol::parseSourceLine(line);
            source && tags.source.isEmpty())
            tags.source = QString::fromStdString(*source);
        else if (const auto call = HandoffProtocol::parseCallLine(line);
                 call && tags.call.isEmpty())
            tags.call = QString::fromStdString(*call);
        else
            break;
        pending.remove(0, end + 1);
    }
    return tags;
}

void ShellServer::setHoldRequests(bool hold) {
    m_holding = hold;
    if (hold)
        return;
    const QList<HeldRequest> held = std::exchange(m_held, {});
    for (const HeldRequest& request : held)
        deliver(request.number, request.source, request.isActivate);
}

void ShellServer::deliver(const QString& handoffNumber, const QString& source, bool isActivate) {
    // From the event loop, so that a receiver that opens a dialog or deletes this server
    // does so outside the socket's own handlers.
    if (isActivate)
        QMetaObject::invokeMethod(this, &ShellServer::activateRequested, Qt::QueuedConnection);
    else
        QMetaObject::invokeMethod(
            this, [this, handoffNumber, source] { emit handoffReceived(handoffNumber, source); },
            Qt::QueuedConnection);
}

void ShellServer::drop(QLocalSocket* socket) {
    auto found = m_connections.find(socket);
    if (found == m_connections.end())
        return;
    m_connections.erase(found);
    socket->disconnect(this);
    socket->abort();
    socket->deleteLater();
}
