// The live result: the rows that the counting pass read, spooled to a temporary file of our
// own and mapped; one edition from the first row to the last, whatever happens to the
// database file afterwards; a snapshot still read after a new search replaced it.
#include "DirectoryDatabase.h"
#include "DirectoryFixture.h"
#include "LiveResult.h"
#include "SearchTestHost.h"
#include "SpooledRows.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <thread>

namespace {

// Builds a database of bulk subscribers once, then gives each test a fresh copy of it and a live
// search already completed on that copy, with the host holding the result as a shared snapshot.
// The tests overwrite or delete the copy, or search again, and walk the held snapshot against
// names and phones computed from the row number, so that a lost, changed or shifted row shows. One
// test leaves the database aside and feeds cells straight to the row spool.
constexpr int BulkRows = 10000;

const DirectoryDescription& privateDirectory() {
    return directoryDescription(DirectoryId::Private);
}

ConditionSlots fioBeginsWith(const QString& text) {
    ConditionSlots conditions;
    setCondition(conditions, privateDirectory(), 0, QStringLiteral("fio"), text);
    return conditions;
}

// Six digits with leading zeros keep text order the same as numeric order: 10 gives МАССОВАЯ
// 000010, which sorts before 000100.
QString bulkName(int i) {
    return QStringLiteral("МАССОВАЯ %1").arg(i, 6, 10, QChar(u'0'));
}

// Rows that are what the first edition held, in its order: the bulk names and phones.
bool isFirstEdition(const Selection& selection, int rows, QString* mismatch) {
    // The count comes first: a snapshot that lost its tail would otherwise pass, since the walk
    // below compares only the rows it is given.
    if (selection.recordCount() != rows) {
        *mismatch = QStringLiteral("%1 rows").arg(selection.recordCount());
        return false;
    }
    bool same = true;
    // Row 7777 must carry phone 9007777, so a repeated or skipped row is caught at once. Returning
    // false ends the walk at the first mismatch, and same carries the verdict out of the lambda.
    selection.forEachRecord([&](qint64 index, const QStringList& values) {
        if (values.value(0) == bulkName(int(index)) &&
            values.value(1) == QString::number(9000000 + index))
            return true;
        *mismatch = QStringLiteral("row %1: %2").arg(index).arg(values.join(u'|'));
        same = false;
        return false;
    });
    return same;
}

ConnectionSetting settingOf(const QString& file) {
    ConnectionSetting setting;
    setting.databaseName = file;
    return setting;
}

// A search of the bulk rows on a connection of its own, its reading held before row 5000:
// by then its counter and first screen are shown.
struct HeldBulkSearch {
    explicit HeldBulkSearch(const QString& file)
        : database(privateDirectory(), settingOf(file)) {
        database.setBeforeCountRowHook(hold.hook());
    }
    ~HeldBulkSearch() { hold.release(); }
    bool start() {
        return database.startSearch(fioBeginsWith(QStringLiteral("МАССОВАЯ")), false, &host) &&
               QTest::qWaitFor([this] { return host.bound && hold.reached(); }, 30000);
    }

    SearchTestHost host;
    ReadingHold hold{5000, &host.liveBound};
    DirectoryDatabase database;
};

} // namespace

class TestLiveResult : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void spoolKeepsEveryCell_data();
    void spoolKeepsEveryCell();
    void rowsAreReadableAtOnceAndHoldNoMemory();
    void replacedFileChangesOnlyTheNextSearch();
    void deletedFileLeavesTheResultReadable();
    void earlierSnapshotOutlivesANewSearch();
    void firstScreenComesBeforeTheLastRow();
    void abortWhileFillingCutsTheResult();

private:
    QTemporaryDir m_dir;
    QString m_firstEdition; // kept as it was built, copied into place for each test
    QString m_file;
    std::unique_ptr<DirectoryDatabase> m_database;
    std::unique_ptr<SearchTestHost> m_hostObject;
};

void TestLiveResult::initTestCase() {
    m_firstEdition = m_dir.filePath(QStringLiteral("first.db"));
    QCOMPARE(DirectoryFixture::createSqliteFile(m_firstEdition, BulkRows), QString());
    m_file = m_dir.filePath(QStringLiteral("live.db"));
}

// Runs before every test function, so no test sees a file that another one replaced or deleted.
// The old file is removed first because QFile::copy refuses an existing target.
void TestLiveResult::init() {
    QFile::remove(m_file);
    QVERIFY(QFile::copy(m_firstEdition, m_file));
    ConnectionSetting setting;
    setting.databaseName = m_file;
    m_database = std::make_unique<DirectoryDatabase>(privateDirectory(), setting);
    m_hostObject = std::make_unique<SearchTestHost>();
    const SearchOutcome outcome = runSearchAndWait(
        *m_database, fioBeginsWith(QStringLiteral("МАССОВАЯ")), false, *m_hostObject);
    QCOMPARE(outcome.kind, SearchOutcome::Kind::Completed);
    // The false passed above asks for a live result. Without this check the tests could pass on a
    // copy in memory, which no change of the file can reach.
    QVERIFY(m_hostObject->bound && !m_hostObject->bound->isResultCopy());
    QCOMPARE(m_hostObject->bound->recordCount(), BulkRows);
}

void TestLiveResult::cleanup() {
    m_database.reset();
    m_hostObject.reset();
}

void TestLiveResult::spoolKeepsEveryCell_data() {
    QTest::addColumn<QList<QStringList>>("rows");
    QTest::newRow("no rows") << QList<QStringList>{};
    QTest::newRow("empty cells and short rows")
        << QList<QStringList>{{"", "", ""}, {"А"}, {"", "Б", ""}};
    // 70000 letters of two bytes each make a cell of 140000 bytes, more than a 16-bit length could
    // hold, and the cells after it must still start at the right place.
    QTest::newRow("long and Cyrillic values")
        << QList<QStringList>{{QString(70000, u'Ж'), "12", "Ёлочная"}, {"x", "y", "z"}};
}

void TestLiveResult::spoolKeepsEveryCell() {
    QFETCH(QList<QStringList>, rows);
    SpooledRows::Writer writer(3);
    QVERIFY2(writer.open(), qPrintable(writer.errorText()));
    for (const QStringList& row : rows) {
        for (const QString& value : row)
            writer.appendCell(value.toUtf8().toStdString());
        writer.endRow();
    }
    const auto spooled = writer.finish();
    QVERIFY2(spooled, qPrintable(writer.errorText()));
    QCOMPARE(spooled->rowCount(), rows.size());
    QCOMPARE(spooled->memoryBytes(), 0);
    for (qsizetype r = 0; r < rows.size(); ++r)
        for (int c = 0; c < 3; ++c) {
            const std::string_view cell = spooled->cell(r, c);
            // value(c) gives an empty string past the end of a short row, so for {"А"} columns 1
            // and 2 must read as empty.
            QCOMPARE(QString::fromUtf8(cell.data(), qsizetype(cell.size())), rows[r].value(c));
        }
    // One past the last row and one past the last column give an empty view. With no rows at all,
    // row 0 is already past the end.
    QVERIFY(spooled->cell(rows.size(), 0).empty());
    QVERIFY(spooled->cell(0, 3).empty());
    // The file has no name: the temporary folder holds nothing of ours.
    QVERIFY(QDir::temp().entryList({QStringLiteral("quorvex-rows-*")}).isEmpty());
}

void TestLiveResult::rowsAreReadableAtOnceAndHoldNoMemory() {
    const SelectionPtr live = m_hostObject->bound;
    QCOMPARE(live->value(7777, 0), bulkName(7777));
    QCOMPARE(live->value(7777, 1), QString::number(9007777));
    QCOMPARE(live->value(0, 2), live->value(BulkRows - 1, 2)); // one street for all
    QCOMPARE(live->memoryBytes(), 0);
    QString mismatch;
    QVERIFY2(isFirstEdition(*live, BulkRows, &mismatch), qPrintable(mismatch));
}

void TestLiveResult::replacedFileChangesOnlyTheNextSearch() {
    const SelectionPtr live = m_hostObject->bound;
    QCOMPARE(live->value(10, 0), bulkName(10)); // browsed a little
    // Another edition is put in place, as an update of the directory does: fewer and other
    // subscribers under the same name.
    const QString next = m_dir.filePath(QStringLiteral("next.db"));
    QFile::remove(next);
    QCOMPARE(DirectoryFixture::createSqliteFile(next, 3000), QString());
    // A POSIX rename puts the new file over the old name in one step, where QFile::rename would
    // refuse the existing target.
    QVERIFY(::rename(QFile::encodeName(next).constData(), QFile::encodeName(m_file).constData()) ==
            0);

    QString mismatch;
    QVERIFY2(isFirstEdition(*live, BulkRows, &mismatch), qPrintable(mismatch));
    QCOMPARE(live->value(BulkRows - 1, 0), bulkName(BulkRows - 1));

    SearchTestHost host;
    const SearchOutcome outcome =
        runSearchAndWait(*m_database, fioBeginsWith(QStringLiteral("МАССОВАЯ")), false, host);
    QCOMPARE(outcome.kind, SearchOutcome::Kind::Completed);
    QCOMPARE(outcome.foundCount, 3000);
    QCOMPARE(host.bound->recordCount(), 3000);
    QVERIFY2(isFirstEdition(*live, BulkRows, &mismatch), qPrintable(mismatch));
}

void TestLiveResult::deletedFileLeavesTheResultReadable() {
    const SelectionPtr live = m_hostObject->bound;
    QVERIFY(QFile::remove(m_file));
    QString mismatch;
    QVERIFY2(isFirstEdition(*live, BulkRows, &mismatch), qPrintable(mismatch));
    SearchTestHost host;
    const SearchOutcome outcome =
        runSearchAndWait(*m_database, fioBeginsWith(QStringLiteral("МАССОВАЯ")), false, host);
    // With the file gone the search must fail, not make an empty database under that name and
    // report no rows.
    QCOMPARE(outcome.kind, SearchOutcome::Kind::Failed);
    QVERIFY2(isFirstEdition(*live, BulkRows, &mismatch), qPrintable(mismatch));
}

void TestLiveResult::earlierSnapshotOutlivesANewSearch() {
    // The second owner is taken before the host lets go; in the other order nothing might be left
    // to read.
    SelectionPtr reading = m_hostObject->bound;
    m_hostObject->bound.reset(); // the grid lets go, as a new search's start does
    const SearchOutcome outcome = runSearchAndWait(
        *m_database, fioBeginsWith(QStringLiteral("ИВАНОВА")), false, *m_hostObject);
    QCOMPARE(outcome.foundCount, 1);
    QCOMPARE(m_hostObject->bound->value(0, 0), QStringLiteral("ИВАНОВА М.П."));
    QString mismatch;
    QVERIFY2(isFirstEdition(*reading, BulkRows, &mismatch), qPrintable(mismatch));
}

// The counter and the first screen are shown while the rest is still being spooled; a
// reader off the GUI thread waits for the rows it needs and reads every row of the edition.
void TestLiveResult::firstScreenComesBeforeTheLastRow() {
    HeldBulkSearch search(m_file);
    QSignalSpy finished(&search.database, &DirectoryDatabase::searchFinished);
    QVERIFY(search.start());
    const SearchTestHost& host = search.host;
    QCOMPARE(host.steps, QStringList({"unbind", "statement", "counter", "bind live"}));
    QVERIFY(host.caption.startsWith(QStringLiteral("10000 (")));
    const SelectionPtr live = host.bound;
    QCOMPARE(live->recordCount(), BulkRows);
    QVERIFY(live->isFilling());
    QVERIFY(live->arrivedCount() >= 50 && live->arrivedCount() <= 5000);
    for (int r = 0; r < 50; ++r)
        QCOMPARE(live->value(r, 0), bulkName(r));
    QVERIFY(finished.isEmpty());

    QString mismatch;
    bool same = false;
    std::thread reader([&] { same = isFirstEdition(*live, BulkRows, &mismatch); });
    const auto joined = qScopeGuard([&] {
        search.hold.release();
        if (reader.joinable())
            reader.join();
    });
    search.hold.release();
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 30000);
    QCOMPARE(finished[0][0].value<SearchOutcome>().kind, SearchOutcome::Kind::Completed);
    reader.join();
    QVERIFY2(same, qPrintable(mismatch));
    QVERIFY(!live->isFilling() && !live->isCut());
    QCOMPARE(live->arrivedCount(), BulkRows);
}

// An abort while the rest is spooled ends the filling: the rows that arrived stay readable,
// the rest are never waited for, and a walk ends at the cut, which readers are told of.
void TestLiveResult::abortWhileFillingCutsTheResult() {
    HeldBulkSearch search(m_file);
    QSignalSpy aborted(&search.database, &DirectoryDatabase::searchAborted);
    QVERIFY(search.start());
    const SelectionPtr live = search.host.bound;
    QVERIFY(search.database.requestAbort());
    search.hold.release();
    QTRY_COMPARE_WITH_TIMEOUT(aborted.size(), 1, 30000);
    QVERIFY(live->isCut());
    QVERIFY(!live->isFilling());
    const qint64 arrived = live->arrivedCount();
    QVERIFY(arrived >= 50 && arrived < BulkRows);
    QCOMPARE(live->recordCount(), BulkRows);
    QVERIFY(live->value(BulkRows - 1, 0).isEmpty()); // returns, never to come
    qint64 walked = 0;
    live->forEachRecord([&](qint64 index, const QStringList& values) {
        walked += values.value(0) == bulkName(int(index)) ? 1 : 0;
        return true;
    });
    QCOMPARE(walked, arrived);
}

QTEST_GUILESS_MAIN(TestLiveResult)
#include "test_live_result.moc"
