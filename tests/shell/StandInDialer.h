/*
 * Accepts local socket connections, cuts the incoming bytes into lines and, for each finished
 * line, replies, hangs up or stays silent by the manner fixed at construction. Signals drive it,
 * so received() grows only while events are processed.
 */
#pragma once

#include <QByteArray>
#include <QList>
#include <QLocalServer>
#include <QLocalSocket>
#include <QObject>

// Stands in for the external dialer on its socket: records every line it receives
// and answers as told.
class StandInDialer : public QObject {
public:
    enum class Manner { AnswerLine, Close, NeverAnswer };

    StandInDialer(const QString& path, Manner manner, QByteArray answer = "OK\n")
        : m_manner(manner)
        , m_answer(std::move(answer)) {
        // A socket file left at this path by a crashed run would make listen() fail.
        QLocalServer::removeServer(path);
        m_listening = m_server.listen(path);
        connect(&m_server, &QLocalServer::newConnection, this, [this] {
            while (QLocalSocket* socket = m_server.nextPendingConnection())
                connect(socket, &QLocalSocket::readyRead, this, [this, socket] { take(socket); });
        });
    }

    bool isListening() const { return m_listening; }
    const QList<QByteArray>& received() const { return m_received; }

private:
    void take(QLocalSocket* socket) {
        m_pending += socket->readAll();
        qsizetype end;
        // A read may end mid-line: with "12\n3" pending, end is 2, "12\n" is recorded with its
        // newline and "3" waits for more bytes.
        while ((end = m_pending.indexOf('\n')) >= 0) {
            m_received << m_pending.left(end + 1);
            m_pending.remove(0, end + 1);
            if (m_manner == Manner::AnswerLine) {
                socket->write(m_answer);
            } else if (m_manner == Manner::Close) {
                socket->disconnectFromServer();
                // Hangs up after one line; whatever followed it stays in m_pending.
                return;
            }
        }
    }

    QLocalServer m_server;
    Manner m_manner;
    QByteArray m_answer;
    QByteArray m_pending;
    QList<QByteArray> m_received;
    bool m_listening = false;
};
