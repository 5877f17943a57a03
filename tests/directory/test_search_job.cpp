// The search job on a real SQLite file: its steps, counting and size, the copy decision,
// the live result, failures and the abort of a copy.
#include "DirectoryDatabase.h"
#include "DirectoryFixture.h"
#include "ResultCopy.h"
#include "SearchTestHost.h"

#include <QFile>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <atomic>

namespace {

// Runs DirectoryDatabase searches on SQLite files in a temporary directory and compares the steps
// the host was given, the SearchOutcome and the rows bound at the end. The helpers build condition
// slots and a connection setting; runSearchAndWait takes a search to its end, while tests that
// must act before the completion arrives call startSearch themselves and watch the signals.
// initTestCase has to come first, since it writes the fixture whose row counts and sizes later
// tests expect. Two tests hold the job at a chosen record with a hook, so that an abort or a
// destructor meets it at a known point.
const DirectoryDescription& privateDirectory() {
    return directoryDescription(DirectoryId::Private);
}

// Sets no match type, so the default applies: for "12" the statement line becomes a.phone like
// '12%', which copiedSearchRunsItsSteps checks.
ConditionSlots phoneBeginsWith(const QString& phone) {
    ConditionSlots conditions;
    setCondition(conditions, privateDirectory(), 0, QStringLiteral("phone"), phone);
    return conditions;
}

// Matches exactly the 512 bulk rows, named "МАССОВАЯ 000000" to "МАССОВАЯ 000511". The limit tests
// depend on that number, as 512 * 62 bytes is 31744 bytes, or 31.0 KB.
ConditionSlots bulkSubscribers() {
    ConditionSlots conditions;
    setCondition(conditions, privateDirectory(), 0, QStringLiteral("fio"),
                 QStringLiteral("МАССОВАЯ"));
    return conditions;
}

// For SQLite the database name is the path of the file; the other settings keep their defaults.
ConnectionSetting sqliteFile(const QString& path) {
    ConnectionSetting setting;
    setting.databaseName = path;
    return setting;
}

// A record shorter than index gives an empty string here, not an assertion, so a missing column
// shows up as a failed comparison.
QStringList column(const QList<QStringList>& records, int index) {
    QStringList values;
    for (const QStringList& record : records)
        values << record.value(index);
    return values;
}

} // namespace

// Qt Test calls the private slots in the order of their declaration and runs a test once for each
// row of the slot with the same name and "_data". The tests share only the directory and the
// fixture path; each makes its own database and host.
class TestSearchJob : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void copiedSearchRunsItsSteps();
    void copyDecisionAtTheLimit_data();
    void copyDecisionAtTheLimit();
    void emptyResultGivesZeroCounter();
    void liveResultWhenCopyNotWanted();
    void sqlWindowOnlyShowsTheStatement();
    void secondStartWhileRunningIsRefused();
    void failuresAreReportedWithTheirMessage_data();
    void failuresAreReportedWithTheirMessage();
    void missingFileWorksOnceItExists();
    void copyAfterALowerLimitIsReadBackFromTheSpool();
    void abortInTheMiddleOfACopy_data();
    void abortInTheMiddleOfACopy();
    void abortJustAfterTheJobEndedTakesOverItsCompletion();
    void destroyingTheDatabaseStopsARunningSearch();
    void destroyingTheDatabaseRunsNoQueuedCalls();
    void plantsDirectorySearches();

private:
    // Removed with all its files when the test object goes. File names in it must stay distinct:
    // "absent.db" and "later.db" are expected not to exist when their tests begin.
    QTemporaryDir m_dir;
    QString m_fixture;
};

void TestSearchJob::initTestCase() {
    // The expected captions have a decimal comma, as in "2 (0,1 Кб)", so the default locale is
    // fixed here and not taken from the machine.
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    QVERIFY(m_dir.isValid());
    // createSqliteFile returns an error text, empty on success. If it fails, Qt Test runs none of
    // the test functions, so no test meets a half-made fixture.
    m_fixture = m_dir.filePath(QStringLiteral("fixture.db"));
    // 512 bulk rows of 62 bytes make exactly 31 KB.
    QCOMPARE(DirectoryFixture::createSqliteFile(m_fixture, 512), QString());
}

void TestSearchJob::copiedSearchRunsItsSteps() {
    DirectoryDatabase database(privateDirectory(), sqliteFile(m_fixture));
    SearchTestHost host;
    const SearchOutcome outcome =
        runSearchAndWait(database, phoneBeginsWith(QStringLiteral("12")), true, host);
    QCOMPARE(outcome.errorText, QString());
    QCOMPARE(outcome.kind, SearchOutcome::Kind::Completed);
    QVERIFY(!database.isSearchRunning());
    // The full path of a search whose result is copied: the old result is unbound before the
    // statement is shown, and the copy is bound only after it has been made.
    QCOMPARE(host.steps, (QStringList{"unbind", "statement", "counter", "copy", "bind copy"}));
    QCOMPARE(host.statementLines.at(4), QStringLiteral("a.phone like '12%'"));
    QCOMPARE(outcome.foundCount, 2);
    // Two rows of 62 bytes are 124 / 1024 = 0.12109375 KB, which the caption rounds to 0,1. The
    // expected value passes through float, as the outcome keeps only that precision.
    QCOMPARE(outcome.sizeKb, double(float(2 * 62 / 1024.0)));
    QCOMPARE(host.caption, QStringLiteral("2 (0,1 Кб)"));
    QVERIFY(outcome.resultInMemory);

    // QVERIFY leaves the test when it fails, so the dereference below is reached only with a bound
    // selection.
    QVERIFY(host.bound && host.bound->isResultCopy());
    const QList<QStringList> records = allRecords(*host.bound);
    QCOMPARE(records.size(), 2);
    // In the order the statement gives them: through the phone index.
    QCOMPARE(column(records, 1), (QStringList{"1212121", "1234567"}));
    QCOMPARE(records.first(), (QStringList{"ПЕТРОВ И.И.", "1212121", "ЛЕНИНА", "10", "120"}));
}

// The result is exactly 31 KB, so the rows at 32, 31 and 30 pin the comparison as strict: a copy
// is made only when the size is below the limit. The last row has a limit far above the size,
// which leaves the caller's wish as the only reason not to copy.
void TestSearchJob::copyDecisionAtTheLimit_data() {
    QTest::addColumn<int>("limitKb");
    QTest::addColumn<bool>("copyWanted");
    QTest::addColumn<bool>("copied");
    QTest::newRow("limit above the size") << 32 << true << true;
    QTest::newRow("limit equal to the size") << 31 << true << false;
    QTest::newRow("limit below the size") << 30 << true << false;
    QTest::newRow("copy not wanted") << 50000 << false << false;
}

void TestSearchJob::copyDecisionAtTheLimit() {
    QFETCH(int, limitKb);
    QFETCH(bool, copyWanted);
    QFETCH(bool, copied);
    DirectoryDatabase database(privateDirectory(), sqliteFile(m_fixture));
    SearchTestHost host;
    host.sizeLimitKb = limitKb;
    const SearchOutcome outcome = runSearchAndWait(database, bulkSubscribers(), copyWanted, host);
    QCOMPARE(outcome.kind, SearchOutcome::Kind::Completed);
    QCOMPARE(outcome.foundCount, 512);
    QCOMPARE(outcome.sizeKb, 31.0);
    QCOMPARE(host.caption, QStringLiteral("512 (31,0 Кб)"));
    QCOMPARE(outcome.resultInMemory, copied);
    // The decision must show in three places alike: the outcome's flag, the "copy" step and the
    // kind of selection bound last. The number of records is 512 either way.
    QCOMPARE(host.steps.contains(QStringLiteral("copy")), copied);
    QCOMPARE(host.steps.last(), copied ? QStringLiteral("bind copy") : QStringLiteral("bind live"));
    QCOMPARE(host.bound->recordCount(), 512);
    QCOMPARE(allRecords(*host.bound).size(), 512);
}

// No phone begins with "00". An empty result is still a completed search: it takes the copy path
// and binds a copy with no records, not a null selection.
void TestSearchJob::emptyResultGivesZeroCounter() {
    DirectoryDatabase database(privateDirectory(), sqliteFile(m_fixture));
    SearchTestHost host;
    const SearchOutcome outcome =
        runSearchAndWait(database, phoneBeginsWith(QStringLiteral("00")), true, host);
    QCOMPARE(outcome.kind, SearchOutcome::Kind::Completed);
    QCOMPARE(host.caption, QStringLiteral("0 (0,0 Кб)"));
    QVERIFY(host.bound && host.bound->isResultCopy());
    QCOMPARE(host.bound->recordCount(), 0);
}

void TestSearchJob::liveResultWhenCopyNotWanted() {
    DirectoryDatabase database(privateDirectory(), sqliteFile(m_fixture));
    SearchTestHost host;
    const SearchOutcome outcome = runSearchAndWait(database, bulkSubscribers(), false, host);
    QCOMPARE(outcome.kind, SearchOutcome::Kind::Completed);
    QVERIFY(!outcome.resultInMemory);
    // Without a copy the "copy" step is missing altogether, and the live selection is bound
    // straight after the counter.
    QCOMPARE(host.steps, (QStringList{"unbind", "statement", "counter", "bind live"}));
    const SelectionPtr live = host.bound;
    QCOMPARE(live->recordCount(), 512);
    // The rows are there as soon as the result is bound.
    QCOMPARE(live->value(0, 0), QStringLiteral("МАССОВАЯ 000000"));
    // Reads on from the first rows to the end; the last name, 000511, shows that none is lost or
    // repeated on the way.
    const QList<QStringList> records = allRecords(*live);
    QCOMPARE(records.size(), 512);
    QCOMPARE(records.last().first(), QStringLiteral("МАССОВАЯ 000511"));
}

// With the SQL window shown the search ends after the statement step. Nothing is counted or bound,
// but the outcome still arrives and the database is free for the next search.
void TestSearchJob::sqlWindowOnlyShowsTheStatement() {
    DirectoryDatabase database(privateDirectory(), sqliteFile(m_fixture));
    SearchTestHost host;
    host.sqlWindowShown = true;
    const SearchOutcome outcome =
        runSearchAndWait(database, phoneBeginsWith(QStringLiteral("12")), true, host);
    QCOMPARE(outcome.kind, SearchOutcome::Kind::ShownOnly);
    QCOMPARE(host.steps, (QStringList{"unbind", "statement"}));
    // The statement ends with an empty line after its last condition.
    QCOMPARE(host.statementLines.last(), QString());
    QVERIFY(!database.isSearchRunning());
}

void TestSearchJob::secondStartWhileRunningIsRefused() {
    DirectoryDatabase database(privateDirectory(), sqliteFile(m_fixture));
    SearchTestHost host;
    // The spy is connected before the start, so that a quick completion cannot be missed.
    QSignalSpy finished(&database, &DirectoryDatabase::searchFinished);
    QVERIFY(database.startSearch(bulkSubscribers(), true, &host));
    QVERIFY(database.isSearchRunning());
    QVERIFY(!database.startSearch(phoneBeginsWith(QStringLiteral("12")), true, &host));
    QVERIFY(finished.wait(30000));
    QCOMPARE(finished.size(), 1);
    // 512 is the count of the first search; the refused one would have found 2. Together with the
    // single signal this shows that the refusal left the running search alone.
    QCOMPARE(finished.first().first().value<SearchOutcome>().foundCount, 512);
}

// An empty content means that no file is made. "schema" and "corrupt" are markers that choose how
// the test builds the file; other content is written as it stands. The message only has to occur
// somewhere in the error text.
void TestSearchJob::failuresAreReportedWithTheirMessage_data() {
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("message");
    QTest::newRow("missing file") << "absent.db" << QByteArray() << "absent.db";
    QTest::newRow("not a database")
        << "text.db" << QByteArray(4096, 'x') << "file is not a database";
    // A valid SQLite file without the directory's tables.
    QTest::newRow("missing table") << "empty.db" << QByteArray("schema") << "no such table";
    // The schema reads, the rows do not: the failure comes while counting.
    QTest::newRow("broken while counting") << "broken.db" << QByteArray("corrupt") << "malformed";
}

void TestSearchJob::failuresAreReportedWithTheirMessage() {
    QFETCH(QString, fileName);
    QFETCH(QByteArray, content);
    QFETCH(QString, message);
    const QString path = m_dir.filePath(fileName);
    if (content == "schema") {
        QSqlDatabase empty =
            QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("empty"));
        empty.setDatabaseName(path);
        QVERIFY(empty.open());
        // Only streets is created, so the file opens normally and the search fails on the
        // subscribers' table. The query is a temporary and is gone before the connection is
        // closed.
        QSqlQuery(empty).exec(QStringLiteral("create table streets (str_id integer, street text)"));
        empty.close();
        // Qt wants no QSqlDatabase object left on a connection when it is removed, so the handle
        // is cleared first.
        empty = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("empty"));
    } else if (content == "corrupt") {
        // 2000 bulk rows make the file long enough to have pages beyond the schema to damage.
        QCOMPARE(DirectoryFixture::createSqliteFile(path, 2000), QString());
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadWrite));
        const qint64 pageSize = 4096; // SQLite's default; page 1 holds the schema
        QVERIFY(file.size() > 4 * pageSize);
        // Page 1 ends at offset 4096. Everything from there on is overwritten and the length stays
        // the same, so the schema can still be read while each table and index page is garbage.
        file.seek(pageSize);
        file.write(QByteArray(file.size() - pageSize, char(0xA5)));
    } else if (!content.isEmpty()) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    // The QFile objects above have left their scope by now, so their content is flushed and closed
    // before the search opens the path.
    DirectoryDatabase database(privateDirectory(), sqliteFile(path));
    SearchTestHost host;
    const SearchOutcome outcome =
        runSearchAndWait(database, phoneBeginsWith(QStringLiteral("12")), true, host);
    QCOMPARE(outcome.kind, SearchOutcome::Kind::Failed);
    QVERIFY2(outcome.errorText.contains(message), qPrintable(outcome.errorText));
    QVERIFY(!database.isSearchRunning());
    // Whatever the cause, the host has seen the statement and nothing more: no counter, no copy
    // and no bind.
    QCOMPARE(host.steps, (QStringList{"unbind", "statement"}));
    if (content.isEmpty())
        QVERIFY(!QFile::exists(path)); // never created by the attempt
}

// The same DirectoryDatabase must recover after a failed open: once the file exists, a second
// search on it succeeds without a new object.
void TestSearchJob::missingFileWorksOnceItExists() {
    const QString path = m_dir.filePath(QStringLiteral("later.db"));
    DirectoryDatabase database(privateDirectory(), sqliteFile(path));
    SearchTestHost host;
    QCOMPARE(runSearchAndWait(database, phoneBeginsWith(QStringLiteral("12")), true, host).kind,
             SearchOutcome::Kind::Failed);
    QCOMPARE(DirectoryFixture::createSqliteFile(path), QString());
    const SearchOutcome outcome =
        runSearchAndWait(database, phoneBeginsWith(QStringLiteral("12")), true, host);
    QCOMPARE(outcome.kind, SearchOutcome::Kind::Completed);
    QCOMPARE(outcome.foundCount, 2);
}

// Both searches use one database object and the same conditions; only the limit changes. The
// first, 31 KB against 1 KB, must not copy; the second must give a complete copy in the right
// order, down to row 511.
void TestSearchJob::copyAfterALowerLimitIsReadBackFromTheSpool() {
    DirectoryDatabase database(privateDirectory(), sqliteFile(m_fixture));
    SearchTestHost host;
    host.sizeLimitKb = 1; // rows beyond 1 KB go to the spool while counting
    QCOMPARE(runSearchAndWait(database, bulkSubscribers(), true, host).resultInMemory, false);
    host.sizeLimitKb = 50000;
    const SearchOutcome outcome = runSearchAndWait(database, bulkSubscribers(), true, host);
    QVERIFY(outcome.resultInMemory);
    const QList<QStringList> records = allRecords(*host.bound);
    QCOMPARE(records.size(), 512);
    QCOMPARE(records.at(511).first(), QStringLiteral("МАССОВАЯ 000511"));
}

void TestSearchJob::abortInTheMiddleOfACopy_data() {
    QTest::addColumn<bool>("rowsKeptWhileCounting");
    QTest::newRow("rows kept while counting") << true;
    QTest::newRow("rows read back from the spool") << false;
}

void TestSearchJob::abortInTheMiddleOfACopy() {
    QFETCH(bool, rowsKeptWhileCounting);
    DirectoryDatabase database(privateDirectory(), sqliteFile(m_fixture));
    // A search with a 1 KB limit comes first for this row, so that the copy to be aborted starts
    // from spooled rows and not from rows held in memory.
    if (!rowsKeptWhileCounting) {
        SearchTestHost lowLimit;
        lowLimit.sizeLimitKb = 1;
        QCOMPARE(runSearchAndWait(database, bulkSubscribers(), true, lowLimit).kind,
                 SearchOutcome::Kind::Completed);
    }
    // The job stops at record 100 of the copy until the abort has been asked for, so the
    // abort lands in the middle of the copy without depending on timing.
    std::atomic<bool> reached{false};
    database.setBeforeCopyRecordHook([&database, &reached](qint64 record) {
        if (record != 100)
            return;
        reached = true;
        // The wait has an end, at about 20 seconds: if the abort never arrives, the copy goes on
        // and the test fails instead of hanging.
        for (int i = 0; i < 20000 && !database.isAbortRequested(); ++i)
            QThread::msleep(1);
    });
    SearchTestHost host;
    host.sizeLimitKb = 50000;
    QSignalSpy finished(&database, &DirectoryDatabase::searchFinished);
    QVERIFY(database.startSearch(bulkSubscribers(), true, &host));
    // Waits with the event loop turning. The host lives on this thread, so the counter and copy
    // steps reach it only while events are processed; a plain sleep would hold the job up before
    // record 100.
    QTRY_VERIFY_WITH_TIMEOUT(reached.load(), 30000);
    QSignalSpy aborted(&database, &DirectoryDatabase::searchAborted);
    QVERIFY(database.requestAbort()); // returns at once: the job answers by searchAborted
    QVERIFY(aborted.wait(30000));
    QVERIFY(!database.isSearchRunning());
    QVERIFY(!host.bound); // the aborted copy binds nothing
    QCOMPARE(host.steps, (QStringList{"unbind", "statement", "counter", "copy"}));
    // Gives a stray searchFinished time to be delivered before the test claims that there was
    // none.
    QTest::qWait(50);
    QCOMPARE(finished.size(), 0); // the abort runs the fault completion, not the job
    QCOMPARE(aborted.size(), 1);

    // Nothing is left running: the next search works, and an abort without a search is a no-op.
    database.setBeforeCopyRecordHook({});
    QVERIFY(!database.requestAbort());
    const SearchOutcome outcome = runSearchAndWait(database, bulkSubscribers(), true, host);
    QCOMPARE(outcome.kind, SearchOutcome::Kind::Completed);
    QCOMPARE(host.bound->recordCount(), 512);
}

void TestSearchJob::abortJustAfterTheJobEndedTakesOverItsCompletion() {
    DirectoryDatabase database(privateDirectory(), sqliteFile(m_fixture));
    // The host's steps run on a thread of their own, so that this thread can let the job
    // end without taking its completion from the queue. (Nothing reads the models meanwhile.)
    QThread hostThread;
    SearchTestHost host;
    // The host must have no parent to change threads, and its thread has to run before the search
    // starts, as the steps are carried out there.
    host.moveToThread(&hostThread);
    hostThread.start();
    QSignalSpy finished(&database, &DirectoryDatabase::searchFinished);
    QVERIFY(database.startSearch(phoneBeginsWith(QStringLiteral("12")), true, &host));
    // Sleeps without processing events on purpose: the job can end, but its completion stays
    // queued for this thread. That is the gap between the end of the job and its signal in which
    // the abort is asked for.
    for (int i = 0; i < 30000 && database.isSearchRunning(); ++i)
        QThread::msleep(1);
    QVERIFY(!database.isSearchRunning());
    QSignalSpy aborted(&database, &DirectoryDatabase::searchAborted);
    // True although no job is running, because its completion has not been delivered yet. After
    // searchAborted nothing is pending, and the same call below returns false.
    QVERIFY(database.requestAbort());
    QVERIFY(aborted.wait(30000));
    QTest::qWait(20);
    QCOMPARE(finished.size(), 0); // exactly one completion: the abort's
    QCOMPARE(aborted.size(), 1);
    QVERIFY(!database.requestAbort());
    // A QThread must not be destroyed while it runs. The host is declared after it and so goes
    // first, when its thread has already ended.
    hostThread.quit();
    hostThread.wait();
}

void TestSearchJob::destroyingTheDatabaseStopsARunningSearch() {
    auto database = std::make_unique<DirectoryDatabase>(privateDirectory(), sqliteFile(m_fixture));
    // The hook is still running while the unique_ptr is being reset, and reset clears the pointer
    // before it deletes the object. The job therefore needs a plain pointer of its own.
    DirectoryDatabase* raw = database.get();
    std::atomic<bool> reached{false};
    std::atomic<bool> sawStop{false};
    database->setBeforeCopyRecordHook([raw, &reached, &sawStop](qint64 record) {
        if (record != 10)
            return;
        reached = true;
        for (int i = 0; i < 20000 && !raw->isAbortRequested(); ++i)
            QThread::msleep(1);
        // Tells a stop request from a wait that merely ran out after its 20000 turns.
        sawStop = raw->isAbortRequested();
    });
    SearchTestHost host;
    host.sizeLimitKb = 50000;
    QVERIFY(database->startSearch(bulkSubscribers(), true, &host));
    QTRY_VERIFY_WITH_TIMEOUT(reached.load(), 30000);
    database.reset(); // asks the job to stop, waits for it and ends the thread
    QVERIFY(sawStop.load());
    // The copy was announced but never bound, so the host is not left with a result of a database
    // that is gone.
    QCOMPARE(host.steps.last(), QStringLiteral("copy"));
}

void TestSearchJob::destroyingTheDatabaseRunsNoQueuedCalls() {
    // The owner of a database is being destroyed when the database goes: nothing queued to
    // the owner's thread may run from inside the destructor, and the job's pending window
    // step must never run afterwards.
    SearchTestHost host;
    bool ranInsideDestructor = false;
    bool destroying = false;
    // A probe that fires on the next turn of the event loop. If the destructor turned the loop, it
    // would run while destroying is true and keep that value; otherwise it runs in processEvents
    // below, when the flag is false again.
    QTimer::singleShot(0, &host, [&] { ranInsideDestructor = destroying; });
    auto database = std::make_unique<DirectoryDatabase>(privateDirectory(), sqliteFile(m_fixture));
    QVERIFY(database->startSearch(bulkSubscribers(), true, &host));
    // The first steps run inside the start, on this thread; the job's are all later.
    const QStringList firstSteps{"unbind", "statement"};
    QCOMPARE(host.steps, firstSteps);
    destroying = true;
    database.reset();
    destroying = false;
    QVERIFY(!ranInsideDestructor);
    // Delivers whatever is still queued for this thread. The host outlives the database, so a step
    // left behind by the job would be added to host.steps here.
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents();
    QCOMPARE(host.steps, firstSteps);
}

void TestSearchJob::plantsDirectorySearches() {
    const DirectoryDescription& plants = directoryDescription(DirectoryId::Plants);
    DirectoryDatabase database(plants, sqliteFile(m_fixture));
    ConditionSlots conditions;
    setCondition(conditions, plants, 0, QStringLiteral("plant"), QStringLiteral("ЗАВОД"));
    SearchTestHost host;
    const SearchOutcome outcome = runSearchAndWait(database, conditions, true, host);
    QCOMPARE(outcome.kind, SearchOutcome::Kind::Completed);
    QCOMPARE(outcome.foundCount, 2);
    // Two rows give 0,3 KB here and 0,1 KB for subscribers, so a plants row counts for more than
    // 62 bytes.
    QCOMPARE(host.caption, QStringLiteral("2 (0,3 Кб)"));
    const QList<QStringList> records = allRecords(*host.bound);
    QCOMPARE(records.first(),
             (QStringList{"ЗАВОД \"ЗАРЯ\"", "ЛЕНИНА", "5", "БУХГАЛТЕРИЯ", "123456"}));
}

// Supplies a main with a QCoreApplication, which gives the signals, timers and queued steps their
// event loop without a GUI.
QTEST_GUILESS_MAIN(TestSearchJob)
#include "test_search_job.moc"
