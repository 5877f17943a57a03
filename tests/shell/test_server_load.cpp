// The shell's socket under load: a burst of hand-offs within a second, and a crowd of
// connections that send garbage or nothing and hang on. The clients run on threads of their
// own, as other processes would; the server answers from this thread's event loop.
#include "ShellClient.h"
#include "ShellServer.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <future>
#include <memory>
#include <string>
#include <vector>

namespace {

// A blocking connect, as the starter makes it; -1 when it fails.
int connectTo(const std::string& path) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

bool sendAll(int fd, const std::string& bytes) {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        const ssize_t count = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (count <= 0)
            return false;
        sent += std::size_t(count);
    }
    return true;
}

// What the starter does: connect, write the line, close, without waiting for the answer.
bool handOffLikeTheStarter(const std::string& path, const std::string& number) {
    const int fd = connectTo(path);
    if (fd < 0)
        return false;
    const bool sent = sendAll(fd, "HANDOFF " + number + "\n");
    ::close(fd);
    return sent;
}

// Serves this thread's event loop until the call on its own thread has returned.
template <typename Result> Result serveUntilDone(std::future<Result> result) {
    while (result.wait_for(std::chrono::milliseconds(2)) != std::future_status::ready)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
    return result.get();
}

// True once the server has closed the connection (end of file or an error on reading).
bool closedByTheServer(int fd) {
    pollfd entry{fd, POLLIN, 0};
    if (::poll(&entry, 1, 0) <= 0)
        return false;
    char bytes[256];
    const ssize_t count = ::recv(fd, bytes, sizeof bytes, MSG_DONTWAIT);
    return count == 0 || (count < 0 && errno != EAGAIN && errno != EWOULDBLOCK);
}

// Two digits for the client (10 to 49), four for its line.
QString numberOf(int client, int index) {
    return QStringLiteral("%1%2").arg(client + 10).arg(index, 4, 10, QChar(u'0'));
}

} // namespace

class TestServerLoad : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void burstOfHandoffsArrivesWholeAndInOrder_data();
    void burstOfHandoffsArrivesWholeAndInOrder();
    void crowdOfBadPeersCannotStopARealRequest();
    void lineSentWhileTheShellIsBusyOutlivesACrowdBehindIt();

private:
    std::string socketPath() const { return m_folder->filePath("shell").toStdString(); }

    std::unique_ptr<QTemporaryDir> m_folder;
};

void TestServerLoad::init() {
    m_folder = std::make_unique<QTemporaryDir>();
    QVERIFY(m_folder->isValid());
}

void TestServerLoad::cleanup() {
    m_folder.reset();
}

void TestServerLoad::burstOfHandoffsArrivesWholeAndInOrder_data() {
    QTest::addColumn<int>("clients");        // sending at the same time
    QTest::addColumn<bool>("oneConnection"); // each client writes all its lines at once
    // 200 lines in all.
    QTest::newRow("one starter after another") << 1 << false;
    QTest::newRow("eight starters at once") << 8 << false;
    QTest::newRow("forty starters at once") << 40 << false;
    QTest::newRow("one connection, one write") << 1 << true;
}

void TestServerLoad::burstOfHandoffsArrivesWholeAndInOrder() {
    QFETCH(int, clients);
    QFETCH(bool, oneConnection);
    const int perClient = 200 / clients;

    ShellServer server;
    QCOMPARE(server.listen(QString::fromStdString(socketPath())),
             ShellServer::ListenResult::Listening);
    QStringList arrived;
    connect(&server, &ShellServer::handoffReceived, this,
            [&arrived](const QString& number) { arrived << number; });

    const std::string path = socketPath();
    auto sending = std::async(std::launch::async, [=] {
        std::vector<std::future<bool>> senders;
        for (int client = 0; client < clients; ++client) {
            senders.push_back(std::async(std::launch::async, [=] {
                if (oneConnection) {
                    std::string lines;
                    for (int i = 0; i < perClient; ++i)
                        lines += "HANDOFF " + numberOf(client, i).toStdString() + "\n";
                    const int fd = connectTo(path);
                    const bool sent = fd >= 0 && sendAll(fd, lines);
                    ::close(fd);
                    return sent;
                }
                bool all = true;
                for (int i = 0; i < perClient; ++i)
                    all = handOffLikeTheStarter(path, numberOf(client, i).toStdString()) && all;
                return all;
            }));
        }
        bool all = true;
        for (auto& sender : senders)
            all = sender.get() && all;
        return all;
    });
    QVERIFY(serveUntilDone(std::move(sending)));
    QTRY_COMPARE_WITH_TIMEOUT(arrived.size(), 200, 5000);
    QTest::qWait(50);
    QCOMPARE(arrived.size(), 200); // none twice

    // Each client's numbers come in the order it sent them; none is lost.
    for (int client = 0; client < clients; ++client) {
        QStringList own;
        for (const QString& number : arrived)
            if (number.left(2) == numberOf(client, 0).left(2))
                own << number;
        QStringList expected;
        for (int i = 0; i < perClient; ++i)
            expected << numberOf(client, i);
        QCOMPARE(own, expected);
    }
    if (clients == 1)
        QCOMPARE(arrived.last(), numberOf(0, perClient - 1)); // the newest comes last
}

void TestServerLoad::crowdOfBadPeersCannotStopARealRequest() {
    ShellServer server; // its defaults, as the shell runs it
    QCOMPARE(server.listen(QString::fromStdString(socketPath())),
             ShellServer::ListenResult::Listening);
    QSignalSpy handedOff(&server, &ShellServer::handoffReceived);
    QSignalSpy activated(&server, &ShellServer::activateRequested);

    // A hundred peers: silent ones, garbage lines, binary, a line that never ends, half a
    // request that never ends. None of them reads.
    const std::vector<std::string> garbage{
        "",
        "HELLO\n",
        std::string("\0\xff\x01\x02\n", 5),
        std::string(8192, 'x'),
        "HANDOFF 12",
        "ACTIVATE",
        "HANDOFF 1\x1b[2J\n",
    };
    const std::string path = socketPath();
    auto connecting = std::async(std::launch::async, [&garbage, path] {
        std::vector<int> peers;
        for (int i = 0; i < 100; ++i) {
            const int fd = connectTo(path);
            if (fd >= 0)
                sendAll(fd, garbage[std::size_t(i) % garbage.size()]);
            peers.push_back(fd);
        }
        return peers;
    });
    const std::vector<int> peers = serveUntilDone(std::move(connecting));
    for (int fd : peers)
        QVERIFY(fd >= 0);

    // The 101st, a real one, is answered while they hang on: within its short time-out on
    // a quiet machine; on a loaded one perhaps only when sent again, under the identity that
    // makes it the same call.
    auto real = std::async(std::launch::async, [path] {
        ShellClient client(QString::fromStdString(path));
        return client.sendHandoff(QStringLiteral("2345678"), 1000) ||
               client.sendHandoff(QStringLiteral("2345678"), 10000);
    });
    QVERIFY(serveUntilDone(std::move(real)));
    QTRY_COMPARE(handedOff.count(), 1);
    QCOMPARE(handedOff.at(0).at(0).toString(), QStringLiteral("2345678"));
    QVERIFY(server.openConnectionCount() <= ShellServer::DefaultMaxConnections);

    // Every one of them is dropped: at once for garbage, by newer ones or the idle time-out
    // for the rest; nothing they sent counted as a request.
    QDeadlineTimer deadline(ShellServer::DefaultIdleTimeoutMs + 3000);
    std::vector<bool> closed(peers.size(), false);
    while (!deadline.hasExpired() &&
           std::find(closed.begin(), closed.end(), false) != closed.end()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        for (std::size_t i = 0; i < peers.size(); ++i)
            closed[i] = closed[i] || closedByTheServer(peers[i]);
    }
    for (std::size_t i = 0; i < peers.size(); ++i)
        QVERIFY2(closed[i], qPrintable(QStringLiteral("peer %1 is still open").arg(i)));
    QTRY_COMPARE(server.openConnectionCount(), 0);
    QCOMPARE(handedOff.count(), 1);
    QCOMPARE(activated.count(), 0);
    for (int fd : peers)
        ::close(fd);
}

void TestServerLoad::lineSentWhileTheShellIsBusyOutlivesACrowdBehindIt() {
    ShellServer server;
    QCOMPARE(server.listen(QString::fromStdString(socketPath())),
             ShellServer::ListenResult::Listening);
    QSignalSpy handedOff(&server, &ShellServer::handoffReceived);

    // The shell does not serve its socket for a while (a dialog, a long step): a starter hands
    // its number over and goes, then more peers than the server keeps open connect and hang.
    QVERIFY(handOffLikeTheStarter(socketPath(), "7654321"));
    // A second start of the shell, which waits for its answer and so stays connected.
    const int waiting = connectTo(socketPath());
    QVERIFY(waiting >= 0 && sendAll(waiting, "HANDOFF 1234567\n"));
    std::vector<int> crowd;
    for (int i = 0; i < 2 * ShellServer::DefaultMaxConnections + 5; ++i) {
        crowd.push_back(connectTo(socketPath()));
        QVERIFY(crowd.back() >= 0);
    }
    QTRY_COMPARE(handedOff.count(), 2);
    QCOMPARE(handedOff.at(0).at(0).toString(), QStringLiteral("7654321"));
    QCOMPARE(handedOff.at(1).at(0).toString(), QStringLiteral("1234567"));
    for (int fd : crowd)
        ::close(fd);
    ::close(waiting);
}

QTEST_GUILESS_MAIN(TestServerLoad)
#include "test_server_load.moc"
