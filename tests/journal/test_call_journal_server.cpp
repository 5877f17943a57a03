// The room's server journal: calls are written to calls.db first and reach a real PostgreSQL
// server (a throwaway cluster this test starts, stops and starts again) in order, each once,
// with the desk's name; a server that refuses them is told once and the local journal goes on.
#include "CallJournal.h"
#include "CallJournalServer.h"
#include "PgCluster.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QProcess>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <array>
#include <functional>
#include <memory>

namespace {

// Waits (polling, never a fixed sleep) until the condition holds; false after three minutes.
bool waitUntil(const std::function<bool()>& condition) {
    // The condition is tested before the deadline, so one that comes true during the last pause
    // still counts as met.
    const QDeadlineTimer deadline(180000);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        // qWait keeps the event loop running, so signals and process output arrive between two
        // checks; a plain sleep would hold them back.
        QTest::qWait(50);
    }
    return true;
}

// The rows of a statement on a database through a connection of its own, fields joined by "|";
// "<failed: ...>" when it cannot run.
QStringList rowsOf(const QString& driver, const QString& database, const QString& host,
                   const QString& statement) {
    // The name comes from the statement alone, so running the same statement again reuses it. That
    // works because the connection is removed before the function returns.
    const QString name = QStringLiteral("journal-test-%1").arg(qHash(statement));
    QStringList rows;
    {
        // The inner block ends the life of the database handle and the query before removeDatabase
        // runs; Qt requires that no handle or query still uses a connection being removed.
        QSqlDatabase db = QSqlDatabase::addDatabase(driver, name);
        db.setDatabaseName(database);
        // SQLite calls pass an empty host. For PostgreSQL the host is the socket folder, which the
        // client library recognises by its leading slash.
        if (!host.isEmpty()) {
            db.setHostName(host);
            db.setUserName(QStringLiteral("postgres"));
        }
        QSqlQuery query(db);
        if (!db.open() || !query.exec(statement)) {
            // If opening failed the error belongs to the connection, otherwise to the query, so
            // the text is taken from whichever step went wrong.
            rows << QStringLiteral("<failed: %1>")
                        .arg(db.isOpen() ? query.lastError().text() : db.lastError().text());
        } else {
            // A statement that yields no rows, such as create, grant or insert, leaves the list
            // empty. Callers therefore compare with an empty QStringList to check that it ran,
            // since a failure would give one row of text.
            while (query.next()) {
                QStringList fields;
                for (int i = 0; i < query.record().count(); ++i)
                    fields << query.value(i).toString();
                rows << fields.join(QLatin1Char('|'));
            }
        }
    }
    QSqlDatabase::removeDatabase(name);
    return rows;
}

// The call already carries one finished search, so it takes two rows in server_outbox, one for the
// call and one for the search. The counts expected in the tests below rest on this.
CallRecord callOf(const QString& number) {
    CallRecord call;
    call.receivedAt = QDateTime::currentDateTimeUtc();
    call.number = number;
    call.searches = {{QStringLiteral("Private"), DirectorySearchRecord::State::Found, 1,
                      QStringLiteral("ПЕТРОВ")}};
    return call;
}

} // namespace

class CallJournalServerTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void threeDesksThroughAStoppedServerGetEveryCallOnce();
    void aCallSentAgainIsStillOneCall();
    void aSenderNeverTouchesAJournalBeingMade();
    void aDeskWithTheAdministratorsGrantsWritesTheJournal();
    void theRoomsCallsComeBackWithTheirDesks();
    void aServerThatRefusesIsToldOnceAndNothingIsLost_data();
    void aServerThatRefusesIsToldOnceAndNothingIsLost();

private:
    bool cluster(const QString& action) { return runPgCluster({action, m_socketFolder}); }
    QString uri(const QString& user = QStringLiteral("postgres")) const {
        return QStringLiteral("postgresql://%1@/%2?host=%3").arg(user, m_database, m_socketFolder);
    }
    // Connects as postgres whatever role the journal under test uses, so checks do not depend on
    // that role's rights.
    QStringList server(const QString& statement) const {
        return rowsOf(QStringLiteral("QPSQL"), m_database, m_socketFolder, statement);
    }
    // Gives the first row only. A failed statement comes back as its "<failed: ...>" text, so
    // polling for a count simply goes on while the table does not exist yet.
    QString serverValue(const QString& statement) const {
        const QStringList rows = server(statement);
        return rows.isEmpty() ? QString() : rows.front();
    }
    static QString local(const QString& path, const QString& statement) {
        const QStringList rows = rowsOf(QStringLiteral("QSQLITE"), path, {}, statement);
        return rows.isEmpty() ? QString() : rows.front();
    }

    QTemporaryDir m_folder;
    QString m_socketFolder;
    // The database that server() and uri() use at the moment; init() changes it before each test.
    QString m_database;
    int m_databases = 0;
};

void CallJournalServerTest::initTestCase() {
    QVERIFY(m_folder.isValid());
    // A cluster of this test's own: it is stopped and started again in the middle.
    m_socketFolder =
        QStringLiteral("/tmp/quorvex-pg-journal-%1").arg(QCoreApplication::applicationPid());
    // From here cluster() and rowsOf() share m_socketFolder, so it has to be set before the first
    // action. The process id in it keeps parallel runs apart.
    QVERIFY(cluster(QStringLiteral("start")));
    m_database = QStringLiteral("postgres");
    // Roles belong to the whole cluster, not to one database, so they are created once here and
    // serve the databases made later by init().
    QCOMPARE(server(QStringLiteral("create role journal_nobody login")), QStringList());
    QCOMPARE(server(QStringLiteral("create role journal_desk login")), QStringList());
}

void CallJournalServerTest::cleanupTestCase() {
    // The folder name is still empty if initTestCase() gave up before choosing it, and then there
    // is no cluster to stop.
    if (!m_socketFolder.isEmpty())
        cluster(QStringLiteral("stop"));
}

// Runs before each test function and each data row, so all of them start with an empty database of
// their own: room_1, room_2 and so on.
void CallJournalServerTest::init() {
    // server() connects to m_database, so it must point at an existing database while the new one
    // is created. The member moves to the new name only once that has succeeded.
    m_database = QStringLiteral("postgres");
    const QString name = QStringLiteral("room_%1").arg(++m_databases);
    QCOMPARE(server(QStringLiteral("create database ") + name), QStringList());
    m_database = name;
}

// Three separate processes write to one server database, each through its own calls.db. The test
// steers them by the words they print and a line on their input, so the server goes down between
// the two halves of their calls.
void CallJournalServerTest::threeDesksThroughAStoppedServerGetEveryCallOnce() {
    constexpr int Calls = 40;
    std::array<std::unique_ptr<QProcess>, 3> desks;
    QStringList paths;
    for (std::size_t i = 0; i < desks.size(); ++i) {
        paths << m_folder.filePath(QStringLiteral("desk-%1/calls.db").arg(i + 1));
        desks[i] = std::make_unique<QProcess>();
        // Errors of the desks go straight to the test's output, which leaves standard output to
        // the words that allPrinted reads.
        desks[i]->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        desks[i]->start(
            QStringLiteral(QUORVEX_JOURNAL_DESK),
            {paths.last(), uri(), QStringLiteral("desk-%1").arg(i + 1), QString::number(Calls)});
        QVERIFY(desks[i]->waitForStarted());
    }
    // Waits until all desks have a whole line ready before reading any, so readLine cannot return
    // part of a word. One line is taken from each desk, and a different word makes the result
    // false.
    const auto allPrinted = [&](const QByteArray& word) {
        return waitUntil([&] {
                   for (auto& desk : desks)
                       if (!desk->canReadLine())
                           return false;
                   return true;
               }) &&
               std::all_of(desks.begin(), desks.end(),
                           [&](auto& desk) { return desk->readLine().trimmed() == word; });
    };
    // The first halves reach the server, which the first desk there has given its tables.
    QVERIFY(allPrinted("half"));
    // The printed word is not taken as proof of arrival; the server is asked as well. With three
    // desks and 40 calls the expected count is 3 * 40 / 2 = 60.
    QVERIFY(waitUntil([&] {
        return serverValue(QStringLiteral("select count(*) from quorvex_calls")) ==
               QString::number(desks.size() * Calls / 2);
    }));

    // The server goes down only after the first 60 calls are in, so the calls recorded next have
    // to wait in the outboxes.
    QVERIFY(cluster(QStringLiteral("halt")));
    for (auto& desk : desks)
        desk->write("go on\n");
    // The desks must get through their second halves while the server is down, so recording may
    // not depend on it.
    QVERIFY(allPrinted("recorded"));
    // Every call is in each desk's own journal; the second halves wait there.
    for (const QString& path : paths) {
        QCOMPARE(local(path, QStringLiteral("select count(*) from calls")), QString::number(Calls));
        // A failed query would give text that toInt turns into 0, so a missing outbox table fails
        // this check too.
        QVERIFY(local(path, QStringLiteral("select count(*) from server_outbox")).toInt() > 0);
    }
    QVERIFY(cluster(QStringLiteral("resume")));
    for (auto& desk : desks) {
        // The limit is given because Qt's default of 30 seconds may be too short for a desk that
        // still has to deliver its waiting calls.
        QVERIFY(desk->waitForFinished(200000));
        QCOMPARE(desk->exitCode(), 0);
    }

    // The two counts together rule out both kinds of error: a lost call would lower them, and a
    // call stored twice would raise count(*) above the distinct numbers.
    QCOMPARE(server(QStringLiteral("select desk, count(*), count(distinct number) from "
                                   "quorvex_calls group by desk order by desk")),
             (QStringList{"desk-1|40|40", "desk-2|40|40", "desk-3|40|40"}));
    // Each outcome once, in its last state: the Private search found as many rows as the number.
    QCOMPARE(serverValue(QStringLiteral(
                 "select count(*) from quorvex_calls c join quorvex_call_searches s using "
                 "(call_uid) where s.state = 1 and (s.directory = 'Plants' or s.rows::text = "
                 "c.number)")),
             QString::number(desks.size() * Calls * 2));
    // The total without conditions is the same 3 * 40 * 2 = 240, so no further row exists that the
    // conditions above would have hidden.
    QCOMPARE(serverValue(QStringLiteral("select count(*) from quorvex_call_searches")),
             QString::number(desks.size() * Calls * 2));
    // The identities are the desks' own: each local call maps to its server row.
    QCOMPARE(local(paths[0], QStringLiteral("select count(distinct call_uid) from call_identity")),
             QString::number(Calls));
}

void CallJournalServerTest::aCallSentAgainIsStillOneCall() {
    const QString path = m_folder.filePath(QStringLiteral("again/calls.db"));
    {
        // This journal lives only in the inner block, so it is gone before the test writes to the
        // same file by hand.
        CallJournal journal(path);
        journal.setServer(uri(), QStringLiteral("desk-again"));
        journal.recordCall(callOf(QStringLiteral("1111111")));
        journal.recordCall(callOf(QStringLiteral("2222222")));
        QVERIFY(waitUntil([&] {
            return serverValue(QStringLiteral("select count(*) from quorvex_calls")) == "2";
        }));
        // Arrival on the server is not enough: the outbox must be empty too, or leftover rows
        // would mix with those inserted below.
        QVERIFY(waitUntil([&] {
            return local(path, QStringLiteral("select count(*) from server_outbox")) == "0";
        }));
    }
    // As if the server's reply had been lost: the rows wait again under the same identities.
    const QStringList sent = server(QStringLiteral(
        "select call_uid, (extract(epoch from received_at) * 1000)::bigint, number from "
        "quorvex_calls"));
    // Also catches a failed query, which would give a single row.
    QCOMPARE(sent.size(), 2);
    QString insert;
    for (const QString& row : sent) {
        const QStringList fields = row.split(QLatin1Char('|'));
        // The outbox holds both kinds of row in one table: the call has a number and no directory,
        // the search a directory and no number. Two calls make four rows, each call ahead of its
        // search.
        insert += QStringLiteral("insert into server_outbox (call_uid, desk, received_at, number, "
                                 "source) values ('%1', 'desk-again', %2, '%3', 'hand-off');"
                                 "insert into server_outbox (call_uid, desk, directory, state, "
                                 "rows, first_found) values ('%1', 'desk-again', 'Private', 1, "
                                 "1, 'ПЕТРОВ');")
                      .arg(fields[0], fields[1], fields[2]);
    }
    // Qt's SQLite driver runs one statement per exec, so the text is cut at the semicolons; none
    // of the values contains one.
    for (const QString& statement : insert.split(QLatin1Char(';'), Qt::SkipEmptyParts))
        QCOMPARE(rowsOf(QStringLiteral("QSQLITE"), path, {}, statement), QStringList());

    CallJournal journal(path);
    journal.setServer(uri(), QStringLiteral("desk-again"));
    journal.recordCall(callOf(QStringLiteral("3333333")));
    // An empty outbox shows that the repeated rows were accepted and did not block the new call.
    QVERIFY(waitUntil(
        [&] { return local(path, QStringLiteral("select count(*) from server_outbox")) == "0"; }));
    // If the repeats had been stored as new calls, 1111111 and 2222222 would each appear twice,
    // giving five rows instead of three.
    QCOMPARE(server(QStringLiteral("select number from quorvex_calls order by number")),
             (QStringList{"1111111", "2222222", "3333333"}));
    QCOMPARE(serverValue(QStringLiteral("select count(*) from quorvex_call_searches")), "3");
}

void CallJournalServerTest::aSenderNeverTouchesAJournalBeingMade() {
    // The journal makes its file empty first, then its tables: a sender that looks in
    // between (at the start of a run, for what waits from an earlier one) must not give the
    // file tables of its own, or the journal would take it for another program's.
    const QString path = m_folder.filePath(QStringLiteral("being-made/calls.db"));
    QVERIFY(QDir().mkpath(QFileInfo(path).path()));
    {
        QFile made(path);
        // Opening for writing creates the file with no bytes, and the end of the block closes it.
        QVERIFY(made.open(QIODevice::WriteOnly));
    }
    QString error;
    const std::optional<ConnectionSetting> setting = parseConnectionSetting(uri(), &error);
    QVERIFY2(setting, qPrintable(error));
    {
        // The sender is used without a CallJournal, so nothing else could create tables. It is
        // destroyed at the end of the block, before the size is read.
        CallJournalServer sender(path, *setting);
        sender.wake();
    }
    // SQLite writes at least one page when a table is created, so a size of 0 proves that none was
    // made.
    QCOMPARE(QFileInfo(path).size(), 0);

    // The journal must still accept the empty file as its own and deliver from it.
    CallJournal journal(path);
    journal.setServer(uri(), QStringLiteral("desk-made"));
    journal.recordCall(callOf(QStringLiteral("4444444")));
    QVERIFY(waitUntil([&] {
        return serverValue(QStringLiteral("select number from quorvex_calls")) == "4444444";
    }));
    QCOMPARE(local(path, QStringLiteral("select number from calls")), QStringLiteral("4444444"));
}

void CallJournalServerTest::aDeskWithTheAdministratorsGrantsWritesTheJournal() {
    // The statements docs/deployment.md gives the administrator, the desk's role no more.
    for (const char* const* statement = ServerJournalTables; *statement; ++statement)
        QCOMPARE(server(QString::fromLatin1(*statement)), QStringList());
    // The role may add calls but not change them; update is granted below for the searches, whose
    // state can change after the first report.
    QCOMPARE(server(QStringLiteral("grant select, insert on quorvex_calls to journal_desk")),
             QStringList());
    QCOMPARE(server(QStringLiteral(
                 "grant select, insert, update on quorvex_call_searches to journal_desk")),
             QStringList());
    const QString path = m_folder.filePath(QStringLiteral("granted/calls.db"));
    CallJournal journal(path);
    // The spy is attached before setServer() so that a problem reported at once is also counted.
    QSignalSpy problems(&journal, &CallJournal::serverProblem);
    journal.setServer(uri(QStringLiteral("journal_desk")), QStringLiteral("desk-granted"));
    const int key = journal.recordCall(callOf(QStringLiteral("4444444")));
    // The same directory first fails and is then found with 2 rows. The server must end with one
    // Plants row in the later state, which the query below shows as 1|2.
    journal.recordSearch(key,
                         {QStringLiteral("Plants"), DirectorySearchRecord::State::Failed, 0, {}});
    journal.recordSearch(key, {QStringLiteral("Plants"), DirectorySearchRecord::State::Found, 2,
                               QStringLiteral("ЗАВОД")});
    QVERIFY(waitUntil(
        [&] { return local(path, QStringLiteral("select count(*) from server_outbox")) == "0"; }));
    QCOMPARE(server(QStringLiteral("select c.desk, c.number, s.directory, s.state, s.rows, "
                                   "s.first_found from quorvex_calls c join quorvex_call_searches "
                                   "s using (call_uid) order by s.directory")),
             (QStringList{"desk-granted|4444444|Plants|1|2|ЗАВОД",
                          "desk-granted|4444444|Private|1|1|ПЕТРОВ"}));
    // Finding the tables already there, without the right to create them, must not count as a
    // problem.
    QCOMPARE(problems.size(), 0);
}

void CallJournalServerTest::theRoomsCallsComeBackWithTheirDesks() {
    CallJournal first(m_folder.filePath(QStringLiteral("room-first/calls.db")));
    CallJournal second(m_folder.filePath(QStringLiteral("room-second/calls.db")));
    first.setServer(uri(), QStringLiteral("Пульт 1"));
    second.setServer(uri(), QStringLiteral("Пульт 2"));
    // One moment serves as the base for all three calls, so their order is fixed by the offsets
    // 30, 20 and 10 and not by how fast they are recorded.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const auto record = [&](CallJournal& journal, const QString& number, int secondsAgo) {
        CallRecord call = callOf(number);
        call.receivedAt = now.addSecs(-secondsAgo);
        journal.recordCall(call);
    };
    record(first, QStringLiteral("5550001"), 30);
    record(second, QStringLiteral("55%0002"), 20);
    record(first, QStringLiteral("5550003"), 10);
    QVERIFY(waitUntil(
        [&] { return serverValue(QStringLiteral("select count(*) from quorvex_calls")) == "3"; }));

    QSignalSpy answers(&first, &CallJournal::callsRead);
    const auto read = [&](const CallFilter& filter) {
        // The answer carries the request's number, the calls and an error text, in that order.
        // wait() sees only signals sent after it starts, so the answer has to arrive through the
        // event loop.
        const quint64 request = first.requestRoomCalls(filter);
        if (!answers.wait(30000))
            return QStringList{QStringLiteral("<no answer>")};
        // Taking the answer out leaves the spy empty for the next read.
        const QList<QVariant> answer = answers.takeFirst();
        // A foreign or failed answer gives a list holding just the error text, which matches none
        // of the expected lists.
        if (answer.at(0).toULongLong() != request || !answer.at(2).toString().isEmpty())
            return QStringList{answer.at(2).toString()};
        QStringList calls;
        for (const CallRecord& call : answer.at(1).value<QList<CallRecord>>())
            calls << call.desk + QLatin1Char(' ') + call.number + QLatin1Char(' ') +
                         QString::number(call.searches.size());
        return calls;
    };
    // An empty filter returns the calls of both desks, newest first, although only the first desk
    // asked.
    QCOMPARE(read({}),
             (QStringList{"Пульт 1 5550003 1", "Пульт 2 55%0002 1", "Пульт 1 5550001 1"}));
    // A typed % is a letter, as in the desk's own journal.
    QCOMPARE(read({QStringLiteral("5%"), {}}), QStringList{"Пульт 2 55%0002 1"});
    // The day is taken from the newest call itself, in local time. Just after midnight the older
    // calls may belong to the day before, so these checks look for the newest call alone and not
    // for a full list.
    const QDate newestDay = now.addSecs(-10).toLocalTime().date();
    QVERIFY(read({QString(), newestDay}).contains(QStringLiteral("Пульт 1 5550003 1")));
    QCOMPARE(read({QString(), newestDay.addDays(-1)}).contains(QStringLiteral("Пульт 1 5550003 1")),
             false);
}

void CallJournalServerTest::aServerThatRefusesIsToldOnceAndNothingIsLost_data() {
    QTest::addColumn<QString>("preparation");
    QTest::addColumn<QString>("connection"); // %1: the test's database, %2: the socket folder
    QTest::addColumn<QString>("named");      // in the warning
    // Each row gives a statement to run first, a connection text and a piece of the expected
    // warning. An empty statement means the database stays as init() made it.
    QTest::newRow("a journal of another shape")
        << "create table quorvex_calls (id integer, caller text)"
        << "postgresql://postgres@/%1?host=%2"
        << "of another shape";
    QTest::newRow("a role without rights to create the journal")
        << ""
        << "postgresql://journal_nobody@/%1?host=%2"
        << "cannot create the journal's tables";
    QTest::newRow("no such database") << ""
                                      << "postgresql://postgres@/nosuchroom?host=%2"
                                      << "nosuchroom";
    QTest::newRow("not a PostgreSQL setting") << ""
                                              << "/tmp/room.db"
                                              << "not a PostgreSQL";
}

void CallJournalServerTest::aServerThatRefusesIsToldOnceAndNothingIsLost() {
    QFETCH(QString, preparation);
    QFETCH(QString, connection);
    QFETCH(QString, named);
    if (!preparation.isEmpty())
        QCOMPARE(server(preparation), QStringList());
    // m_database differs for each data row, so each row also gets a journal file of its own.
    const QString path = m_folder.filePath(m_database + QStringLiteral("/calls.db"));
    CallJournal journal(path);
    QSignalSpy problems(&journal, &CallJournal::serverProblem);
    // replace() changes connection itself, so the check at the end of the test sees the filled-in
    // text.
    journal.setServer(connection.replace(QStringLiteral("%1"), m_database)
                          .replace(QStringLiteral("%2"), m_socketFolder),
                      QStringLiteral("desk-refused"));
    for (const char* number : {"1000001", "1000002", "1000003"})
        journal.recordCall(callOf(QString::fromLatin1(number)));
    // The problem may already have been reported before wait() starts, in which case wait() would
    // time out; the second condition covers that.
    QVERIFY(problems.wait(30000) || !problems.isEmpty());
    QVERIFY2(problems.front().front().toString().contains(named),
             qPrintable(problems.front().front().toString()));
    // Recorded calls may still be on their way to the file, so the count is read only after the
    // pending writes are done.
    journal.waitForPendingWrites();
    QCOMPARE(local(path, QStringLiteral("select count(*) from calls")), "3");
    // The sender keeps trying (0.5 s, then 1 s): the operator is told no more this run.
    QTest::qWait(2000);
    QCOMPARE(problems.size(), 1);
    // Three calls with one search each leave 3 * 2 = 6 rows waiting. The row whose text is not a
    // PostgreSQL setting is left out of this check.
    if (connection.startsWith(QStringLiteral("postgresql")))
        QCOMPARE(local(path, QStringLiteral("select count(*) from server_outbox")), "6");
}

// No window is needed, but the tests do need the application object and event loop that this main
// sets up.
QTEST_GUILESS_MAIN(CallJournalServerTest)
#include "test_call_journal_server.moc"
