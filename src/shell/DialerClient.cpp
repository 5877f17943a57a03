/*
 * Runs one request at a time as a chain of socket events: dial connects, sendRequest writes the
 * line, readAnswer collects bytes, and every end goes through finish. A non-null m_socket marks
 * the client busy. finish clears it before anything else can report, so the first outcome wins and
 * later ones are dropped.
 */
#include "DialerClient.h"

#include "HandoffProtocol.h"
#include "ProgramPaths.h"

#include <QLocalSocket>
#include <QTimer>

DialerClient::DialerClient(int timeoutMs, const QString& socketPath, QObject* parent)
    : QObject(parent)
    , m_timeoutMs(timeoutMs)
    , m_socketPath(socketPath.isEmpty() ? QString::fromStdString(ProgramPaths::dialerSocketPath())
                                        : socketPath) {}

DialerClient::~DialerClient() = default;

bool DialerClient::dial(const QString& phone) {
    if (isBusy())
        return false;
    m_request = QByteArray::fromStdString(HandoffProtocol::dialLine(phone.toStdString()));
    m_answer.clear();

    m_socket = new QLocalSocket(this);
    // Child of the socket, so deleting the socket in finish removes the timer too.
    m_timer = new QTimer(m_socket);
    m_timer->setSingleShot(true);
    connect(m_timer, &QTimer::timeout, this, [this] { finish(Outcome::TimedOut); });
    connect(m_socket, &QLocalSocket::connected, this, &DialerClient::sendRequest);
    connect(m_socket, &QLocalSocket::readyRead, this, &DialerClient::readAnswer);
    connect(m_socket, &QLocalSocket::disconnected, this, [this] {
        // Closing after the request counts as the dialer's answer.
        readAnswer();
        // Does nothing when readAnswer has just found a whole line and finished.
        finish(Outcome::Answered);
    });
    connect(m_socket, &QLocalSocket::errorOccurred, this, [this](QLocalSocket::LocalSocketError) {
        // An error on an open connection is left to the disconnected signal or the timer.
        if (m_socket && m_socket->state() != QLocalSocket::ConnectedState)
            finish(Outcome::NotFound);
    });
    m_timer->start(m_timeoutMs);
    // finish only queues the signal, so true is still returned first and the caller hears NotFound
    // afterwards.
    if (m_socketPath.isEmpty())
        finish(Outcome::NotFound);
    else
        m_socket->connectToServer(m_socketPath);
    return true;
}

QString DialerClient::messageFor(Outcome outcome) {
    switch (outcome) {
    case Outcome::Answered:
        return QString();
    case Outcome::NotFound:
        return QStringLiteral("Dialvane не найден, невозможно набрать номер");
    case Outcome::TimedOut:
        return QStringLiteral("Dialvane не отвечает: запрос на набор номера передан, но "
                              "подтверждения нет. Проверьте, работает ли Dialvane.");
    }
    return QString();
}

void DialerClient::sendRequest() {
    if (m_socket)
        m_socket->write(m_request);
}

void DialerClient::readAnswer() {
    if (!m_socket)
        return;
    m_answer += m_socket->readAll();
    // The answer may come in pieces, so bytes gather until a line end; "OK\r\n" is cut to "OK\r"
    // here and finish takes off the \r.
    const qsizetype end = m_answer.indexOf('\n');
    if (end >= 0) {
        m_answer.truncate(end);
        finish(Outcome::Answered);
    } else if (static_cast<std::size_t>(m_answer.size()) >= HandoffProtocol::MaxLineLength) {
        finish(Outcome::Answered); // a chatty dialer answered all the same
    }
}

void DialerClient::finish(Outcome outcome) {
    if (!m_socket)
        return;
    QLocalSocket* socket = m_socket;
    m_socket = nullptr;
    m_timer = nullptr;
    // Disconnected before abort, whose own signals would otherwise call back into this object;
    // deleteLater because this may run inside one of the socket's signals.
    socket->disconnect(this);
    socket->abort();
    socket->deleteLater();

    QString answer = QString::fromUtf8(m_answer.left(HandoffProtocol::MaxLineLength));
    if (answer.endsWith('\r'))
        answer.chop(1);
    // Always from the event loop, so that the caller never hears back inside dial() and may
    // start the next request from its slot.
    QMetaObject::invokeMethod(
        this, [this, outcome, answer] { emit finished(outcome, answer); }, Qt::QueuedConnection);
}
