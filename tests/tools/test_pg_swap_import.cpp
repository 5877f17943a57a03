// A new edition of a PostgreSQL directory in use: quorvex-mkdb builds it beside the live one
// and swaps it in, as desks go on searching. The throwaway cluster of the test run (its
// folder in QUORVEX_PG_DIR); each test a database of its own, the roles shared.
#include "MkdbRun.h"
#include "PostgresSession.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QTest>
#include <QThread>

#include <csignal>
#include <functional>

namespace {

// The join counts a subscriber only if its street is found as well. The tests compare the result
// with the number given to --private, so a build with 200 must read back as 200.
const QString PrivateCount =
    QStringLiteral("select count(*) from priv_phones a, streets b where a.str_id = b.str_id");
const QString PlantsCount =
    QStringLiteral("select count(*) from plant_address a, plant_phones b, streets c "
                   "where a.str_id = c.str_id and a.abon_id = b.abon_id");

// Waits (polling, never a fixed sleep) until the condition holds; false after a minute.
bool waitUntil(const std::function<bool()>& condition) {
    // The condition is tried before the deadline is looked at, so it runs at least once, and the
    // minute is checked only between two polls.
    const QDeadlineTimer deadline(60000);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QThread::msleep(20);
    }
    return true;
}

} // namespace

// Each test runs quorvex-mkdb as a separate process and watches it through sessions of its own. An
// open transaction that has read the live tables stops the build at its swap for as long as the
// test likes, which makes a passing moment one that can be tested.
class TestPgSwapImport : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void aSearchWaitsOnlyForTheSwap();
    void ownerPrivilegesAndGrantCarryOver();
    void aKilledBuildLeavesTheLiveEdition_data();
    void aKilledBuildLeavesTheLiveEdition();
    void aSecondBuildIsRefusedWhileOneRuns();
    void aRefusedBuildLeavesTheLiveEdition_data();
    void aRefusedBuildLeavesTheLiveEdition();
    void grantGoesWithAPostgresBuildOnly_data();
    void grantGoesWithAPostgresBuildOnly();

private:
    QString uri(const QString& user = QStringLiteral("postgres")) const {
        return clusterUri(m_socketFolder, m_database, user);
    }
    // quorvex-mkdb --private N --plants 20 --seed N into the test's database.
    QStringList buildArguments(int subscribers, const QString& user = QStringLiteral("postgres"),
                               const QStringList& extra = {}) const {
        // The seed follows the number of subscribers, so the same number asks for the same
        // directory again. The target goes last, after the extra options.
        return QStringList{"--private", QString::number(subscribers), "--plants", "20",
                           "--seed",    QString::number(subscribers)} +
               extra + QStringList{uri(user)};
    }
    // Returns as soon as the process runs, unlike runMkdb, whose result already has an exit code.
    // The caller can then act on a build that is still going.
    void startBuild(QProcess& process, const QStringList& arguments) const {
        process.start(mkdbProgram(), arguments);
        QVERIFY(process.waitForStarted());
    }
    // The build's session in the database, from pg_stat_activity: its last statement.
    QString buildStatement(PostgresSession& watcher) const {
        // The answer is empty when no build is connected, and the kill test relies on that to see
        // the dead session go. The query expects one build at a time in the database.
        return watcher.value(QStringLiteral("select query from pg_stat_activity where datname = "
                                            "'%1' and application_name = 'quorvex-mkdb'")
                                 .arg(m_database));
    }
    // The poll may catch the build at the lock itself or at the savepoint statement beside it, so
    // either counts as waiting.
    bool buildIsWaitingForTheSwap(PostgresSession& watcher) const {
        const QString statement = buildStatement(watcher);
        return statement.startsWith(QStringLiteral("lock table")) ||
               statement.contains(QStringLiteral("savepoint swap"));
    }
    // What must hold of the database after a build that did not happen: the edition of
    // `subscribers` rows, and nothing of the new one.
    void verifyLiveEditionOnly(int subscribers);

    QString m_socketFolder;
    QString m_database;
    // Goes up with every init, so each data row of a test gets a new database name too.
    int m_databases = 0;
};

void TestPgSwapImport::initTestCase() {
    m_socketFolder = qEnvironmentVariable("QUORVEX_PG_DIR");
    // A skip in initTestCase skips all the tests of the class, so none of them runs without a
    // cluster.
    if (m_socketFolder.isEmpty())
        QSKIP("no PostgreSQL cluster: QUORVEX_PG_DIR is not set (ctest starts one)");
    PostgresSession admin(clusterUri(m_socketFolder, QStringLiteral("postgres")));
    QVERIFY(admin.isOpen());
    // Roles belong to the whole cluster and may be left from an earlier run. What a role owns or
    // was granted must go first, as PostgreSQL refuses to drop a role that is still referred to.
    // The first two results are ignored because on a new cluster the roles do not exist; only the
    // creation must succeed.
    for (const char* role : {"swap_owner", "swap_desk", "swap_other_desk"}) {
        admin.run(QStringLiteral("drop owned by %1").arg(QLatin1String(role)));
        admin.run(QStringLiteral("drop role if exists %1").arg(QLatin1String(role)));
        QCOMPARE(admin.run(QStringLiteral("create role %1 login").arg(QLatin1String(role))),
                 QString());
    }
}

void TestPgSwapImport::init() {
    // The process id and the counter give names such as swap_4711_1, so two test processes on one
    // cluster do not meet.
    m_database =
        QStringLiteral("swap_%1_%2").arg(QCoreApplication::applicationPid()).arg(++m_databases);
    PostgresSession admin(clusterUri(m_socketFolder, QStringLiteral("postgres")));
    // The owner role imports, as an administrator sets it up: the database is its own.
    QCOMPARE(admin.run(QStringLiteral("create database %1 owner swap_owner").arg(m_database)),
             QString());
}

void TestPgSwapImport::cleanup() {
    PostgresSession admin(clusterUri(m_socketFolder, QStringLiteral("postgres")));
    // The session is in the postgres database because PostgreSQL cannot drop the one it is
    // connected to. The force option ends sessions still open there, such as that of a build left
    // by a failed test, which would otherwise block the drop.
    admin.run(QStringLiteral("drop database if exists %1 with (force)").arg(m_database));
}

void TestPgSwapImport::verifyLiveEditionOnly(int subscribers) {
    PostgresSession session(uri());
    QCOMPARE(session.value(PrivateCount), QString::number(subscribers));
    // The new edition is built in this schema. It must be gone after a successful swap as well,
    // which is why tests also call this method for the edition just put in.
    QCOMPARE(session.value(QStringLiteral("select count(*) from pg_namespace where nspname = "
                                          "'quorvex_new_edition'")),
             QStringLiteral("0"));
    // Only ordinary tables count (relkind 'r'), so indexes do not disturb the four, nor does the
    // view that one of the refused builds is given.
    QCOMPARE(session.value(QStringLiteral("select count(*) from pg_class c join pg_namespace n on "
                                          "n.oid = c.relnamespace where n.nspname = 'public' "
                                          "and c.relkind = 'r'")),
             QStringLiteral("4"));
}

void TestPgSwapImport::aSearchWaitsOnlyForTheSwap() {
    QCOMPARE(runMkdb(buildArguments(200, QStringLiteral("swap_owner"))).exitCode, 0);
    PostgresSession owner(uri(QStringLiteral("swap_owner")));
    // The tables belong to swap_owner, so the desk can read nothing until this grant. Its later
    // searches on the new edition work only if the swap carries the grant over.
    QCOMPARE(owner.run(QStringLiteral(
                 "grant select on priv_phones, streets, plant_address, plant_phones to swap_desk")),
             QString());

    // A desk in the middle of a long search holds the live tables.
    PostgresSession holder(uri(QStringLiteral("swap_desk")));
    // A select keeps its shared table lock until its transaction ends. Without this begin the lock
    // would go with the statement, and the build would swap at once instead of waiting.
    QCOMPARE(holder.run(QStringLiteral("begin")), QString());
    QCOMPARE(holder.value(PrivateCount), QStringLiteral("200"));

    QProcess build;
    startBuild(build, buildArguments(300));
    PostgresSession watcher(uri());
    QVERIFY2(waitUntil([&] { return buildIsWaitingForTheSwap(watcher); }),
             qPrintable(buildStatement(watcher)));

    // The whole edition is built and only the swap waits; another desk's searches go on
    // and never wait long for a lock (the old way held the tables from the build's start).
    PostgresSession desk(uri(QStringLiteral("swap_desk")));
    // In PostgreSQL a reader queues behind an exclusive lock request that is itself waiting. If
    // the build left its request in the queue for long, a search here would hit the five seconds
    // and fail rather than hang the test.
    QCOMPARE(desk.run(QStringLiteral("set lock_timeout = '5s'")), QString());
    for (int round = 0; round < 5; ++round) {
        QCOMPARE(desk.value(PrivateCount), QStringLiteral("200"));
        QCOMPARE(desk.value(PlantsCount).isEmpty(), false);
    }
    // Shows that the five rounds ran during the wait: had the build already ended, they would have
    // proved nothing.
    QVERIFY(build.state() == QProcess::Running);

    // Ends the shared locks of the long search, the one thing the build was waiting for.
    QCOMPARE(holder.run(QStringLiteral("commit")), QString());
    QVERIFY(build.waitForFinished(60000));
    QCOMPARE(build.exitCode(), 0);
    // The same session, no reconnect: the next search reads the new edition.
    QCOMPARE(desk.value(PrivateCount), QStringLiteral("300"));
    QVERIFY(!desk.value(PlantsCount).startsWith(QStringLiteral("<failed")));
    // Every index and the planner's statistics came with it.
    QCOMPARE(desk.value(QStringLiteral("select count(*) from pg_indexes where schemaname = "
                                       "'public' and tablename in ('priv_phones', 'streets', "
                                       "'plant_address', 'plant_phones')")),
             QStringLiteral("15"));
    // This is the planner's stored estimate, not a live count, so it reads 300 only if statistics
    // were gathered for the new table.
    QCOMPARE(desk.value(QStringLiteral(
                 "select reltuples from pg_class where oid = 'priv_phones'::regclass")),
             QStringLiteral("300"));
    verifyLiveEditionOnly(300);
}

void TestPgSwapImport::ownerPrivilegesAndGrantCarryOver() {
    QCOMPARE(runMkdb(buildArguments(100, QStringLiteral("swap_owner"))).exitCode, 0);
    PostgresSession owner(uri(QStringLiteral("swap_owner")));
    // The grants give three cases to carry over: select alone on priv_phones, select plus update
    // with grant option on streets, and none at all on the plant tables, whose relacl is null and
    // shows as '-'.
    QCOMPARE(owner.run(QStringLiteral("grant select on priv_phones, streets to swap_desk")),
             QString());
    QCOMPARE(owner.run(QStringLiteral("grant update on streets to swap_desk with grant option")),
             QString());
    // One line per table with its name, owner and privileges. The order by keeps the lines in the
    // same places before and after the build, so the lists can be compared whole.
    const QString acl = QStringLiteral(
        "select c.relname || ' ' || pg_get_userbyid(c.relowner) || ' ' || coalesce(c.relacl::text, "
        "'-') from pg_class c where c.relname in ('priv_phones', 'streets', 'plant_address', "
        "'plant_phones') and c.relkind = 'r' order by 1");
    const QStringList before = owner.rows(acl);

    // The superuser imports, another desk is granted: the owner and the owner's grants stay.
    const MkdbRun run =
        runMkdb(buildArguments(150, QStringLiteral("postgres"), {"--grant", "swap_other_desk"}));
    QCOMPARE(run.exitCode, 0);
    QStringList expected = before;
    // A line ending in "swap_desk=r/swap_owner}" becomes
    // "swap_desk=r/swap_owner,swap_other_desk=r/swap_owner}". A line with '-' has no brace and
    // passes the first replacement unchanged. The second writes out the owner's default rights
    // too, because PostgreSQL makes them explicit at the first grant. The grantor is swap_owner
    // although the superuser ran the build.
    for (QString& line : expected) {
        line.replace(QStringLiteral("}"), QStringLiteral(",swap_other_desk=r/swap_owner}"));
        if (line.endsWith(QStringLiteral(" -")))
            line.replace(QStringLiteral(" -"), QStringLiteral(" {swap_owner=arwdDxt/swap_owner,"
                                                              "swap_other_desk=r/swap_owner}"));
    }
    QCOMPARE(owner.rows(acl), expected);

    // Each desk's role reads what it was given, through its grants alone.
    PostgresSession desk(uri(QStringLiteral("swap_desk")));
    QCOMPARE(desk.value(PrivateCount), QStringLiteral("150"));
    PostgresSession otherDesk(uri(QStringLiteral("swap_other_desk")));
    QCOMPARE(otherDesk.value(PrivateCount), QStringLiteral("150"));
    QVERIFY(!otherDesk.value(PlantsCount).startsWith(QStringLiteral("<failed")));
    // swap_desk was never granted the plant tables, so its search must still fail: the swap may
    // not widen anyone's rights.
    QVERIFY(desk.value(PlantsCount).startsWith(QStringLiteral("<failed")));
}

void TestPgSwapImport::aKilledBuildLeavesTheLiveEdition_data() {
    QTest::addColumn<bool>("whileCopying");
    QTest::newRow("while copying the rows") << true;
    QTest::newRow("while waiting for the swap") << false;
}

void TestPgSwapImport::aKilledBuildLeavesTheLiveEdition() {
    QFETCH(bool, whileCopying);
    QCOMPARE(runMkdb(buildArguments(100, QStringLiteral("swap_owner"))).exitCode, 0);
    PostgresSession holder(uri());
    // Only the second case needs the live tables held. While the rows are copied, the build is
    // caught by its size alone.
    if (!whileCopying) {
        QCOMPARE(holder.run(QStringLiteral("begin")), QString());
        QCOMPARE(holder.value(PrivateCount), QStringLiteral("100"));
    }
    QProcess build;
    // 400000 subscribers keep the copy going long enough for a poll every 20 ms to see it; 150
    // bring the build to its swap quickly.
    startBuild(build, buildArguments(whileCopying ? 400000 : 150));
    PostgresSession watcher(uri());
    QVERIFY2(waitUntil([&] {
                 return whileCopying ? buildStatement(watcher).startsWith(QStringLiteral("copy "))
                                     : buildIsWaitingForTheSwap(watcher);
             }),
             qPrintable(buildStatement(watcher)));
    ::kill(static_cast<pid_t>(build.processId()), SIGKILL);
    QVERIFY(build.waitForFinished(60000));
    QCOMPARE(build.exitStatus(), QProcess::CrashExit);
    // Must follow the kill, or the living build could finish its swap. It frees the tables, so the
    // dead build's session no longer sits in its lock wait. In the copying case no transaction is
    // open, and the result is not checked.
    holder.run(QStringLiteral("commit"));

    // The server ends the dead build's session once it notices; its transaction goes with it.
    QVERIFY(waitUntil([&] { return buildStatement(watcher).isEmpty(); }));
    verifyLiveEditionOnly(100);
    // The next build is not refused and nothing of the dead one is in its way.
    QCOMPARE(runMkdb(buildArguments(120)).exitCode, 0);
    // The count moves from 100 to 120, so this build did swap, and the schema check shows that it
    // cleared up after itself.
    verifyLiveEditionOnly(120);
}

void TestPgSwapImport::aSecondBuildIsRefusedWhileOneRuns() {
    QCOMPARE(runMkdb(buildArguments(100)).exitCode, 0);
    // Holding the tables keeps the first build at its swap, so it is certain to be running when
    // the second one starts.
    PostgresSession holder(uri());
    QCOMPARE(holder.run(QStringLiteral("begin")), QString());
    QCOMPARE(holder.value(PrivateCount), QStringLiteral("100"));
    QProcess first;
    startBuild(first, buildArguments(150));
    PostgresSession watcher(uri());
    QVERIFY(waitUntil([&] { return buildIsWaitingForTheSwap(watcher); }));

    // This call waits for the second build to end while the first is still held up. The second
    // must therefore give up by itself; if it queued behind the first, neither could go on before
    // the commit below.
    const MkdbRun second = runMkdb(buildArguments(170));
    QCOMPARE(second.exitCode, 1);
    QVERIFY2(second.errors.contains(QStringLiteral("another quorvex-mkdb is building")),
             qPrintable(second.errors));
    QVERIFY2(second.errors.contains(QStringLiteral("nothing changed")), qPrintable(second.errors));

    QCOMPARE(holder.run(QStringLiteral("commit")), QString());
    QVERIFY(first.waitForFinished(60000));
    QCOMPARE(first.exitCode(), 0);
    // 150 is the first build's edition; 170 would mean that the refused one had got through.
    verifyLiveEditionOnly(150);
}

void TestPgSwapImport::aRefusedBuildLeavesTheLiveEdition_data() {
    // The preparation is SQL run by the superuser after the first build, with %1 for the database
    // name; an empty one means there is nothing to prepare.
    QTest::addColumn<QString>("preparation");
    QTest::addColumn<QStringList>("extra");
    QTest::addColumn<QString>("message");
    QTest::newRow("no such role to grant")
        << QString() << QStringList{"--grant", "swap_nobody"} << "has no role swap_nobody";
    // PostgreSQL refuses to drop a table that a view depends on, so this build fails at removing
    // the old table, and the live edition must come back whole.
    QTest::newRow("a view of the administrator's on a live table")
        << "create view swap_view as select fio from priv_phones" << QStringList()
        << "statement failed (drop table";
    // The importer still owns the live tables but can no longer create a schema in the database,
    // so there is no place to build the new edition.
    QTest::newRow("an importer without rights on the database")
        << "revoke create on database %1 from swap_owner; alter database %1 owner to postgres"
        << QStringList() << "statement failed (create schema";
}

void TestPgSwapImport::aRefusedBuildLeavesTheLiveEdition() {
    QFETCH(QString, preparation);
    QFETCH(QStringList, extra);
    QFETCH(QString, message);
    QCOMPARE(runMkdb(buildArguments(100, QStringLiteral("swap_owner"))).exitCode, 0);
    if (!preparation.isEmpty()) {
        PostgresSession admin(uri());
        // The replacement works on a copy and leaves a statement without %1 as it is, whereas arg
        // would warn about the missing marker.
        QCOMPARE(admin.run(QString(preparation).replace(QStringLiteral("%1"), m_database)),
                 QString());
    }
    // The build runs as swap_owner and not as the superuser, whom the missing rights of the last
    // case would not stop.
    const MkdbRun run = runMkdb(buildArguments(150, QStringLiteral("swap_owner"), extra));
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.errors.contains(message), qPrintable(run.errors));
    verifyLiveEditionOnly(100);
}

void TestPgSwapImport::grantGoesWithAPostgresBuildOnly_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("message");
    QTest::newRow("an SQLite target")
        << QStringList{"--private", "1", "--plants", "1", "--grant", "desk", "/tmp/never-built.db"}
        << "goes with a postgresql:// TARGET";
    QTest::newRow("with --add-indexes")
        << QStringList{"--add-indexes", "--grant", "desk", "postgresql:///never"}
        << "not with '--add-indexes'";
    QTest::newRow("an empty role")
        << QStringList{"--private", "1", "--plants", "1", "--grant=", "postgresql:///never"}
        << "empty ROLE of '--grant'";
}

void TestPgSwapImport::grantGoesWithAPostgresBuildOnly() {
    QFETCH(QStringList, arguments);
    QFETCH(QString, message);
    const MkdbRun run = runMkdb(arguments);
    // A wrong command line ends with 2, while a build refused by the database ends with 1 in the
    // tests above.
    QCOMPARE(run.exitCode, 2);
    QVERIFY2(run.errors.contains(message), qPrintable(run.errors));
    // The arguments must be refused before the target is opened, as opening an SQLite target could
    // leave a file behind.
    QVERIFY(!QFile::exists(QStringLiteral("/tmp/never-built.db")));
}

QTEST_GUILESS_MAIN(TestPgSwapImport)
#include "test_pg_swap_import.moc"
