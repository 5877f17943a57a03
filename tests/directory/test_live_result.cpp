// The live result: rows fetched in chunks from the database thread as the view asks,
// a bounded cache, a walk over every record, and chunks of an earlier search dropped.
#include "DirectoryDatabase.h"
#include "DirectoryFixture.h"
#include "LiveResult.h"
#include "SearchTestHost.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

constexpr int BulkRows = 10000;

const DirectoryDescription& privateDirectory() {
    return directoryDescription(DirectoryId::Private);
}

ConditionSlots fioBeginsWith(const QString& text) {
    ConditionSlots conditions;
    setCondition(conditions, privateDirectory(), 0, QStringLiteral("fio"), text);
    return conditions;
}

QString bulkName(int i) {
    return QStringLiteral("МАССОВАЯ %1").arg(i, 6, 10, QChar(u'0'));
}

} // namespace

class TestLiveResult : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void rowsArriveAsTheViewAsks();
    void cacheStaysSmall();
    void walksEveryRecordInOrder();
    void chunksOfAnEarlierSearchAreDropped();

private:
    QTemporaryDir m_dir;
    QString m_file;
    std::unique_ptr<DirectoryDatabase> m_database;
    std::unique_ptr<QAbstractItemModelTester> m_tester;
    SearchTestHost m_host;
};

void TestLiveResult::initTestCase() {
    m_file = m_dir.filePath(QStringLiteral("live.db"));
    QCOMPARE(DirectoryFixture::createSqliteFile(m_file, BulkRows), QString());
}

void TestLiveResult::init() {
    ConnectionSetting setting;
    setting.databaseName = m_file;
    m_database = std::make_unique<DirectoryDatabase>(privateDirectory(), setting);
    const SearchOutcome outcome =
        runSearchAndWait(*m_database, fioBeginsWith(QStringLiteral("МАССОВАЯ")), false, m_host);
    QCOMPARE(outcome.kind, SearchOutcome::Kind::Completed);
    QCOMPARE(m_host.bound, m_database->liveResult());
    m_tester = std::make_unique<QAbstractItemModelTester>(
        m_database->liveResult(), QAbstractItemModelTester::FailureReportingMode::QtTest);
}

void TestLiveResult::cleanup() {
    m_tester.reset();
    m_database.reset();
}

void TestLiveResult::rowsArriveAsTheViewAsks() {
    LiveResult* live = m_database->liveResult();
    QCOMPARE(live->rowCount(), BulkRows);
    QCOMPARE(live->recordCount(), BulkRows);
    QVERIFY(!live->isResultCopy());
    const QModelIndex far = live->index(7777, 0);
    QSignalSpy changed(live, &QAbstractItemModel::dataChanged);
    QVERIFY(!live->data(far, Qt::DisplayRole).isValid()); // not fetched yet: empty
    QTRY_COMPARE(live->data(far, Qt::DisplayRole).toString(), bulkName(7777));
    QVERIFY(!changed.isEmpty());
    const QModelIndex topLeft = changed.last().at(0).toModelIndex();
    QVERIFY(topLeft.row() <= 7777 && topLeft.row() % LiveResult::ChunkRows == 0);
    QCOMPARE(live->data(live->index(7777, 1), Qt::DisplayRole).toString(),
             QString::number(9007777));
}

void TestLiveResult::cacheStaysSmall() {
    LiveResult* live = m_database->liveResult();
    const int chunks = BulkRows / LiveResult::ChunkRows;
    for (int c = 0; c < chunks; ++c) {
        const QModelIndex index = live->index(c * LiveResult::ChunkRows, 0);
        live->data(index, Qt::DisplayRole);
        QTRY_VERIFY(live->data(index, Qt::DisplayRole).isValid());
        QVERIFY(live->cachedChunkCount() <= LiveResult::MaxCachedChunks);
    }
    // A chunk not used since long ago was let go; asking again brings it back.
    const QModelIndex early = live->index(LiveResult::ChunkRows, 0);
    QVERIFY(!live->data(early, Qt::DisplayRole).isValid());
    QTRY_COMPARE(live->data(early, Qt::DisplayRole).toString(), bulkName(LiveResult::ChunkRows));
}

void TestLiveResult::walksEveryRecordInOrder() {
    LiveResult* live = m_database->liveResult();
    qint64 expected = 0;
    int largestCache = 0;
    QString error;
    const bool ok = live->forEachRecord(
        [&](qint64 index, const QStringList& values) {
            if (index != expected || values.value(0) != bulkName(int(index)))
                return false;
            largestCache = std::max(largestCache, live->cachedChunkCount());
            ++expected;
            return true;
        },
        &error);
    QVERIFY2(ok, qPrintable(error));
    QCOMPARE(expected, BulkRows);
    QVERIFY(largestCache <= LiveResult::MaxCachedChunks);
}

void TestLiveResult::chunksOfAnEarlierSearchAreDropped() {
    LiveResult* live = m_database->liveResult();
    live->data(live->index(0, 0), Qt::DisplayRole); // asked for, not yet here
    // A new search replaces the result before that chunk arrives.
    const SearchOutcome outcome =
        runSearchAndWait(*m_database, fioBeginsWith(QStringLiteral("ИВАНОВА")), false, m_host);
    QCOMPARE(outcome.foundCount, 1);
    QCOMPARE(live->rowCount(), 1);
    QTRY_COMPARE(live->data(live->index(0, 0), Qt::DisplayRole).toString(),
                 QStringLiteral("ИВАНОВА М.П."));
    QTest::qWait(20);
    QCOMPARE(live->data(live->index(0, 0), Qt::DisplayRole).toString(),
             QStringLiteral("ИВАНОВА М.П."));
    QCOMPARE(live->cachedChunkCount(), 1);
}

QTEST_GUILESS_MAIN(TestLiveResult)
#include "test_live_result.moc"
