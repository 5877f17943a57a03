/*
 * Each request travels on its own short-lived connection: both senders build their text through
 * HandoffProtocol and pass it to sendLines, which connects, writes, waits for one answer line and
 * parses it. A hand-off also keeps state between calls, so that a retry can carry the same
 * identity as the failed attempt.
 */
#include "ShellClient.h"

#include "HandoffProtocol.h"
#include "ProgramPaths.h"

#include <QDeadlineTimer>
#include <QLocalSocket>
#include <QUuid>

#include <string_view>

namespace {

// A negative wait means no time limit to QLocalSocket, hence the floor of 0.
int remainingMs(const QDeadlineTimer& deadline) {
    return static_cast<int>(std::max<qint64>(0, deadline.remainingTime()));
}

} // namespace

ShellClient::ShellClient(const QString& socketPath)
    : m_socketPath(socketPath.isEmpty() ? QString::fromStdString(ProgramPaths::shellSocketPath())
                                        : socketPath) {}

bool ShellClient::sendActivate(int timeoutMs) {
    return sendLines(QByteArray::fromStdString(HandoffProtocol::activateLine()), timeoutMs);
}

bool ShellClient::sendHandoff(const QString& number, int timeoutMs) {
    const std::string line = HandoffProtocol::handoffLine(number.toStdString());
    // A line that the shell would refuse is not sent.
    if (!HandoffProtocol::parseShellRequest(std::string_view(line).substr(0, line.size() - 1)))
        return false;
    // The identity survives a failed send: a retry of the same number reuses it, while a different
    // number replaces it.
    if (!m_unanswered || m_unanswered->number != number)
        m_unanswered = Unanswered{number, QUuid::createUuid().toString(QUuid::WithoutBraces)};
    const std::string lines =
        line + HandoffProtocol::callLine(m_unanswered->identity.toStdString());
    if (!sendLines(QByteArray::fromStdString(lines), timeoutMs))
        return false;
    // Once answered, the same number sent again is a new call with a new identity.
    m_unanswered.reset();
    return true;
}

bool ShellClient::sendLines(const QByteArray& line, int timeoutMs) {
    if (m_socketPath.isEmpty())
        return false;
    // One deadline covers all steps: of 3000 ms, a connect taking 1000 leaves 2000 for writing and
    // the answer.
    const QDeadlineTimer deadline(timeoutMs);
    QLocalSocket socket;
    socket.connectToServer(m_socketPath);
    if (!socket.waitForConnected(remainingMs(deadline)))
        return false;
    socket.write(line);
    while (socket.bytesToWrite() > 0)
        if (!socket.waitForBytesWritten(remainingMs(deadline)))
            return false;
    while (!socket.canReadLine()) {
        if (socket.state() != QLocalSocket::ConnectedState || deadline.hasExpired() ||
            !socket.waitForReadyRead(remainingMs(deadline)))
            return false;
    }
    const QByteArray answer = socket.readLine();
    socket.disconnectFromServer();
    const std::optional<HandoffProtocol::Answer> accepted = HandoffProtocol::parseAnswer(
        std::string_view(answer.constData(), std::size_t(answer.size()))
            .substr(0, answer.endsWith('\n') ? std::size_t(answer.size() - 1)
                                             : std::size_t(answer.size())));
    // An answer that does not parse leaves the flag unchanged.
    if (accepted)
        m_shellSearchesNumbers = accepted->searchesNumber;
    return accepted.has_value();
}
