// The dial request against a stand-in dialer that listens where Dialvane would: one that
// answers with a line, one that just closes, one that never answers, and none at all.
#include "DialerClient.h"
#include "StandInDialer.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <memory>

namespace {

using Outcome = DialerClient::Outcome;

} // namespace

// Sends dial requests through DialerClient over a local socket and checks what the dialer
// receives, how the request ends and which message the operator would see. init() makes a new
// temporary folder for each test and data row, and dialerPath() names the socket in it; a
// StandInDialer listens there when a test creates one. dial() starts a request and returns at
// once, and the outcome and the answer text arrive later in finished(), so the tests spy on that
// signal and let the event loop run. The message tests call static functions and need no socket.
class TestDialerClient : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void dialerReceivesThePhoneExactly_data();
    void dialerReceivesThePhoneExactly();
    void dialerClosingCountsAsAnswer();
    void noDialerIsReportedAsNotFound();
    void silentDialerTimesOutWithoutFreezing();
    void oneRequestAtATime();
    void defaultSocketIsInTheRuntimeFolder();
    void messagesForTheOperator();
    void messagesForTheDialersAnswers_data();
    void messagesForTheDialersAnswers();

private:
    QString dialerPath() const { return m_folder->filePath("Dialvane"); }

    // Held by pointer so that a new folder can replace the old one between tests; a socket file
    // left by one test cannot be found by the next.
    std::unique_ptr<QTemporaryDir> m_folder;
};

void TestDialerClient::init() {
    m_folder = std::make_unique<QTemporaryDir>();
    QVERIFY(m_folder->isValid());
}

// Destroying the QTemporaryDir removes the folder with whatever socket files are still in it.
void TestDialerClient::cleanup() {
    m_folder.reset();
}

// The line sent is "/Dial ", the phone and a line feed. Blanks are not trimmed: a phone starting
// with a blank gives two blanks in a row. An empty phone is still sent, as a line with nothing
// behind the command.
void TestDialerClient::dialerReceivesThePhoneExactly_data() {
    QTest::addColumn<QString>("phone");
    QTest::addColumn<QByteArray>("line");
    QTest::newRow("seven digits") << "2345678" << QByteArray("/Dial 2345678\n");
    QTest::newRow("blanks kept as stored") << " 23 45 6" << QByteArray("/Dial  23 45 6\n");
    QTest::newRow("empty phone") << "" << QByteArray("/Dial \n");
    // A line break in a stored phone must not become a second command for the dialer.
    QTest::newRow("line break inside") << "234\n/Dial 911" << QByteArray("/Dial 234 /Dial 911\n");
}

void TestDialerClient::dialerReceivesThePhoneExactly() {
    QFETCH(QString, phone);
    QFETCH(QByteArray, line);

    // The answer ends in a carriage return and a line feed to show that the client strips both
    // before it passes the text on.
    StandInDialer dialer(dialerPath(), StandInDialer::Manner::AnswerLine, "dialling 2345678\r\n");
    QVERIFY(dialer.isListening());
    DialerClient client(DialerClient::DefaultTimeoutMs, dialerPath());
    QSignalSpy finished(&client, &DialerClient::finished);

    // The return value says just that the request was accepted. The result can arrive only while
    // the event loop runs, which wait() does.
    QVERIFY(client.dial(phone));
    QVERIFY(finished.wait(5000));
    QCOMPARE(finished.at(0).at(0).value<Outcome>(), Outcome::Answered);
    QCOMPARE(finished.at(0).at(1).toString(), QStringLiteral("dialling 2345678"));
    // Comparing the whole list also proves that exactly one line arrived. A phone with a line
    // break that was sent unchanged would give two.
    QCOMPARE(dialer.received(), QList<QByteArray>{line});
    QVERIFY(!client.isBusy());
}

// A dialer that closes without a word counts as having answered, with an empty text. The clock
// shows that the closing itself ended the request and not the time-out.
void TestDialerClient::dialerClosingCountsAsAnswer() {
    StandInDialer dialer(dialerPath(), StandInDialer::Manner::Close);
    QVERIFY(dialer.isListening());
    DialerClient client(DialerClient::DefaultTimeoutMs, dialerPath());
    QSignalSpy finished(&client, &DialerClient::finished);

    QElapsedTimer clock;
    clock.start();
    QVERIFY(client.dial("2345678"));
    QVERIFY(finished.wait(5000));
    QVERIFY(clock.elapsed() < DialerClient::DefaultTimeoutMs);
    QCOMPARE(finished.at(0).at(0).value<Outcome>(), Outcome::Answered);
    QCOMPARE(finished.at(0).at(1).toString(), QString());
    QCOMPARE(dialer.received(), QList<QByteArray>{"/Dial 2345678\n"});
}

// Two situations end as NotFound with the same client: no socket file at all, and a file with
// nobody listening. The second request also shows that a client can be used again after a failed
// one.
void TestDialerClient::noDialerIsReportedAsNotFound() {
    DialerClient client(DialerClient::DefaultTimeoutMs, dialerPath());
    QSignalSpy finished(&client, &DialerClient::finished);

    QVERIFY(client.dial("2345678"));
    QCOMPARE(finished.count(), 0); // never from inside dial()
    QVERIFY(finished.wait(2000));
    QCOMPARE(finished.at(0).at(0).value<Outcome>(), Outcome::NotFound);

    // A socket file that a dead dialer left behind is no dialer either.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    // The structure starts as zeros and the copy stops one byte short of the field, so the path
    // keeps its closing zero even if it fills the space.
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    ::strncpy(address.sun_path, QFile::encodeName(dialerPath()).constData(),
              sizeof address.sun_path - 1);
    // bind() creates the socket file, and closing the descriptor does not remove it. As listen()
    // is not called, a connection to the path is refused.
    QVERIFY(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0);
    ::close(fd);
    // Makes sure the second case differs from the first: the file is there, so NotFound has to
    // come from the refused connection and not from a missing path.
    QVERIFY(QFileInfo::exists(dialerPath()));
    QVERIFY(client.dial("2345678"));
    QVERIFY(finished.wait(2000));
    QCOMPARE(finished.at(1).at(0).value<Outcome>(), Outcome::NotFound);
}

// Uses a time-out of 300 ms. A ticker of 20 ms could fire about 15 times in that span; five are
// demanded, which leaves room for a slow machine but would fail if dial() blocked the thread.
void TestDialerClient::silentDialerTimesOutWithoutFreezing() {
    StandInDialer dialer(dialerPath(), StandInDialer::Manner::NeverAnswer);
    QVERIFY(dialer.isListening());
    DialerClient client(300, dialerPath());
    QSignalSpy finished(&client, &DialerClient::finished);

    // The window's timers keep running while the request waits.
    int ticks = 0;
    QTimer ticker;
    connect(&ticker, &QTimer::timeout, this, [&ticks] { ++ticks; });
    ticker.start(20);

    QElapsedTimer clock;
    clock.start();
    QVERIFY(client.dial("2345678"));
    // Busy from the moment dial() returns, before the event loop has run.
    QVERIFY(client.isBusy());
    QVERIFY(finished.wait(5000));
    QVERIFY(clock.elapsed() >= 250); // it waited for the time-out (a coarse timer may be early)
    QCOMPARE(finished.at(0).at(0).value<Outcome>(), Outcome::TimedOut);
    // The line did reach the dialer, so the time-out is about the missing answer and not about a
    // failed connection.
    QCOMPARE(dialer.received(), QList<QByteArray>{"/Dial 2345678\n"});
    QVERIFY2(ticks >= 5, qPrintable(QString::number(ticks)));
    QVERIFY(!client.isBusy());
}

// While one request waits, dial() returns false and drops the second phone without queueing it:
// 2222222 does not appear in the received list.
void TestDialerClient::oneRequestAtATime() {
    StandInDialer dialer(dialerPath(), StandInDialer::Manner::NeverAnswer);
    DialerClient client(300, dialerPath());
    QSignalSpy finished(&client, &DialerClient::finished);

    QVERIFY(client.dial("1111111"));
    QVERIFY(!client.dial("2222222"));
    // The next request may start from the slot that hears of the last one.
    bool startedAgain = false;
    // The client has to be free again before it emits finished(), or this dial() would be refused.
    // The flag stops the second finished() from starting a third request.
    connect(&client, &DialerClient::finished, this, [&] {
        if (!startedAgain)
            startedAgain = client.dial("3333333");
    });
    // Two requests in a row each wait 300 ms, so about 600 ms pass before the second signal; 5000
    // is merely the upper bound.
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 2, 5000);
    QVERIFY(startedAgain);
    QCOMPARE(dialer.received(), (QList<QByteArray>{"/Dial 1111111\n", "/Dial 3333333\n"}));
}

void TestDialerClient::defaultSocketIsInTheRuntimeFolder() {
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_folder->path()));
    QVERIFY(QDir(m_folder->path()).mkpath("quorvex"));
    // Rights for the owner alone are set explicitly, because those of a folder just made depend on
    // the process's umask.
    QFile::setPermissions(m_folder->filePath("quorvex"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    StandInDialer dialer(m_folder->filePath("quorvex/Dialvane"), StandInDialer::Manner::AnswerLine);
    QVERIFY(dialer.isListening());
    DialerClient client;
    // The variable is gone before dial() is called, so the request can succeed only if the client
    // worked out its socket path on construction. Removing it here also keeps it from the later
    // tests.
    qunsetenv("XDG_RUNTIME_DIR");
    QSignalSpy finished(&client, &DialerClient::finished);
    QVERIFY(client.dial("2345678"));
    QVERIFY(finished.wait(5000));
    QCOMPARE(finished.at(0).at(0).value<Outcome>(), Outcome::Answered);
}

// An answered request has no message here, because its text depends on the answer and comes from
// messageForAnswer(). The time-out message is checked by two fragments, which leaves the rest of
// its wording free.
void TestDialerClient::messagesForTheOperator() {
    QCOMPARE(DialerClient::messageFor(Outcome::NotFound),
             QStringLiteral("Dialvane не найден, невозможно набрать номер"));
    QVERIFY(DialerClient::messageFor(Outcome::Answered).isEmpty());
    const QString timedOut = DialerClient::messageFor(Outcome::TimedOut);
    QVERIFY(timedOut.contains(QStringLiteral("Dialvane")));
    QVERIFY(timedOut.contains(QStringLiteral("не отвечает")));
}

// The beginning of the answer picks the message, and for several kinds the rest is quoted in it.
// An OK, an unknown line or an empty answer gives no text. The warning flag is true in three rows:
// the dialer busy, the line busy and no answer.
void TestDialerClient::messagesForTheDialersAnswers_data() {
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("text"); // empty: nothing shown
    QTest::addColumn<bool>("warning");
    const QString notDialled = QStringLiteral("Номер «555 12 34» не набран: ");
    QTest::newRow("dialled") << "OK" << QString() << false;
    QTest::newRow("dialled, with a line end") << "OK\r" << QString() << false;
    QTest::newRow("another dialer's line") << "dialling 5551234" << QString() << false;
    QTest::newRow("closed without a line") << "" << QString() << false;
    QTest::newRow("dialer busy")
        << "BUSY"
        << "Dialvane занят: сейчас набирается другой номер. Наберите номер «555 12 34» ещё раз, "
           "когда набор закончится."
        << true;
    // The dialer's own reason is replaced by the list of characters that may be dialled, unlike
    // the port and command rows below, which pass the reason on.
    QTest::newRow("refused") << "REFUSED not a phone number: '$'"
                             << notDialled + "это не телефонный номер. Набрать можно только "
                                             "цифры, пробелы и знаки + * # ,"
                             << false;
    // BUSY behind MODEM is about the called line, while BUSY alone means that the dialer is
    // occupied with another number, so the leading word has to be looked at first.
    QTest::newRow("line busy") << "MODEM BUSY"
                               << "Номер «555 12 34» занят." << true;
    QTest::newRow("no answer") << "MODEM NO ANSWER"
                               << "Номер «555 12 34» не отвечает." << true;
    QTest::newRow("no dial tone")
        << "MODEM NO DIALTONE"
        << notDialled + "в линии нет гудка. Проверьте, подключён ли модем к телефонной линии."
        << false;
    QTest::newRow("no carrier") << "MODEM NO CARRIER"
                                << notDialled +
                                       "соединение не установлено (модем ответил NO CARRIER)."
                                << false;
    QTest::newRow("modem error") << "MODEM ERROR"
                                 << notDialled + "модем отверг команду набора (ERROR)." << false;
    QTest::newRow("modem silent") << "MODEM SILENT"
                                  << notDialled + "модем не ответил. Проверьте, включён ли модем."
                                  << false;
    // A modem word without a message of its own is shown as it came, in quotes, so the operator
    // still learns what the modem said.
    QTest::newRow("modem, unknown word")
        << "MODEM VOICE" << notDialled + "модем ответил «VOICE»." << false;
    QTest::newRow("port") << "PORT /dev/ttyS0 is in use by process 812"
                          << notDialled +
                                 "порт модема недоступен (/dev/ttyS0 is in use by process 812)."
                          << false;
    QTest::newRow("command")
        << "COMMAND linphonecsh ended with exit status 1"
        << notDialled +
               "программа набора сообщила об ошибке (linphonecsh ended with exit status 1)."
        << false;
    QTest::newRow("request not understood")
        << "ERROR unknown request"
        << "Dialvane не принял запрос на набор номера «555 12 34» (unknown request)." << false;
}

void TestDialerClient::messagesForTheDialersAnswers() {
    QFETCH(QString, answer);
    QFETCH(QString, text);
    QFETCH(bool, warning);
    const DialerClient::AnswerMessage message =
        DialerClient::messageForAnswer(answer, QStringLiteral("555 12 34"));
    QCOMPARE(message.text, text);
    QCOMPARE(message.warning, warning);
}

// No window is opened here, so a QCoreApplication without a display is enough; it still provides
// the event loop that sockets and timers need.
QTEST_GUILESS_MAIN(TestDialerClient)
#include "test_dialer_client.moc"
