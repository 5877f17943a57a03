// The shell's local socket: what a running shell accepts, what it drops, and how a second
// start finds it. Clients that block run on their own thread, because the server answers
// from this thread's event loop.
#include "HandoffProtocol.h"
#include "ProgramPaths.h"
#include "ShellClient.h"
#include "ShellServer.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <future>
#include <memory>

namespace {

sockaddr_un unixAddress(const QString& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray encoded = QFile::encodeName(path);
    ::strncpy(address.sun_path, encoded.constData(), sizeof address.sun_path - 1);
    return address;
}

int connectUnixSocket(const QString& path) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_un address = unixAddress(path);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

int listenUnixSocket(const QString& path) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_un address = unixAddress(path);
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(fd, 8) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// A client written with plain POSIX calls, so that it can send anything at all and never
// blocks the event loop that serves it.
class RawPeer {
public:
    explicit RawPeer(const QString& path)
        : m_fd(connectUnixSocket(path)) {}
    explicit RawPeer(int connectedFd)
        : m_fd(connectedFd) {}
    ~RawPeer() {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    RawPeer(const RawPeer&) = delete;
    RawPeer& operator=(const RawPeer&) = delete;

    bool isConnected() const { return m_fd >= 0; }
    void send(const QByteArray& bytes) const {
        QVERIFY(::send(m_fd, bytes.constData(), bytes.size(), MSG_NOSIGNAL) == bytes.size());
    }

    // Reads while the event loop runs, until the server closes or timeoutMs pass.
    // Returns what arrived; closedByServer() tells whether the server hung up.
    QByteArray receive(int timeoutMs) {
        QByteArray received;
        QDeadlineTimer deadline(timeoutMs);
        while (!deadline.hasExpired() && !m_closed) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            pollfd entry{m_fd, POLLIN, 0};
            if (::poll(&entry, 1, 5) <= 0)
                continue;
            char buffer[512];
            const ssize_t count = ::recv(m_fd, buffer, sizeof buffer, MSG_DONTWAIT);
            if (count > 0)
                received.append(buffer, count);
            else if (count == 0 || (errno != EAGAIN && errno != EWOULDBLOCK))
                m_closed = true;
        }
        return received;
    }
    bool closedByServer() const { return m_closed; }

private:
    int m_fd;
    bool m_closed = false;
};

// Runs a blocking client call on a thread of its own while this thread serves.
template <typename Call> bool runClient(Call call) {
    auto result = std::async(std::launch::async, call);
    while (result.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return result.get();
}

// Waits for a forked child while the event loop runs; returns its exit code, or -1.
int waitForChild(pid_t child) {
    QElapsedTimer clock;
    clock.start();
    int status = 0;
    while (clock.elapsed() < 10000) {
        const pid_t done = ::waitpid(child, &status, WNOHANG);
        if (done == child)
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    ::kill(child, SIGKILL);
    ::waitpid(child, &status, 0);
    return -1;
}

// A server listening at a path, with spies on what it delivers.
struct ServedShell {
    explicit ServedShell(const QString& path)
        : isListening(server.listen(path) == ShellServer::ListenResult::Listening) {}

    ShellServer server;
    QSignalSpy activated{&server, &ShellServer::activateRequested};
    QSignalSpy handedOff{&server, &ShellServer::handoffReceived};
    bool isListening;
};

} // namespace

class TestShellServer : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void requestsReachTheSignals_data();
    void requestsReachTheSignals();
    void sourceLineTravelsWithItsNumber_data();
    void sourceLineTravelsWithItsNumber();
    void badInputIsDroppedAndServingGoesOn_data();
    void badInputIsDroppedAndServingGoesOn();
    void silentConnectionsCannotStarveTheServer();
    void lineWrittenBeforeCloseIsServed();
    void heldRequestsArriveInOrderOnRelease();
    void staleSocketOfKilledShellIsReplaced();
    void secondServerFailsWhileFirstLives();
    void runtimeFolderIsPrivate();
    void otherUserIsKeptOut();

    void clientIsAcceptedByLiveServer();
    void clientFailsWithoutServer();
    void clientFailsWhenNobodyAnswersOk();
    void numberCannotSmuggleASecondRequest();
    void lateAnswerThenRetryIsOneCall();
    void repeatedIdentityIsAnsweredAndCountedOnce();
    void answerSaysWhenNumbersAreSearchedNowhere();

private:
    QString socketPath() const { return m_folder->filePath("shell"); }

    std::unique_ptr<QTemporaryDir> m_folder;
};

void TestShellServer::init() {
    m_folder = std::make_unique<QTemporaryDir>();
    QVERIFY(m_folder->isValid());
}

void TestShellServer::cleanup() {
    m_folder.reset();
}

void TestShellServer::requestsReachTheSignals_data() {
    QTest::addColumn<QByteArray>("sent");
    QTest::addColumn<int>("activations");
    QTest::addColumn<QStringList>("numbers");
    QTest::addColumn<QByteArray>("reply");

    QTest::newRow("activate") << QByteArray("ACTIVATE\n") << 1 << QStringList()
                              << QByteArray("OK\n");
    QTest::newRow("activate with CR")
        << QByteArray("ACTIVATE\r\n") << 1 << QStringList() << QByteArray("OK\n");
    QTest::newRow("seven digits") << QByteArray("HANDOFF 2345678\n") << 0 << QStringList{"2345678"}
                                  << QByteArray("OK\n");
    // The number is used whole: nothing is cut to the old eight characters.
    QTest::newRow("long number whole") << QByteArray("HANDOFF 8123456789012\n") << 0
                                       << QStringList{"8123456789012"} << QByteArray("OK\n");
    QTest::newRow("undetermined digits")
        << QByteArray("HANDOFF 23_45_7\n") << 0 << QStringList{"23_45_7"} << QByteArray("OK\n");
    QTest::newRow("empty number") << QByteArray("HANDOFF\n") << 0 << QStringList{""}
                                  << QByteArray("OK\n");
    QTest::newRow("two lines, one write") << QByteArray("HANDOFF 111\nACTIVATE\n") << 1
                                          << QStringList{"111"} << QByteArray("OK\nOK\n");
    QTest::newRow("longest line allowed")
        << QByteArray("HANDOFF ") + QByteArray(HandoffProtocol::MaxLineLength - 9, '5') + '\n'
        << 0 << QStringList{QString(HandoffProtocol::MaxLineLength - 9, '5')} << QByteArray("OK\n");
}

void TestShellServer::requestsReachTheSignals() {
    QFETCH(QByteArray, sent);
    QFETCH(int, activations);
    QFETCH(QStringList, numbers);
    QFETCH(QByteArray, reply);

    ServedShell shell(socketPath());
    QVERIFY(shell.isListening);

    RawPeer peer(socketPath());
    QVERIFY(peer.isConnected());
    // Sent in two pieces, because a line may arrive in parts.
    peer.send(sent.left(3));
    QTest::qWait(20);
    peer.send(sent.mid(3));
    QByteArray received;
    QDeadlineTimer deadline(3000);
    while (received.size() < reply.size() && !deadline.hasExpired())
        received += peer.receive(50);
    QCOMPARE(received, reply);
    QTRY_COMPARE(shell.activated.count() + shell.handedOff.count(),
                 activations + int(numbers.size()));
    QCOMPARE(shell.activated.count(), activations);
    QStringList got;
    for (const auto& arguments : shell.handedOff)
        got << arguments.at(0).toString();
    QCOMPARE(got, numbers);
}

void TestShellServer::sourceLineTravelsWithItsNumber_data() {
    QTest::addColumn<QByteArray>("sent");
    QTest::addColumn<QStringList>("numbers");
    QTest::addColumn<QStringList>("sources");
    QTest::addColumn<QByteArray>("reply");

    QTest::newRow("mgetty's line")
        << QByteArray("HANDOFF 5551234\nSOURCE pts/3\n") << QStringList{"5551234"}
        << QStringList{"pts/3"} << QByteArray("OK\n");
    QTest::newRow("no source line") << QByteArray("HANDOFF 5551234\n") << QStringList{"5551234"}
                                    << QStringList{""} << QByteArray("OK\n");
    // A source names the number before it only: the next number has none of its own.
    QTest::newRow("two numbers, one source")
        << QByteArray("HANDOFF 111\nSOURCE pbx\nHANDOFF 222\n") << QStringList{"111", "222"}
        << QStringList{"pbx", ""} << QByteArray("OK\nOK\n");
}

void TestShellServer::sourceLineTravelsWithItsNumber() {
    QFETCH(QByteArray, sent);
    QFETCH(QStringList, numbers);
    QFETCH(QStringList, sources);
    QFETCH(QByteArray, reply);

    ServedShell shell(socketPath());
    QVERIFY(shell.isListening);
    RawPeer peer(socketPath());
    QVERIFY(peer.isConnected());
    peer.send(sent);
    QByteArray received;
    QDeadlineTimer deadline(5000);
    while (received.size() < reply.size() && !deadline.hasExpired())
        received += peer.receive(50);
    QCOMPARE(received, reply);
    QTRY_COMPARE(shell.handedOff.count(), int(numbers.size()));
    QStringList gotNumbers, gotSources;
    for (const auto& arguments : shell.handedOff) {
        gotNumbers << arguments.at(0).toString();
        gotSources << arguments.at(1).toString();
    }
    QCOMPARE(gotNumbers, numbers);
    QCOMPARE(gotSources, sources);
}

void TestShellServer::badInputIsDroppedAndServingGoesOn_data() {
    QTest::addColumn<QByteArray>("sent");
    QTest::newRow("unknown command") << QByteArray("HELLO\n");
    QTest::newRow("lower case") << QByteArray("activate\n");
    QTest::newRow("empty line") << QByteArray("\n");
    QTest::newRow("handoff glued") << QByteArray("HANDOFF123\n");
    QTest::newRow("control character in number") << QByteArray("HANDOFF 12\x01"
                                                               "3\n");
    QTest::newRow("escape sequence in number") << QByteArray("HANDOFF \x1b[2J\n");
    QTest::newRow("over-long line with end")
        << QByteArray("HANDOFF ") + QByteArray(HandoffProtocol::MaxLineLength, '1') + '\n';
    QTest::newRow("over-long line without end") << QByteArray(4096, 'x');
    QTest::newRow("binary") << QByteArray("\0\0\0\xff\xfe\n", 6);
}

void TestShellServer::badInputIsDroppedAndServingGoesOn() {
    QFETCH(QByteArray, sent);

    ServedShell shell(socketPath());
    QVERIFY(shell.isListening);

    RawPeer bad(socketPath());
    QVERIFY(bad.isConnected());
    bad.send(sent);
    const QByteArray reply = bad.receive(3000);
    QVERIFY(bad.closedByServer());
    QVERIFY(!reply.contains("OK"));
    QCOMPARE(shell.server.openConnectionCount(), 0);

    QVERIFY(runClient([path = socketPath()] { return ShellClient(path).sendActivate(3000); }));
    QTRY_COMPARE(shell.activated.count(), 1);
    QCOMPARE(shell.handedOff.count(), 0);
}

void TestShellServer::silentConnectionsCannotStarveTheServer() {
    ShellServer server;
    server.setIdleTimeout(500);
    server.setMaxConnections(8);
    QCOMPARE(server.listen(socketPath()), ShellServer::ListenResult::Listening);
    QSignalSpy handedOff(&server, &ShellServer::handoffReceived);

    // Connected from another thread: a connect waits while the listen queue is full, and
    // only this thread's event loop empties it.
    auto connecting = std::async(std::launch::async, [path = socketPath()] {
        std::vector<int> fds;
        for (int i = 0; i < 100; ++i)
            fds.push_back(connectUnixSocket(path));
        return fds;
    });
    while (connecting.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    std::vector<std::unique_ptr<RawPeer>> silent;
    for (int fd : connecting.get()) {
        silent.push_back(std::make_unique<RawPeer>(fd));
        QVERIFY(silent.back()->isConnected());
    }
    // A real request gets through while the silent ones hang on.
    QVERIFY(runClient([path = socketPath()] { return ShellClient(path).sendHandoff("2345678"); }));
    QTRY_COMPARE(handedOff.count(), 1);
    QVERIFY(server.openConnectionCount() <= 8);

    // Every silent one is closed by the server: pushed out by newer ones, or timed out.
    for (auto& peer : silent) {
        peer->receive(3000);
        QVERIFY(peer->closedByServer());
    }
    QTRY_COMPARE(server.openConnectionCount(), 0);
}

void TestShellServer::lineWrittenBeforeCloseIsServed() {
    ShellServer server;
    QCOMPARE(server.listen(socketPath()), ShellServer::ListenResult::Listening);
    QSignalSpy handedOff(&server, &ShellServer::handoffReceived);
    {
        RawPeer peer(socketPath());
        peer.send("HANDOFF 7654321\n");
    } // the starter does not wait for the answer
    QTRY_COMPARE(handedOff.count(), 1);
    QCOMPARE(handedOff.at(0).at(0).toString(), QStringLiteral("7654321"));
}

void TestShellServer::heldRequestsArriveInOrderOnRelease() {
    ShellServer server;
    QCOMPARE(server.listen(socketPath()), ShellServer::ListenResult::Listening);
    QStringList arrived;
    connect(&server, &ShellServer::activateRequested, this, [&] { arrived << "ACTIVATE"; });
    connect(&server, &ShellServer::handoffReceived, this, [&](const QString& n) { arrived << n; });

    server.setHoldRequests(true); // the shell is still starting
    const QString path = socketPath();
    QVERIFY(runClient([path] { return ShellClient(path).sendHandoff("111"); }));
    QVERIFY(runClient([path] { return ShellClient(path).sendActivate(); }));
    QVERIFY(runClient([path] { return ShellClient(path).sendHandoff("222"); }));
    QTest::qWait(50);
    QVERIFY(arrived.isEmpty());
    server.setHoldRequests(false);
    QTRY_COMPARE(arrived, (QStringList{"111", "ACTIVATE", "222"}));

    // A flood while held keeps only the newest requests.
    arrived.clear();
    server.setHoldRequests(true);
    RawPeer peer(socketPath());
    QByteArray flood;
    for (int i = 0; i < ShellServer::MaxHeldRequests + 6; ++i)
        flood += "HANDOFF " + QByteArray::number(i) + '\n';
    peer.send(flood);
    QByteArray replies;
    QDeadlineTimer deadline(3000);
    while (replies.count("OK\n") < ShellServer::MaxHeldRequests + 6 && !deadline.hasExpired())
        replies += peer.receive(50);
    QCOMPARE(replies.count("OK\n"), ShellServer::MaxHeldRequests + 6); // each one answered
    QVERIFY(arrived.isEmpty());
    server.setHoldRequests(false);
    QTRY_COMPARE(arrived.size(), ShellServer::MaxHeldRequests);
    QCOMPARE(arrived.first(), QStringLiteral("6"));
    QCOMPARE(arrived.last(), QString::number(ShellServer::MaxHeldRequests + 5));
}

void TestShellServer::staleSocketOfKilledShellIsReplaced() {
    int ready[2];
    QVERIFY(::pipe(ready) == 0);
    const pid_t child = ::fork();
    QVERIFY(child >= 0);
    if (child == 0) {
        const int fd = listenUnixSocket(socketPath());
        const char state = fd >= 0 ? '1' : '0';
        (void)!::write(ready[1], &state, 1);
        for (;;)
            ::pause();
    }
    ::close(ready[1]);
    char state = 0;
    QCOMPARE(::read(ready[0], &state, 1), ssize_t(1));
    ::close(ready[0]);
    QCOMPARE(state, '1');

    // While that process lives, it holds the path.
    {
        ShellServer early;
        QCOMPARE(early.listen(socketPath()), ShellServer::ListenResult::AnotherShellRuns);
    }
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    QVERIFY(QFileInfo::exists(socketPath())); // the dead process left its socket file

    ShellServer server;
    QCOMPARE(server.listen(socketPath()), ShellServer::ListenResult::Listening);
    QSignalSpy activated(&server, &ShellServer::activateRequested);
    QVERIFY(runClient([path = socketPath()] { return ShellClient(path).sendActivate(); }));
    QTRY_COMPARE(activated.count(), 1);
}

void TestShellServer::secondServerFailsWhileFirstLives() {
    ShellServer first;
    QCOMPARE(first.listen(socketPath()), ShellServer::ListenResult::Listening);
    QSignalSpy activated(&first, &ShellServer::activateRequested);
    {
        ShellServer second;
        QCOMPARE(second.listen(socketPath()), ShellServer::ListenResult::AnotherShellRuns);
        QVERIFY(!second.isListening());
    } // the second one's end must not take the first one's socket away
    QVERIFY(QFileInfo::exists(socketPath()));
    QVERIFY(runClient([path = socketPath()] { return ShellClient(path).sendActivate(); }));
    QTRY_COMPARE(activated.count(), 1);

    first.close();
    QVERIFY(!QFileInfo::exists(socketPath()));
    ShellServer third;
    QCOMPARE(third.listen(socketPath()), ShellServer::ListenResult::Listening);
}

void TestShellServer::runtimeFolderIsPrivate() {
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_folder->path()));
    ShellServer server;
    QCOMPARE(server.listen(), ShellServer::ListenResult::Listening);
    QCOMPARE(server.socketPath(), m_folder->filePath("quorvex/shell"));

    struct stat folder {};
    QVERIFY(::stat(QFile::encodeName(m_folder->filePath("quorvex")).constData(), &folder) == 0);
    QCOMPARE(folder.st_mode & 0777, mode_t(0700));
    struct stat socket {};
    QVERIFY(::stat(QFile::encodeName(server.socketPath()).constData(), &socket) == 0);
    QVERIFY(S_ISSOCK(socket.st_mode));
    QCOMPARE(socket.st_mode & 077, mode_t(0));

    // A folder that others can open is closed again before it is used.
    QVERIFY(::chmod(QFile::encodeName(m_folder->filePath("quorvex")).constData(), 0755) == 0);
    QCOMPARE(QString::fromStdString(ProgramPaths::shellSocketPath()), server.socketPath());
    QVERIFY(::stat(QFile::encodeName(m_folder->filePath("quorvex")).constData(), &folder) == 0);
    QCOMPARE(folder.st_mode & 0777, mode_t(0700));
    qunsetenv("XDG_RUNTIME_DIR");
}

void TestShellServer::otherUserIsKeptOut() {
    if (::geteuid() != 0)
        QSKIP("needs root to act as another user");
    const passwd* nobody = ::getpwnam("nobody");
    QVERIFY(nobody);
    const uid_t strangerUid = nobody->pw_uid;
    const gid_t strangerGid = nobody->pw_gid;

    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_folder->path()));
    ShellServer server;
    QCOMPARE(server.listen(), ShellServer::ListenResult::Listening);
    qunsetenv("XDG_RUNTIME_DIR");
    QSignalSpy activated(&server, &ShellServer::activateRequested);
    QSignalSpy refused(&server, &ShellServer::peerRefused);
    const QByteArray path = QFile::encodeName(server.socketPath());
    // The stranger must be able to walk to the runtime folder itself.
    QVERIFY(::chmod(QFile::encodeName(m_folder->path()).constData(), 0711) == 0);

    // Exit codes of the stranger: 10 cannot connect, 20 connected and was hung up on without
    // an answer, 30 got an answer.
    auto strangerTries = [&] {
        const pid_t child = ::fork();
        if (child == 0) {
            if (::setgid(strangerGid) != 0 || ::setuid(strangerUid) != 0)
                ::_exit(1);
            const int fd = connectUnixSocket(QString::fromLocal8Bit(path));
            if (fd < 0)
                ::_exit(errno == EACCES ? 10 : 2);
            (void)!::write(fd, "ACTIVATE\n", 9);
            char buffer[8];
            pollfd entry{fd, POLLIN, 0};
            ::poll(&entry, 1, 5000);
            ::_exit(::read(fd, buffer, sizeof buffer) > 0 ? 30 : 20);
        }
        return waitForChild(child);
    };

    // The private folder stops the stranger before the socket.
    QCOMPARE(strangerTries(), 10);

    // Opened up, the folder and the socket let the stranger reach the server, whose check of
    // the peer's credentials turns it away.
    QVERIFY(::chmod(QFile::encodeName(m_folder->filePath("quorvex")).constData(), 0755) == 0);
    QVERIFY(::chmod(path.constData(), 0777) == 0);
    QCOMPARE(strangerTries(), 20);
    QTRY_COMPARE(refused.count(), 1);
    QCOMPARE(refused.at(0).at(0).toUInt(), uint(strangerUid));
    QCOMPARE(activated.count(), 0);

    // The owner is still served.
    QVERIFY(runClient([p = server.socketPath()] { return ShellClient(p).sendActivate(); }));
    QTRY_COMPARE(activated.count(), 1);
}

void TestShellServer::clientIsAcceptedByLiveServer() {
    ServedShell shell(socketPath());
    QVERIFY(shell.isListening);

    const QString path = socketPath();
    QVERIFY(runClient([path] { return ShellClient(path).sendActivate(); }));
    QVERIFY(runClient([path] { return ShellClient(path).sendHandoff("2345678"); }));
    QTRY_COMPARE(shell.handedOff.count(), 1);
    QCOMPARE(shell.activated.count(), 1);
    QCOMPARE(shell.handedOff.at(0).at(0).toString(), QStringLiteral("2345678"));
}

void TestShellServer::clientFailsWithoutServer() {
    QVERIFY(!ShellClient(socketPath()).sendActivate(1000));
    // A socket file nobody listens on, as a killed shell leaves it.
    const int fd = listenUnixSocket(socketPath());
    QVERIFY(fd >= 0);
    ::close(fd);
    QVERIFY(QFileInfo::exists(socketPath()));
    QElapsedTimer clock;
    clock.start();
    QVERIFY(!ShellClient(socketPath()).sendHandoff("2345678", 3000));
    QVERIFY(clock.elapsed() < 2000); // refused at once, not timed out
}

void TestShellServer::clientFailsWhenNobodyAnswersOk() {
    // Listening, but never accepting or answering: a hung process at the path.
    const int fd = listenUnixSocket(socketPath());
    QVERIFY(fd >= 0);
    QElapsedTimer clock;
    clock.start();
    QVERIFY(!ShellClient(socketPath()).sendActivate(300));
    QVERIFY(clock.elapsed() < 2000);
    ::close(fd);
}

void TestShellServer::numberCannotSmuggleASecondRequest() {
    ServedShell shell(socketPath());
    QVERIFY(shell.isListening);

    const QString path = socketPath();
    // A line break inside the number is dropped, as the starter drops it: one request, no
    // ACTIVATE.
    QVERIFY(runClient([path] { return ShellClient(path).sendHandoff("123\nACTIVATE"); }));
    QTRY_COMPARE(shell.handedOff.count(), 1);
    QCOMPARE(shell.handedOff.at(0).at(0).toString(), QStringLiteral("123ACTIVATE"));
    // A number too long for one line is not sent at all.
    QVERIFY(!runClient([path] { return ShellClient(path).sendHandoff(QString(300, '1')); }));
    QTest::qWait(100);
    QCOMPARE(shell.activated.count(), 0);
    QCOMPARE(shell.handedOff.count(), 1);
}

void TestShellServer::lateAnswerThenRetryIsOneCall() {
    ServedShell shell(socketPath());
    QVERIFY(shell.isListening);
    // The shell is busy for longer than the client waits (a long step on its thread): the line
    // goes out, the answer comes too late, and the client says so. Sent again through the same
    // client, the hand-off is the same call: answered, and counted once.
    ShellClient client(socketPath());
    auto first =
        std::async(std::launch::async, [&client] { return client.sendHandoff("2345678", 1000); });
    QVERIFY(first.wait_for(std::chrono::seconds(10)) == std::future_status::ready);
    QVERIFY(!first.get());
    QVERIFY(runClient([&client] { return client.sendHandoff("2345678", 10000); }));
    QTRY_COMPARE(shell.handedOff.count(), 1);
    QTest::qWait(100);
    QCOMPARE(shell.handedOff.count(), 1);
    QCOMPARE(shell.handedOff.at(0).at(0).toString(), QStringLiteral("2345678"));

    // The next call of the same number through that client is a new call.
    QVERIFY(runClient([&client] { return client.sendHandoff("2345678", 10000); }));
    QTRY_COMPARE(shell.handedOff.count(), 2);
}

void TestShellServer::repeatedIdentityIsAnsweredAndCountedOnce() {
    ServedShell shell(socketPath());
    QVERIFY(shell.isListening);
    for (const QByteArray& sent :
         {QByteArray("HANDOFF 111\nCALL a1\n"), QByteArray("HANDOFF 111\nSOURCE pbx\nCALL a1\n"),
          QByteArray("HANDOFF 111\nCALL a1\nSOURCE pbx\n"), QByteArray("HANDOFF 111\nCALL b2\n"),
          QByteArray("HANDOFF 111\n"), QByteArray("HANDOFF 111\n")}) {
        RawPeer peer(socketPath());
        peer.send(sent);
        QCOMPARE(peer.receive(3000).left(3), QByteArray("OK\n"));
    }
    // a1 once, b2 once, and each hand-off without an identity.
    QTRY_COMPARE(shell.handedOff.count(), 4);
    QTest::qWait(100);
    QCOMPARE(shell.handedOff.count(), 4);
    QCOMPARE(shell.handedOff.at(0).at(1).toString(), QString());
}

void TestShellServer::answerSaysWhenNumbersAreSearchedNowhere() {
    ServedShell shell(socketPath());
    QVERIFY(shell.isListening);
    bool searches = false;
    shell.server.setSearchesNumbers([&searches] { return searches; });
    const auto answerTo = [this](const QByteArray& sent) {
        RawPeer peer(socketPath());
        peer.send(sent);
        QByteArray answer;
        QDeadlineTimer deadline(3000);
        while (!answer.contains('\n') && !deadline.hasExpired())
            answer += peer.receive(50);
        return answer;
    };
    QCOMPARE(answerTo("HANDOFF 111\n"), QByteArray("OK NOSEARCH\n"));
    QCOMPARE(answerTo("ACTIVATE\n"), QByteArray("OK\n"));
    searches = true;
    QCOMPARE(answerTo("HANDOFF 111\n"), QByteArray("OK\n"));
    // A shell still starting has not read its settings: it does not know yet.
    searches = false;
    shell.server.setHoldRequests(true);
    QCOMPARE(answerTo("HANDOFF 111\n"), QByteArray("OK\n"));
    shell.server.setHoldRequests(false);

    ShellClient client(socketPath());
    QVERIFY(runClient([&client] { return client.sendHandoff("2345678"); }));
    QVERIFY(!client.shellSearchesNumbers());
}

QTEST_GUILESS_MAIN(TestShellServer)
#include "test_shell_server.moc"
