#pragma once

#include <QObject>
#include <QString>

class QLocalSocket;
class QTimer;

// Hands a phone number to the external dialer "Dialvane" over its local socket: one line
// "/Dial <phone>", then a wait for the dialer's answer (a line, or the dialer closing).
// Asynchronous, so the window stays live while the dialer thinks; the caller shows the
// outcome's message.
class DialerClient : public QObject {
    Q_OBJECT

public:
    enum class Outcome {
        Answered, // the dialer took the request
        NotFound, // no dialer listens
        TimedOut  // the dialer took the line but did not answer in time
    };
    Q_ENUM(Outcome)

    static constexpr int DefaultTimeoutMs = 10000;

    // An empty path means ProgramPaths::dialerSocketPath().
    explicit DialerClient(int timeoutMs = DefaultTimeoutMs, const QString& socketPath = QString(),
                          QObject* parent = nullptr);
    ~DialerClient() override;

    // Starts a request; finished() follows exactly once. False (and no signal) while an
    // earlier request is still waiting.
    bool dial(const QString& phone);
    bool isBusy() const { return m_socket != nullptr; }

    // The text for the operator, empty for Answered.
    static QString messageFor(Outcome outcome);

    // What the operator is told of the dialer's answer line to a request for phone: nothing
    // when it was dialled (or the line is another dialer's own), else a warning for what the
    // called line did (busy, no answer) or an error for what kept the number from being
    // dialled.
    struct AnswerMessage {
        QString text; // empty: nothing to show
        bool warning = false;
    };
    static AnswerMessage messageForAnswer(const QString& answer, const QString& phone);

signals:
    // answer: the dialer's line without its end, empty when it closed without one.
    void finished(DialerClient::Outcome outcome, const QString& answer);

private:
    void sendRequest();
    void readAnswer();
    void finish(Outcome outcome);

    int m_timeoutMs;
    QString m_socketPath;
    QByteArray m_request;
    QByteArray m_answer;
    QLocalSocket* m_socket = nullptr;
    QTimer* m_timer = nullptr;
};
