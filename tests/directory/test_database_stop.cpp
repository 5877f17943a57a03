// The end of a directory's database thread: a search that stops at its next record is waited
// for, and one that never gets there (a statement that does not come back) is left behind
// once the stop wait has passed, so that the window can close.
#include "DirectoryDatabase.h"
#include "DirectoryFixture.h"
#include "SearchTestHost.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <memory>
#include <thread>

namespace {

ConditionSlots bulkCondition() {
    ConditionSlots conditions;
    setCondition(conditions, directoryDescription(DirectoryId::Private), 0, QStringLiteral("fio"),
                 QStringLiteral("МАССОВАЯ"));
    return conditions;
}

} // namespace

class TestDatabaseStop : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void aSearchThatStopsIsWaitedFor();
    void aSearchThatNeverStopsIsLeftBehindAtTheStopWait();

private:
    // Starts a copy that reaches its hook, which holds the thread until released.
    std::unique_ptr<DirectoryDatabase> databaseHeldInACopy(SearchTestHost& host);

    QTemporaryDir m_dir;
    QString m_path;
    std::atomic<bool> m_inHook{false};
    std::atomic<bool> m_release{false};
    std::atomic<bool> m_hookReturned{false};
};

void TestDatabaseStop::initTestCase() {
    QVERIFY(m_dir.isValid());
    m_path = m_dir.filePath(QStringLiteral("stop.db"));
    QCOMPARE(DirectoryFixture::createSqliteFile(m_path, 3000), QString());
}

std::unique_ptr<DirectoryDatabase> TestDatabaseStop::databaseHeldInACopy(SearchTestHost& host) {
    m_inHook = false;
    m_release = false;
    m_hookReturned = false;
    ConnectionSetting setting;
    setting.databaseName = m_path;
    auto database =
        std::make_unique<DirectoryDatabase>(directoryDescription(DirectoryId::Private), setting);
    database->setBeforeCopyRecordHook([this](qint64 record) {
        if (record != 10)
            return;
        m_inHook = true;
        // Held like a statement that does not return; let go by the test, or after a while
        // so that a failing test still ends.
        QDeadlineTimer guard(60000);
        while (!m_release && !guard.hasExpired())
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        m_hookReturned = true;
    });
    database->startSearch(bulkCondition(), true, &host);
    return database;
}

void TestDatabaseStop::aSearchThatStopsIsWaitedFor() {
    SearchTestHost host;
    std::unique_ptr<DirectoryDatabase> database = databaseHeldInACopy(host);
    QTRY_VERIFY_WITH_TIMEOUT(m_inHook, 20000);
    // Let go soon after the destructor has begun waiting: the job stops at its next record
    // and the destructor returns once the thread has ended.
    std::thread releaser([this] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        m_release = true;
    });
    database.reset();
    releaser.join();
    QVERIFY(m_hookReturned);
}

void TestDatabaseStop::aSearchThatNeverStopsIsLeftBehindAtTheStopWait() {
    SearchTestHost host;
    std::unique_ptr<DirectoryDatabase> database = databaseHeldInACopy(host);
    QTRY_VERIFY_WITH_TIMEOUT(m_inHook, 20000);
    database->setStopWait(500);
    QElapsedTimer clock;
    clock.start();
    database.reset();
    const qint64 tookMs = clock.elapsed();
    // The job still holds its thread: the destructor did not wait for it.
    QVERIFY(!m_hookReturned);
    QVERIFY2(tookMs < 20000, qPrintable(QString::number(tookMs)));
    // Let go, the job left behind stops at its next record and posts to nobody.
    m_release = true;
    QTRY_VERIFY_WITH_TIMEOUT(m_hookReturned, 20000);
    QTest::qWait(50);
}

QTEST_GUILESS_MAIN(TestDatabaseStop)
#include "test_database_stop.moc"
