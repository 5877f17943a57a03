/*
 * Carries one request line to a running shell and waits for its answer. Both senders build their
 * line with HandoffProtocol and pass it to sendLine, which opens a fresh socket per call and needs
 * no event loop.
 */
#include "ShellClient.h"

#include "HandoffProtocol.h"
#include "ProgramPaths.h"

#include <QDeadlineTimer>
#include <QLocalSocket>

#include <string_view>

namespace {

int remainingMs(const QDeadlineTimer& deadline) {
    // Qt's wait calls read -1 as no limit, so a negative value must not reach them.
    return static_cast<int>(std::max<qint64>(0, deadline.remainingTime()));
}

} // namespace

ShellClient::ShellClient(const QString& socketPath)
    : m_socketPath(socketPath.isEmpty() ? QString::fromStdString(ProgramPaths::shellSocketPath())
                                        : socketPath) {}

bool ShellClient::sendActivate(int timeoutMs) {
    return sendLine(QByteArray::fromStdString(HandoffProtocol::activateLine()), timeoutMs);
}

bool ShellClient::sendHandoff(const QString& number, int timeoutMs) {
    const std::string line = HandoffProtocol::handoffLine(number.toStdString());
    // A line that the shell would refuse is not sent.
    if (!HandoffProtocol::parseShellRequest(std::string_view(line).substr(0, line.size() - 1)))
        return false;
    return sendLine(QByteArray::fromStdString(line), timeoutMs);
}

bool ShellClient::sendLine(const QByteArray& line, int timeoutMs) {
    if (m_socketPath.isEmpty())
        return false;
    // One deadline covers connecting, writing and reading: if connecting takes 1000 of 3000 ms,
    // 2000 remain for the rest.
    const QDeadlineTimer deadline(timeoutMs);
    QLocalSocket socket;
    socket.connectToServer(m_socketPath);
    if (!socket.waitForConnected(remainingMs(deadline)))
        return false;
    socket.write(line);
    // write() only queues the bytes; with no event loop running, these waits push them out.
    while (socket.bytesToWrite() > 0)
        if (!socket.waitForBytesWritten(remainingMs(deadline)))
            return false;
    // The reply may arrive in pieces, so reading waits for a whole line.
    while (!socket.canReadLine()) {
        if (socket.state() != QLocalSocket::ConnectedState || deadline.hasExpired() ||
            !socket.waitForReadyRead(remainingMs(deadline)))
            return false;
    }
    const bool accepted = socket.readLine().trimmed() == "OK";
    socket.disconnectFromServer();
    return accepted;
}
