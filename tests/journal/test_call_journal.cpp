// The journal's file and its thread, on real SQLite files: calls and their searches come back
// newest first and filtered, old calls are removed, the file outlives its connection, and a
// file that cannot be written is refused with a reason and left as it was.
#include "CallJournal.h"
#include "CallJournalFile.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Leaves the source at CallRecord's default, which the first test expects to read back as a
// hand-off. A call without searches is normal: most tests look only at numbers.
CallRecord call(const QString& number, const QDateTime& at,
                QList<DirectorySearchRecord> searches = {}) {
    CallRecord record;
    record.receivedAt = at;
    record.number = number;
    record.searches = std::move(searches);
    return record;
}

// The braces fill DirectorySearchRecord in the order directory, state, rows, first found, so a
// change of that order has to be followed here. The defaults suit a search that has found nothing
// yet or has failed.
DirectorySearchRecord search(const QString& directory, DirectorySearchRecord::State state,
                             qint64 rows = 0, const QString& first = {}) {
    return {directory, state, rows, first};
}

// Keeps the order of the list, so one comparison of the numbers checks both which calls came back
// and in what order.
QStringList numbersOf(const QList<CallRecord>& calls) {
    QStringList numbers;
    for (const CallRecord& c : calls)
        numbers << c.number;
    return numbers;
}

// A file that cannot be opened gives the same empty array as an empty file. A caller that compares
// contents before and after must first make sure that it read something.
QByteArray contentsOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Asks the journal's thread for all calls and runs the event loop until an answer comes. An empty
// list can also mean a time-out or an answer to another request, so callers should poll for a
// result that is not empty.
QList<CallRecord> journalCallsOf(CallJournal* journal) {
    // The spy has to exist before the request is sent, or a quick answer could be missed.
    QSignalSpy read(journal, &CallJournal::callsRead);
    const quint64 request = journal->requestCalls({});
    // Only the first answer is looked at. When the caller polls, it may be a late one to an
    // earlier request, which the request number tells apart.
    if (!read.wait(60000) || read[0][0].value<quint64>() != request)
        return {};
    return read[0][1].value<QList<CallRecord>>();
}

} // namespace

// Each test works on its own path below one temporary folder and under its own connection names,
// because Qt keeps database connections by name for the whole process. A slot ending in _data
// supplies the rows for the slot of the same name.
class CallJournalTest : public QObject {
    Q_OBJECT
private slots:
    void callsComeBackNewestFirstWithTheirSearches();
    void filtersByNumberAsTextAndByDay_data();
    void filtersByNumberAsTextAndByDay();
    void removesCallsOlderThanTheCutOff();
    void survivesANewConnection();
    void refusesWhatCannotBeWritten_data();
    void refusesWhatCannotBeWritten();
    void leavesEveryFileButAJournalUntouched_data();
    void leavesEveryFileButAJournalUntouched();
    void adoptsAJournalOfVersionOne();
    void twoShellsWritingOneJournalLoseNothing();
    void callWaitsForAReaderLongerThanTheBusyTimeOut();
    void pruningInBatchesLetsCallsIn();
    void threadKeepsTheOrderOfABurst();
    void threadReportsFailuresAndGoesOn();

private:
    // Shared by all tests and deleted with the test object. Two tests using the same path in it
    // would see each other's calls.
    QTemporaryDir m_dir;
};

// The first call is a minute older than the second, so it must come back last. Its two searches go
// in as Searching and are then recorded again as Found and Failed; two searches at the end, not
// four, show that recording replaces the earlier state.
void CallJournalTest::callsComeBackNewestFirstWithTheirSearches() {
    // The folder "order" does not exist yet: the journal has to make it, and the rights it gives
    // it are checked below.
    CallJournalFile file(m_dir.filePath("order/calls.db"), "order");
    QString error;
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const auto first =
        file.addCall(call("5551234", now.addSecs(-60),
                          {search("Private", DirectorySearchRecord::State::Searching),
                           search("Plants", DirectorySearchRecord::State::Searching)}),
                     &error);
    // The key is dereferenced below, so the test must stop here if the call was not written.
    QVERIFY2(first, qPrintable(error));
    CallRecord second = call("345678", now);
    // Differs from the default in both parts, so reading it back proves that the kind and the line
    // are stored.
    second.source = {CallSource::Kind::CommandLine, "ttyS0"};
    QVERIFY(file.addCall(second, &error));
    QVERIFY(file.recordSearch(
        *first, search("Private", DirectorySearchRecord::State::Found, 3, "Иванов Иван"), &error));
    QVERIFY(
        file.recordSearch(*first, search("Plants", DirectorySearchRecord::State::Failed), &error));

    const auto calls = file.calls({}, &error);
    QVERIFY2(calls, qPrintable(error));
    // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
    QCOMPARE(numbersOf(*calls), (QStringList{"345678", "5551234"}));
    // A new journal and its folder are the operator's alone.
    QCOMPARE(QFile::permissions(file.path()),
             QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);
    // Qt reports the owner's rights a second time as those of the current user, so both sets are
    // expected. A folder also needs the execute right to be entered. Any right for the group or
    // others fails the comparison.
    QCOMPARE(QFile::permissions(QFileInfo(file.path()).absolutePath()),
             QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadUser |
                 QFile::WriteUser | QFile::ExeUser);
    QCOMPARE(calls->at(0).source.kind, CallSource::Kind::CommandLine);
    QCOMPARE(calls->at(0).source.line, QString("ttyS0"));
    QVERIFY(calls->at(0).searches.isEmpty());
    const CallRecord& older = calls->at(1);
    // Compared as milliseconds since the epoch, so it does not matter in which time zone the
    // stored time comes back.
    QCOMPARE(older.receivedAt.toMSecsSinceEpoch(), now.addSecs(-60).toMSecsSinceEpoch());
    QCOMPARE(older.source.kind, CallSource::Kind::Handoff);
    QCOMPARE(older.searches.size(), 2);
    QCOMPARE(older.searches[0].directory, QString("Private"));
    QCOMPARE(older.searches[0].state, DirectorySearchRecord::State::Found);
    QCOMPARE(older.searches[0].rows, 3);
    QCOMPARE(older.searches[0].firstFound, QString("Иванов Иван"));
    QCOMPARE(older.search("Plants")->state, DirectorySearchRecord::State::Failed);
}

// The expected lists are newest first. The test writes 7771234 at noon yesterday, and 5551234,
// 555_234 and 12%45 today at noon and one and two seconds later.
void CallJournalTest::filtersByNumberAsTextAndByDay_data() {
    QTest::addColumn<QString>("number");
    QTest::addColumn<int>("dayOffset"); // 99: any day
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("all") << "" << 99 << QStringList{"12%45", "555_234", "5551234", "7771234"};
    QTest::newRow("contains") << "1234" << 99 << QStringList{"5551234", "7771234"};
    // As a wildcard of SQL's like, the percent sign would find all four numbers.
    QTest::newRow("percent is a letter") << "%" << 99 << QStringList{"12%45"};
    // As a wildcard, the underscore stands for any one character and would also find all four
    // numbers.
    QTest::newRow("underscore is a letter") << "_" << 99 << QStringList{"555_234"};
    // A quote put into the SQL text as it is would break the statement. The test wants an empty
    // result, not an error.
    QTest::newRow("quote") << "'" << 99 << QStringList{};
    QTest::newRow("today") << "" << 0 << QStringList{"12%45", "555_234", "5551234"};
    QTest::newRow("yesterday") << "" << -1 << QStringList{"7771234"};
    QTest::newRow("today and number") << "555" << 0 << QStringList{"555_234", "5551234"};
}

void CallJournalTest::filtersByNumberAsTextAndByDay() {
    QFETCH(QString, number);
    QFETCH(int, dayOffset);
    QFETCH(QStringList, expected);
    // A folder for each row, named by its tag, keeps the calls of one row out of the next.
    CallJournalFile file(m_dir.filePath(QString("filter-%1/calls.db").arg(QTest::currentDataTag())),
                         "filter");
    // Noon local time leaves room on both sides: the added seconds stay within today, and a day
    // earlier is still yesterday even if the clocks were changed by an hour in between.
    const QDateTime noon = QDateTime(QDate::currentDate(), QTime(12, 0)).toUTC();
    QString error;
    QVERIFY(file.addCall(call("7771234", noon.addDays(-1)), &error));
    QVERIFY(file.addCall(call("5551234", noon), &error));
    QVERIFY(file.addCall(call("555_234", noon.addSecs(1)), &error));
    QVERIFY(file.addCall(call("12%45", noon.addSecs(2)), &error));
    // 99 becomes a null date, which does not limit the day; -1 becomes yesterday's date.
    CallFilter filter{number, dayOffset == 99 ? QDate() : QDate::currentDate().addDays(dayOffset)};
    const auto calls = file.calls(filter, &error);
    QVERIFY2(calls, qPrintable(error));
    QCOMPARE(numbersOf(*calls), expected);
}

// With the cut-off at 90 days, the call of 100 days ago goes and the one of 80 days ago stays. The
// result is 1 although a search is removed as well: it counts calls only.
void CallJournalTest::removesCallsOlderThanTheCutOff() {
    const QString path = m_dir.filePath("prune/calls.db");
    CallJournalFile file(path, "prune");
    const QDateTime now = QDateTime::currentDateTimeUtc();
    QString error;
    QVERIFY(file.addCall(call("old", now.addDays(-100),
                              {search("Private", DirectorySearchRecord::State::Found, 1, "x")}),
                         &error));
    QVERIFY(file.addCall(call("recent", now.addDays(-80)), &error));
    QCOMPARE(file.removeCallsBefore(now.addDays(-90), 1000, &error), 1);
    QCOMPARE(numbersOf(*file.calls({}, &error)), QStringList{"recent"});
    // Borrows the journal's own connection by the name given above, to count the table directly: a
    // search left without its call would not show in a list of calls.
    QSqlQuery query(QSqlDatabase::database("prune"));
    QVERIFY(query.exec("select count(*) from call_searches"));
    QVERIFY(query.next());
    QCOMPARE(query.value(0).toInt(), 0); // the old call's searches went with it
}

void CallJournalTest::survivesANewConnection() {
    const QString path = m_dir.filePath("reopen/calls.db");
    QString error;
    {
        // This object is gone before the second one opens the file, so the second can find only
        // what was stored in it.
        CallJournalFile file(path, "reopen-1");
        QVERIFY(file.addCall(call("5551234", QDateTime::currentDateTimeUtc()), &error));
    }
    CallJournalFile again(path, "reopen-2");
    // One second later than the clock, so the two calls cannot share a millisecond and the
    // expected order is certain.
    QVERIFY(again.addCall(call("345678", QDateTime::currentDateTimeUtc().addSecs(1)), &error));
    QCOMPARE(numbersOf(*again.calls({}, &error)), (QStringList{"345678", "5551234"}));
}

void CallJournalTest::refusesWhatCannotBeWritten_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("contents"); // written to the path first, unless empty
    QTest::addColumn<bool>("opens");          // opening works; the write fails
    // An ordinary file stands where the path needs a folder. Making a folder below it fails for
    // every user, root included, which missing rights would not ensure.
    const QString blocker = m_dir.filePath("a-file");
    QFile file(blocker);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("not a folder");
    file.close();
    // 4096 equal bytes do not start with SQLite's header, so this is a file of some other kind.
    QTest::newRow("not a database")
        << m_dir.filePath("corrupt/calls.db") << QByteArray(4096, '\x5a') << false;
    QTest::newRow("folder cannot be made")
        << blocker + "/quorvex/calls.db" << QByteArray() << false;
    // Writes to /dev/full fail with ENOSPC, as on a full disk.
    QDir().mkpath(m_dir.filePath("full"));
    // Made here because the test itself prepares a file only for rows with contents.
    QFile::link("/dev/full", m_dir.filePath("full/calls.db"));
    QTest::newRow("disk full") << m_dir.filePath("full/calls.db") << QByteArray() << false;
}

void CallJournalTest::refusesWhatCannotBeWritten() {
    QFETCH(QString, path);
    QFETCH(QByteArray, contents);
    if (!contents.isEmpty()) {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(contents);
    }
    CallJournalFile journal(path, QString("refuse-") + QTest::currentDataTag());
    QString error;
    // The refusal may come at opening or at writing. A failed opening skips the write, so the
    // error text is that of the step that failed.
    const bool written = journal.open(&error) &&
                         journal.addCall(call("5551234", QDateTime::currentDateTimeUtc()), &error);
    QVERIFY(!written);
    QVERIFY(!error.isEmpty());
    if (!contents.isEmpty())
        QCOMPARE(contentsOf(path), contents); // a stranger's file is never overwritten
}

// Every file here is a real SQLite database, some of them close to a journal. A journal must be
// known by more than being readable, having the right version or having tables of the right names.
void CallJournalTest::leavesEveryFileButAJournalUntouched_data() {
    QTest::addColumn<QStringList>("statements"); // make the other program's file
    QTest::addColumn<bool>("throughLink");       // calls.db is a link to it
    QTest::newRow("a database of version 0, through a link")
        << QStringList{"create table notes (id integer primary key, text text)",
                       "insert into notes (text) values ('keep me')"}
        << true;
    QTest::newRow("a database of version 0")
        << QStringList{"create table notes (id integer primary key, text text)"} << false;
    // The version, the table names and the column names are those of a version 1 journal, so the
    // foreign application id is the main thing that tells this file apart.
    QTest::newRow("another program's application id")
        << QStringList{"pragma application_id = 1234", "pragma user_version = 1",
                       "create table calls (id integer primary key, received_at integer, "
                       "number text, source text, line text)",
                       "create table call_searches (call_id, directory, state, rows, "
                       "first_found)"}
        << false;
    // The version number alone must not be enough: call_searches is missing and calls has nothing
    // but an id.
    QTest::newRow("version 1 without the journal's tables")
        << QStringList{"pragma user_version = 1", "create table calls (id integer primary key)"}
        << false;
    // The vacuum makes SQLite write the database out although it has no tables; the test needs a
    // file with bytes in it to compare.
    QTest::newRow("an empty database of another program, through a link")
        << QStringList{"pragma page_size = 4096", "vacuum"} << true;
}

void CallJournalTest::leavesEveryFileButAJournalUntouched() {
    QFETCH(QStringList, statements);
    QFETCH(bool, throughLink);
    const QString folder = m_dir.filePath(QString("foreign-%1").arg(QTest::currentDataTag()));
    QVERIFY(QDir().mkpath(folder));
    const QString other = folder + "/other.sqlite";
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "other-program");
        db.setDatabaseName(other);
        QVERIFY(db.open());
        QSqlQuery query(db);
        for (const QString& statement : statements)
            QVERIFY2(query.exec(statement), qPrintable(statement));
        db.close();
    }
    // The block above has to end first: Qt wants no database or query object left on a connection
    // when it is removed.
    QSqlDatabase::removeDatabase("other-program");
    // Wider than the owner-only rights of a new journal, so a journal that narrowed the rights of
    // this file would be noticed at the end.
    QVERIFY(QFile::setPermissions(other, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup |
                                             QFile::ReadOther));
    const QString path = folder + "/calls.db";
    if (throughLink)
        QVERIFY(QFile::link(other, path));
    else
        QVERIFY(QFile::rename(other, path));
    // Changing rights or writing through a link reaches the file behind it, so that file is the
    // one to watch.
    const QString target = throughLink ? other : path;
    const QByteArray before = contentsOf(target);
    QVERIFY(!before.isEmpty());
    {
        CallJournal journal(path);
        QSignalSpy failures(&journal, &CallJournal::writeFailed);
        journal.recordCall(call("5551234", QDateTime::currentDateTimeUtc()));
        journal.waitForPendingWrites();
        // The report may still have to pass through the event loop after the wait, and this macro
        // keeps the loop running.
        QTRY_COMPARE_WITH_TIMEOUT(failures.size(), 1, 60000);
        // Failing for just any reason is not enough: the file must have been recognised as not
        // being a journal.
        QVERIFY2(failures[0][0].toString().contains("not a call journal"),
                 qPrintable(failures[0][0].toString()));
    }
    QCOMPARE(contentsOf(target), before);
    QCOMPARE(QFileInfo(target).permissions() & QFile::ReadOther, QFile::ReadOther);
    // SQLite keeps its rollback journal under this name. One left here would mean that a write to
    // the other program's file had been started.
    QVERIFY(!QFileInfo::exists(target + "-journal"));
}

// The old file is made with plain SQL, so the test keeps the version 1 layout fixed even when the
// journal's own code moves on.
void CallJournalTest::adoptsAJournalOfVersionOne() {
    const QString path = m_dir.filePath("version-1/calls.db");
    QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "version-1");
        db.setDatabaseName(path);
        QVERIFY(db.open());
        QSqlQuery query(db);
        for (const char* statement :
             {"create table calls (id integer primary key autoincrement, received_at integer "
              "not null, number text not null, source text not null, line text)",
              "create index calls_received_at on calls (received_at)",
              "create table call_searches (call_id integer not null references calls (id) on "
              "delete cascade, directory text not null, state integer not null, rows integer "
              "not null default 0, first_found text, primary key (call_id, directory))",
              "insert into calls (received_at, number, source) values (1700000000000, "
              "'5551234', 'hand-off')",
              "insert into call_searches values (1, 'Private', 1, 2, 'Иванов')",
              "pragma user_version = 1"})
            QVERIFY2(query.exec(statement), statement);
        db.close();
    }
    QSqlDatabase::removeDatabase("version-1");
    CallJournalFile file(path, "adopt");
    QString error;
    QVERIFY(file.addCall(call("345678", QDateTime::currentDateTimeUtc()), &error));
    const auto calls = file.calls({}, &error);
    QVERIFY2(calls, qPrintable(error));
    // The old call's time, 1700000000000 ms, lies in the past, so the call added now comes first.
    QCOMPARE(numbersOf(*calls), (QStringList{"345678", "5551234"}));
    QCOMPARE(calls->at(1).search("Private")->firstFound, QString("Иванов"));
    // The calls of version 1 are in the index of the numbers' parts of version 2.
    QCOMPARE(numbersOf(*file.calls({"51234", {}}, &error)), QStringList{"5551234"});
    // "51234" is part of 5551234 but not of 345678.
    QCOMPARE(*file.callCount({"51234", {}}, &error), 1);
    QCOMPARE(*file.callCount({}, &error), 2); // the kept count starts from the calls there
    QSqlQuery query(QSqlDatabase::database("adopt"));
    QVERIFY(query.exec("pragma application_id") && query.next());
    // SQLite reports 0 for a file that never had an application id, as this one did not.
    QVERIFY(query.value(0).toInt() != 0); // named a journal from now on
    QVERIFY(query.exec("pragma user_version") && query.next());
    QCOMPARE(query.value(0).toInt(), 2);
}

// Three shells on one data folder write thousands of calls at once while a fourth reads them,
// as the journal window does: every call and every search arrives, and no write fails.
void CallJournalTest::twoShellsWritingOneJournalLoseNothing() {
    const QString path = m_dir.filePath("two-shells/calls.db");
    constexpr int CallsEach = 1000;
    QList<QProcess*> writers;
    for (const QString tag : {"a", "b", "c"}) {
        // The parent deletes the process object if a failed check leaves the test early; otherwise
        // it is deleted by hand below.
        auto* writer = new QProcess(this);
        // The writer prints its count of failures to one channel and its usage to the other;
        // merged, both appear in the message of a failed check.
        writer->setProcessChannelMode(QProcess::MergedChannels);
        writer->start(JOURNAL_CALL_WRITER, {path, QString::number(CallsEach), tag});
        QVERIFY(writer->waitForStarted());
        writers << writer;
    }
    int reads = 0;
    CallJournalFile reader(path, "two-shells-reader");
    while (std::any_of(writers.begin(), writers.end(),
                       [](QProcess* writer) { return writer->state() != QProcess::NotRunning; })) {
        QString error;
        // Before a writer has made the file there is nothing to read. A read that fails is not
        // counted, but does not fail the test either.
        if (QFileInfo::exists(path) && reader.calls({}, &error))
            ++reads;
        // Besides pacing the loop, this lets QProcess notice that a writer has ended. No event
        // loop runs here, so without it the state would stay at running.
        for (QProcess* writer : writers)
            writer->waitForFinished(5);
    }
    for (QProcess* writer : writers) {
        const QByteArray said = writer->readAll();
        QCOMPARE(writer->exitStatus(), QProcess::NormalExit);
        QVERIFY2(writer->exitCode() == 0, said.constData());
        delete writer;
    }
    // Without a successful read during the writing, the test would say nothing about readers and
    // writers together.
    QVERIFY(reads > 0);
    QString error;
    const auto calls = reader.calls({}, &error);
    QVERIFY2(calls, qPrintable(error));
    QCOMPARE(calls->size(), 3 * CallsEach);
    // Each search was written first as Searching and then as Found, so Found in both shows that
    // the later writes arrived too, not just the call.
    for (const CallRecord& written : *calls)
        QVERIFY2(written.searches.size() == 2 &&
                     written.search("Private")->state == DirectorySearchRecord::State::Found &&
                     written.search("Plants")->state == DirectorySearchRecord::State::Found,
                 qPrintable(written.number));
}

// Another shell reads the journal for longer than SQLite's busy time-out (5 s): the call
// waits for it and is written afterwards, with no failure reported.
void CallJournalTest::callWaitsForAReaderLongerThanTheBusyTimeOut() {
    const QString path = m_dir.filePath("held/calls.db");
    CallJournal journal(path);
    QSignalSpy failures(&journal, &CallJournal::writeFailed);
    // Makes the file and its tables before the lock is taken, so that only the second call has to
    // wait.
    journal.recordCall(call("1111111", QDateTime::currentDateTimeUtc()));
    journal.waitForPendingWrites();
    {
        QSqlDatabase other = QSqlDatabase::addDatabase("QSQLITE", "other-shell");
        other.setDatabaseName(path);
        QVERIFY(other.open());
        QSqlQuery read(other);
        // A plain begin takes no lock in SQLite. The select takes the read lock, and the open
        // transaction holds it until the commit.
        QVERIFY(read.exec("begin"));
        QVERIFY(read.exec("select count(*) from calls") && read.next()); // holds the read lock
        // Has to return while the lock is held: the commit that releases it comes later from this
        // same thread.
        journal.recordCall(call("2222222", QDateTime::currentDateTimeUtc()));
        // 1.5 s more than the busy time-out of 5 s, so waiting once for that time-out is not
        // enough to get the call written.
        QTest::qWait(6500);
        QVERIFY(read.exec("commit"));
        other.close();
    }
    QSqlDatabase::removeDatabase("other-shell");
    journal.waitForPendingWrites();
    // Delivers any failure still queued, so that the count of 0 means something.
    QCoreApplication::processEvents();
    QCOMPARE(failures.size(), 0);
    CallJournalFile file(path, "held-after");
    QString error;
    QCOMPARE(numbersOf(*file.calls({}, &error)), (QStringList{"2222222", "1111111"}));
}

// Many old calls go in batches: a call recorded meanwhile is written between two of them,
// not after all, and every old call is gone in the end, its number out of the index too.
void CallJournalTest::pruningInBatchesLetsCallsIn() {
    const QString path = m_dir.filePath("prune-batches/calls.db");
    QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
    // Must be enough for several batches, as at least three removals are expected below. A larger
    // batch in the journal may need more calls here.
    constexpr int OldCalls = 9000;
    {
        CallJournalFile file(path, "prune-batches-fill");
        QString error;
        // Creates the tables that the plain inserts below rely on.
        QVERIFY2(file.open(&error), qPrintable(error));
        QSqlDatabase db = QSqlDatabase::database("prune-batches-fill");
        QSqlQuery query(db);
        // One transaction for all rows; otherwise SQLite would commit each of the 9000 inserts to
        // disk separately.
        QVERIFY(query.exec("begin"));
        query.prepare("insert into calls (received_at, number, source) values (?, ?, 'hand-off')");
        const qint64 old = QDateTime::currentDateTimeUtc().addDays(-200).toMSecsSinceEpoch();
        for (int i = 0; i < OldCalls; ++i) {
            query.addBindValue(old + i);
            // The numbers run from 7000000 to 7008999. All contain "700", which the count at the
            // end looks for, and the new call's 5551234 does not.
            query.addBindValue(QString::number(7000000 + i));
            QVERIFY(query.exec());
        }
        QVERIFY(query.exec("commit"));
    }
    CallJournal journal(path);
    QStringList told; // in the order the journal's thread did them
    connect(&journal, &CallJournal::callsRemoved, this, [&told] { told << "removed"; });
    connect(&journal, &CallJournal::callAdded, this, [&told] { told << "added"; });
    // Comes before the new call, so that the removal is already under way or queued when the call
    // arrives.
    journal.setKeepDays(90); // opens the file and starts the removal
    journal.recordCall(call("5551234", QDateTime::currentDateTimeUtc()));
    // Each try sends a new request. Reads between batches still show old calls, so this goes on
    // until the new call is the only one left.
    QTRY_VERIFY_WITH_TIMEOUT(journalCallsOf(&journal).size() == 1, 60000);
    QVERIFY2(told.count("removed") >= 3, qPrintable(told.join(' ')));
    // For example, "removed added removed removed" passes with 1 < 3, while "removed removed
    // removed added" fails with 3 < 2.
    QVERIFY2(told.indexOf("added") < told.lastIndexOf("removed"),
             qPrintable(told.join(' '))); // written between two batches
    CallJournalFile file(path, "prune-batches-after");
    QString error;
    QCOMPARE(*file.callCount({"700", {}}, &error), 0);
    QCOMPARE(*file.callCount({}, &error), 1);
    QCOMPARE(numbersOf(*file.calls({"555", {}}, &error)), QStringList{"5551234"});
}

void CallJournalTest::threadKeepsTheOrderOfABurst() {
    const QString path = m_dir.filePath("burst/calls.db");
    QStringList sent;
    {
        CallJournal journal(path);
        QSignalSpy failures(&journal, &CallJournal::writeFailed);
        const QDateTime now = QDateTime::currentDateTimeUtc();
        for (int i = 0; i < 200; ++i) {
            sent << QString::number(1000000 + i);
            // The same millisecond for all: the order of arrival still decides.
            const int key = journal.recordCall(call(
                sent.last(), now, {search("Private", DirectorySearchRecord::State::Searching)}));
            // The key is used at once, perhaps before the call is in the file. This works only if
            // the thread does the writes in the order they were sent.
            journal.recordSearch(key, search("Private", DirectorySearchRecord::State::Skipped));
        }
        QSignalSpy read(&journal, &CallJournal::callsRead);
        // Sent right behind 400 writes without waiting for them. An answer with all 200 calls
        // shows that a read takes its turn after the writes before it.
        const quint64 request = journal.requestCalls({});
        QTRY_COMPARE_WITH_TIMEOUT(read.size(), 1, 60000);
        QCOMPARE(read[0][0].value<quint64>(), request);
        const auto calls = read[0][1].value<QList<CallRecord>>();
        QStringList newestFirst = sent;
        std::reverse(newestFirst.begin(), newestFirst.end());
        QCOMPARE(numbersOf(calls), newestFirst);
        // The last in the list is the first call recorded; Skipped shows that its second write
        // replaced Searching.
        QCOMPARE(calls.last().searches.value(0).state, DirectorySearchRecord::State::Skipped);
        QCOMPARE(failures.size(), 0);
        journal.recordCall(call("last", now.addSecs(1)));
    } // the destructor finishes the last write
    CallJournalFile file(path, "burst-after");
    QString error;
    // The 200 calls of the burst and the one recorded just before the journal was destroyed.
    QCOMPARE(file.calls({}, &error)->size(), 201);
}

void CallJournalTest::threadReportsFailuresAndGoesOn() {
    QFile::link("/dev/full", m_dir.filePath("thread-full.db"));
    CallJournal journal(m_dir.filePath("thread-full.db"));
    QSignalSpy failures(&journal, &CallJournal::writeFailed);
    const int key = journal.recordCall(call("5551234", QDateTime::currentDateTimeUtc()));
    journal.recordSearch(key, search("Private", DirectorySearchRecord::State::Found, 1));
    // A second call after the failure shows that the thread still takes work and reports again.
    journal.recordCall(call("345678", QDateTime::currentDateTimeUtc()));
    journal.waitForPendingWrites();
    QTRY_COMPARE_WITH_TIMEOUT(failures.size(), 2, 60000); // one per call; no search of a lost call
    QVERIFY(!failures[0][0].toString().isEmpty());
}

// Runs the tests with an event loop, which the spies and waits need, but without a GUI, so no
// display is required.
QTEST_GUILESS_MAIN(CallJournalTest)
#include "test_call_journal.moc"
