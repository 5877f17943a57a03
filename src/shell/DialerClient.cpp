#include "DialerClient.h"

#include "DialAnswer.h"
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

DialerClient::AnswerMessage DialerClient::messageForAnswer(const QString& answer,
                                                           const QString& phone) {
    using DialAnswer::Kind;
    const DialAnswer::Answer parsed = DialAnswer::parse(answer.toStdString());
    const QString detail = QString::fromStdString(parsed.detail);
    const QString number = QStringLiteral("«%1»").arg(phone);
    const QString notDialled = QStringLiteral("Номер %1 не набран: ").arg(number);
    switch (parsed.kind) {
    case Kind::Dialled:
    case Kind::Other:
        return {};
    case Kind::Busy:
        return {QStringLiteral("Dialvane занят: сейчас набирается другой номер. Наберите номер "
                               "%1 ещё раз, когда набор закончится.")
                    .arg(number),
                true};
    case Kind::Refused:
        return {notDialled + QStringLiteral("это не телефонный номер. Набрать можно только "
                                            "цифры, пробелы и знаки + * # ,"),
                false};
    case Kind::Port:
        return {notDialled + QStringLiteral("порт модема недоступен (%1).").arg(detail), false};
    case Kind::Command:
        return {notDialled +
                    QStringLiteral("программа набора сообщила об ошибке (%1).").arg(detail),
                false};
    case Kind::Error:
        return {QStringLiteral("Dialvane не принял запрос на набор номера %1 (%2).")
                    .arg(number, detail),
                false};
    case Kind::Modem:
        break;
    }
    const std::string result = parsed.detail;
    if (result == DialAnswer::ModemBusy)
        return {QStringLiteral("Номер %1 занят.").arg(number), true};
    if (result == DialAnswer::ModemNoAnswer)
        return {QStringLiteral("Номер %1 не отвечает.").arg(number), true};
    if (result == DialAnswer::ModemNoDialTone)
        return {notDialled + QStringLiteral("в линии нет гудка. Проверьте, подключён ли модем к "
                                            "телефонной линии."),
                false};
    if (result == DialAnswer::ModemNoCarrier)
        return {notDialled +
                    QStringLiteral("соединение не установлено (модем ответил NO CARRIER)."),
                false};
    if (result == DialAnswer::ModemError)
        return {notDialled + QStringLiteral("модем отверг команду набора (ERROR)."), false};
    if (result == DialAnswer::ModemSilent)
        return {notDialled + QStringLiteral("модем не ответил. Проверьте, включён ли модем."),
                false};
    return {notDialled + QStringLiteral("модем ответил «%1».").arg(detail), false};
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
