// A desk on a PostgreSQL hot standby: the test starts a primary and a streaming standby of
// its own (tests/support/pg-cluster start and standby, each with its socket folder), builds
// editions on the primary with quorvex-mkdb, and searches the standby through the shell's
// search layer, which sees each edition once the standby has replayed it.
#include "DirectoryDatabase.h"
#include "MkdbRun.h"
#include "PgCluster.h"
#include "PostgresSession.h"
#include "SearchTestHost.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTest>
#include <QThread>

class TestPgStandby : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void aDeskOnTheStandbySeesEachEditionOnceReplayed();
    void nothingCanBeBuiltOnTheStandby();

private:
    // Waits until the standby has replayed everything the primary has written so far.
    bool standbyHasCaughtUp();
    // quorvex-mkdb building an edition of N subscribers (seed N) on the primary.
    int buildOnPrimary(int subscribers);
    // Rows found by a search of every subscriber (phone begins with "%") on the standby.
    int subscribersFoundOnStandby(DirectoryDatabase& database);

    QString m_primary, m_standby;
    bool m_started = false;
};

void TestPgStandby::initTestCase() {
    const QString stem =
        QStringLiteral("/tmp/quorvex-pg-standby-%1-").arg(QCoreApplication::applicationPid());
    m_primary = stem + QStringLiteral("primary");
    m_standby = stem + QStringLiteral("standby");
    m_started = true;
    QVERIFY(runPgCluster({QStringLiteral("start"), m_primary}));
    QVERIFY(runPgCluster({QStringLiteral("standby"), m_standby, m_primary}));
    PostgresSession standby(clusterUri(m_standby, QStringLiteral("postgres")));
    QCOMPARE(standby.value(QStringLiteral("select pg_is_in_recovery()")), QStringLiteral("t"));
}

void TestPgStandby::cleanupTestCase() {
    if (!m_started)
        return;
    runPgCluster({QStringLiteral("stop"), m_standby});
    runPgCluster({QStringLiteral("stop"), m_primary});
}

bool TestPgStandby::standbyHasCaughtUp() {
    PostgresSession primary(clusterUri(m_primary, QStringLiteral("postgres")));
    const QString written = primary.value(QStringLiteral("select pg_current_wal_lsn()"));
    PostgresSession standby(clusterUri(m_standby, QStringLiteral("postgres")));
    const QString caughtUp =
        QStringLiteral("select pg_last_wal_replay_lsn() >= '%1'::pg_lsn").arg(written);
    const QDeadlineTimer deadline(60000);
    while (standby.value(caughtUp) != QStringLiteral("t")) {
        if (deadline.hasExpired())
            return false;
        QThread::msleep(20);
    }
    return true;
}

int TestPgStandby::buildOnPrimary(int subscribers) {
    return runMkdb({QStringLiteral("--private"), QString::number(subscribers),
                    QStringLiteral("--plants"), QStringLiteral("10"), QStringLiteral("--seed"),
                    QString::number(subscribers),
                    clusterUri(m_primary, QStringLiteral("postgres"))})
        .exitCode;
}

int TestPgStandby::subscribersFoundOnStandby(DirectoryDatabase& database) {
    ConditionSlots conditions;
    setCondition(conditions, database.description(), 0, QStringLiteral("phone"),
                 QStringLiteral("%"));
    SearchTestHost host;
    const SearchOutcome outcome = runSearchAndWait(database, conditions, true, host);
    if (outcome.kind != SearchOutcome::Kind::Completed) {
        qWarning("search on the standby failed: %s", qPrintable(outcome.errorText));
        return -1;
    }
    return outcome.foundCount;
}

void TestPgStandby::aDeskOnTheStandbySeesEachEditionOnceReplayed() {
    QString error;
    const auto setting = parseConnectionSetting(
        QStringLiteral("postgresql://postgres@/postgres?host=%1").arg(m_standby), &error);
    QVERIFY2(setting, qPrintable(error));
    // One desk, one connection kept across the editions, as a shell keeps it.
    DirectoryDatabase desk(directoryDescription(DirectoryId::Private), *setting);
    for (const int subscribers : {300, 450, 200}) {
        QCOMPARE(buildOnPrimary(subscribers), 0);
        QVERIFY(standbyHasCaughtUp());
        QCOMPARE(subscribersFoundOnStandby(desk), subscribers);
    }
    // The standby is the primary's copy: the same rows, not just as many.
    PostgresSession primary(clusterUri(m_primary, QStringLiteral("postgres")));
    PostgresSession standby(clusterUri(m_standby, QStringLiteral("postgres")));
    const QString digest = QStringLiteral(
        "select md5(string_agg(fio || phone || coalesce(bldg, '') || coalesce(aprt, ''), ',' "
        "order by phone)) from priv_phones");
    QCOMPARE(standby.value(digest), primary.value(digest));
}

void TestPgStandby::nothingCanBeBuiltOnTheStandby() {
    QCOMPARE(buildOnPrimary(250), 0);
    QVERIFY(standbyHasCaughtUp());
    const MkdbRun run =
        runMkdb({QStringLiteral("--private"), QStringLiteral("10"), QStringLiteral("--plants"),
                 QStringLiteral("1"), clusterUri(m_standby, QStringLiteral("postgres"))});
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.errors.contains(QStringLiteral("quorvex-mkdb: ")), qPrintable(run.errors));
    PostgresSession standby(clusterUri(m_standby, QStringLiteral("postgres")));
    QCOMPARE(standby.value(QStringLiteral("select count(*) from priv_phones")),
             QStringLiteral("250"));
}

QTEST_GUILESS_MAIN(TestPgStandby)
#include "test_pg_standby.moc"
