// Faults of the directory database under a search, on a real SQLite file and on a PostgreSQL
// server of this test's own (started here, so that it may be stopped and started again):
// the file locked, deleted or replaced, the server gone and back, and caller numbers full of
// quotes, wildcards and shell characters, which must reach the search as plain text (also
// through ODBC, with the SQLite ODBC driver).
#include "DirectoryDatabase.h"
#include "DirectoryFixture.h"
#include "ResultCopy.h"
#include "SearchTestHost.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

#include <cstdio>
#include <functional>
#include <memory>

namespace {

// Longer than any bound the search itself keeps (the SQLite busy timeout, the server's
// connect timeout): reaching it means the search hung.
constexpr int HangGuardMs = 20000;

const char* const OdbcDriver = "/usr/lib/x86_64-linux-gnu/odbc/libsqlite3odbc.so";

const DirectoryDescription& privateDirectory() {
    return directoryDescription(DirectoryId::Private);
}

ConditionSlots phoneCondition(const QString& phone, MatchType type = MatchType::BeginsWith) {
    ConditionSlots conditions;
    setCondition(conditions, privateDirectory(), 0, QStringLiteral("phone"), phone, type);
    return conditions;
}

ConnectionSetting sqliteFile(const QString& path) {
    ConnectionSetting setting;
    setting.databaseName = path;
    return setting;
}

// Caller numbers as a modem may send them with the check switched off: each is the phone of
// one subscriber of its own. Seven characters at most, the column's declared width.
const QStringList& hostileNumbers() {
    static const QStringList numbers{
        QStringLiteral("1'2\"3;4"), // quotes and a statement end
        QStringLiteral("5\\6%7_8"), // a backslash and both like wildcards
        QStringLiteral("$(id);"),   // a command substitution
        QStringLiteral("`id`|&"),   // backquotes, a pipe and a background mark
        QStringLiteral("' or 1"),   // the start of an always-true condition
        QStringLiteral("12\\"),     // a trailing backslash, the escape of some servers
    };
    return numbers;
}

QString addHostileSubscribers(QSqlDatabase& database) {
    QSqlQuery query(database);
    for (int i = 0; i < hostileNumbers().size(); ++i) {
        if (!query.prepare(QStringLiteral("insert into priv_phones values (?, ?, '1', '1', 1)")))
            return query.lastError().text();
        query.addBindValue(QStringLiteral("ЧУЖОЙ %1").arg(i));
        query.addBindValue(hostileNumbers().at(i));
        if (!query.exec())
            return query.lastError().text();
    }
    return {};
}

QStringList allPhonesOfTheFixture(QSqlDatabase& database) {
    QStringList phones;
    QSqlQuery query(QStringLiteral("select phone from priv_phones a, streets b "
                                   "where a.str_id = b.str_id"),
                    database);
    while (query.next())
        phones << query.value(0).toString();
    phones.sort();
    return phones;
}

// Every row of the four tables, in a fixed order, as one text.
QString tableDump(QSqlDatabase& database) {
    QString dump;
    for (const char* table : {"streets", "priv_phones", "plant_address", "plant_phones"}) {
        QSqlQuery query(database);
        if (!query.exec(QStringLiteral("select * from %1").arg(QLatin1String(table))))
            return query.lastError().text();
        QStringList rows;
        while (query.next()) {
            QStringList values;
            for (int c = 0; c < query.record().count(); ++c)
                values << query.value(c).toString();
            rows << values.join(u'|');
        }
        rows.sort();
        dump += QLatin1String(table) + u'\n' + rows.join(u'\n') + u'\n';
    }
    return dump;
}

QByteArray fileHash(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
}

// A connection of the test's own, closed and removed with the object.
class TestConnection {
public:
    TestConnection(const QString& driver, const std::function<void(QSqlDatabase&)>& configure)
        : m_name(QUuid::createUuid().toString()) {
        QSqlDatabase database = QSqlDatabase::addDatabase(driver, m_name);
        configure(database);
        m_opened = database.open();
        if (!m_opened)
            m_error = database.lastError().text();
    }
    ~TestConnection() {
        {
            QSqlDatabase database = QSqlDatabase::database(m_name, false);
            database.close();
        }
        QSqlDatabase::removeDatabase(m_name);
    }
    QSqlDatabase database() const { return QSqlDatabase::database(m_name, false); }
    bool isOpen() const { return m_opened; }
    QString error() const { return m_error; }

    static std::unique_ptr<TestConnection> sqlite(const QString& path) {
        return std::make_unique<TestConnection>(
            QStringLiteral("QSQLITE"),
            [path](QSqlDatabase& database) { database.setDatabaseName(path); });
    }
    static std::unique_ptr<TestConnection> postgres(const QString& socketDir,
                                                    const QString& databaseName) {
        return std::make_unique<TestConnection>(
            QStringLiteral("QPSQL"), [socketDir, databaseName](QSqlDatabase& database) {
                database.setHostName(socketDir);
                database.setUserName(QStringLiteral("postgres"));
                database.setDatabaseName(databaseName);
            });
    }

private:
    QString m_name;
    bool m_opened = false;
    QString m_error;
};

struct MatchCase {
    MatchType type;
    bool findsOnlyTheNumber; // else every other subscriber
};

const QList<MatchCase>& matchCases() {
    static const QList<MatchCase> cases{{MatchType::BeginsWith, true},
                                        {MatchType::Contains, true},
                                        {MatchType::Exact, true},
                                        {MatchType::NotBeginsWith, false},
                                        {MatchType::NotContains, false}};
    return cases;
}

} // namespace

class TestFaultsDatabase : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();

    void lockedFileFailsWithinTheBusyTimeout_data();
    void lockedFileFailsWithinTheBusyTimeout();
    void deletedFileFailsUntilItIsBack();
    void fileDeletedDuringASearch();
    void replacedFileIsReadByTheNextSearch();
    void stoppedServerFailsAndTheNextSearchReconnects();
    void callerNumberIsSearchedAsPlainText_data();
    void callerNumberIsSearchedAsPlainText();

private:
    QString freshSqliteFile(const QString& name, int bulk = 0);
    QString startServer();
    bool runCluster(const QString& action, QString* output = nullptr);
    ConnectionSetting postgresSetting() const;

    QTemporaryDir m_dir;
    QString m_pristine; // the fixture with the hostile subscribers, never opened by a search
    QString m_clusterDir;
    QString m_serverProblem; // why the server cases are skipped
    QString m_databaseName;
    QString m_postgresDumpBefore;
};

QString TestFaultsDatabase::freshSqliteFile(const QString& name, int bulk) {
    const QString path = m_dir.filePath(name);
    QFile::remove(path);
    if (bulk == 0) {
        if (!QFile::copy(m_pristine, path))
            return {};
        return path;
    }
    return DirectoryFixture::createSqliteFile(path, bulk).isEmpty() ? path : QString();
}

bool TestFaultsDatabase::runCluster(const QString& action, QString* output) {
    QProcess script;
    script.setProcessChannelMode(QProcess::MergedChannels);
    script.start(qEnvironmentVariable("QUORVEX_SOURCE_DIR") +
                     QStringLiteral("/tests/support/pg-cluster"),
                 {action, m_clusterDir});
    const bool ran = script.waitForFinished(60000) && script.exitStatus() == QProcess::NormalExit &&
                     script.exitCode() == 0;
    if (output)
        *output = QString::fromLocal8Bit(script.readAll());
    return ran;
}

QString TestFaultsDatabase::startServer() {
    if (qEnvironmentVariableIsEmpty("QUORVEX_SOURCE_DIR"))
        return QStringLiteral("QUORVEX_SOURCE_DIR is not set");
    if (QDir(QStringLiteral("/usr/lib/postgresql")).isEmpty())
        return QStringLiteral("no PostgreSQL server installed");
    // Under /tmp, where the postgres user reaches it when the tests run as root.
    m_clusterDir =
        QStringLiteral("/tmp/quorvex-pg-faults-%1").arg(QCoreApplication::applicationPid());
    QString output;
    if (!runCluster(QStringLiteral("start"), &output))
        return QStringLiteral("the cluster did not start: ") + output;
    m_databaseName = QStringLiteral("faults");
    QString error = DirectoryFixture::createPostgresDatabase(m_clusterDir, m_databaseName);
    if (!error.isEmpty())
        return error;
    auto connection = TestConnection::postgres(m_clusterDir, m_databaseName);
    if (!connection->isOpen())
        return connection->error();
    QSqlDatabase database = connection->database();
    error = addHostileSubscribers(database);
    m_postgresDumpBefore = tableDump(database);
    return error;
}

ConnectionSetting TestFaultsDatabase::postgresSetting() const {
    QString error;
    return *parseConnectionSetting(
        QStringLiteral("postgresql://postgres@/%1?host=%2").arg(m_databaseName, m_clusterDir),
        &error);
}

void TestFaultsDatabase::initTestCase() {
    QVERIFY(m_dir.isValid());
    m_pristine = m_dir.filePath(QStringLiteral("pristine.db"));
    QCOMPARE(DirectoryFixture::createSqliteFile(m_pristine), QString());
    {
        auto connection = TestConnection::sqlite(m_pristine);
        QVERIFY(connection->isOpen());
        QSqlDatabase database = connection->database();
        QCOMPARE(addHostileSubscribers(database), QString());
    }
    m_serverProblem = startServer();
    if (!m_serverProblem.isEmpty())
        qWarning("PostgreSQL cases not run: %s", qPrintable(m_serverProblem));
}

void TestFaultsDatabase::cleanupTestCase() {
    if (!m_clusterDir.isEmpty())
        runCluster(QStringLiteral("stop"));
}

void TestFaultsDatabase::lockedFileFailsWithinTheBusyTimeout_data() {
    QTest::addColumn<bool>("connectedBefore");
    QTest::newRow("connected before the lock") << true;
    QTest::newRow("first connection under the lock") << false;
}

void TestFaultsDatabase::lockedFileFailsWithinTheBusyTimeout() {
    QFETCH(bool, connectedBefore);
    const QString path = freshSqliteFile(QStringLiteral("locked.db"));
    QVERIFY(!path.isEmpty());
    DirectoryDatabase database(privateDirectory(), sqliteFile(path));
    SearchTestHost host;
    const ConditionSlots conditions = phoneCondition(QStringLiteral("12"));
    if (connectedBefore)
        QCOMPARE(runSearchAndWait(database, conditions, true, host).foundCount, 3);

    // Another program writes to the directory and holds it meanwhile.
    auto writer = TestConnection::sqlite(path);
    QVERIFY(writer->isOpen());
    QSqlQuery lock(writer->database());
    QVERIFY2(lock.exec(QStringLiteral("begin exclusive")), qPrintable(lock.lastError().text()));

    SearchOutcome outcome = runSearchAndWait(database, conditions, true, host, HangGuardMs);
    QCOMPARE(outcome.kind, SearchOutcome::Kind::Failed);
    QCOMPARE(outcome.errorText, path + QStringLiteral(": database is locked"));
    QVERIFY(!database.isSearchRunning());

    QVERIFY(lock.exec(QStringLiteral("rollback")));
    outcome = runSearchAndWait(database, conditions, true, host);
    QVERIFY2(outcome.kind == SearchOutcome::Kind::Completed, qPrintable(outcome.errorText));
    QCOMPARE(sortedPhones(*host.bound), (QStringList{"1212121", "1234567", "12\\"}));
}

void TestFaultsDatabase::deletedFileFailsUntilItIsBack() {
    const QString path = freshSqliteFile(QStringLiteral("deleted.db"));
    QVERIFY(!path.isEmpty());
    DirectoryDatabase database(privateDirectory(), sqliteFile(path));
    SearchTestHost host;
    const ConditionSlots conditions = phoneCondition(QStringLiteral("12"));
    QCOMPARE(runSearchAndWait(database, conditions, true, host).foundCount, 3);

    // The open connection could go on reading the deleted file; the search must not.
    QVERIFY(QFile::remove(path));
    SearchOutcome outcome = runSearchAndWait(database, conditions, true, host, HangGuardMs);
    QCOMPARE(outcome.kind, SearchOutcome::Kind::Failed);
    QCOMPARE(outcome.errorText, QStringLiteral("Файл базы данных не найден: ") + path);
    QVERIFY(!database.isSearchRunning());
    QVERIFY(!QFile::exists(path)); // not created by the attempt

    QVERIFY(QFile::copy(m_pristine, path));
    outcome = runSearchAndWait(database, conditions, true, host);
    QVERIFY2(outcome.kind == SearchOutcome::Kind::Completed, qPrintable(outcome.errorText));
    QCOMPARE(outcome.foundCount, 3);
}

void TestFaultsDatabase::fileDeletedDuringASearch() {
    const QString path = freshSqliteFile(QStringLiteral("vanishing.db"), 3000);
    QVERIFY(!path.isEmpty());
    DirectoryDatabase database(privateDirectory(), sqliteFile(path));
    ConditionSlots conditions;
    setCondition(conditions, privateDirectory(), 0, QStringLiteral("fio"),
                 QStringLiteral("МАССОВАЯ"));
    SearchTestHost host;
    // After a search under a small limit the next copy reads the rows from the file again,
    // record by record: the file goes in the middle of that.
    host.sizeLimitKb = 1;
    QCOMPARE(runSearchAndWait(database, conditions, true, host).resultInMemory, false);
    host.sizeLimitKb = 50000;
    bool deleted = false;
    database.setBeforeCopyRecordHook([&](qint64 record) {
        if (record == 100)
            deleted = QFile::remove(path);
    });
    // The search that was reading the file when it went ends whole: its rows were there.
    SearchOutcome outcome = runSearchAndWait(database, conditions, true, host, HangGuardMs);
    QVERIFY(deleted);
    QVERIFY2(outcome.kind == SearchOutcome::Kind::Completed, qPrintable(outcome.errorText));
    QCOMPARE(allRecords(*host.bound).size(), 3000);

    outcome = runSearchAndWait(database, conditions, true, host, HangGuardMs);
    QCOMPARE(outcome.kind, SearchOutcome::Kind::Failed);
    QVERIFY2(outcome.errorText.contains(path), qPrintable(outcome.errorText));
    QVERIFY(!database.isSearchRunning());

    database.setBeforeCopyRecordHook({});
    QCOMPARE(DirectoryFixture::createSqliteFile(path, 3000), QString());
    outcome = runSearchAndWait(database, conditions, true, host);
    QVERIFY2(outcome.kind == SearchOutcome::Kind::Completed, qPrintable(outcome.errorText));
    QCOMPARE(outcome.foundCount, 3000);
}

void TestFaultsDatabase::replacedFileIsReadByTheNextSearch() {
    // A new edition of the directory copied in place of the old one while the shell runs.
    const QString path = freshSqliteFile(QStringLiteral("edition.db"));
    QVERIFY(!path.isEmpty());
    DirectoryDatabase database(privateDirectory(), sqliteFile(path));
    SearchTestHost host;
    const ConditionSlots conditions = phoneCondition(QStringLiteral("9000"));
    QCOMPARE(runSearchAndWait(database, conditions, true, host).foundCount, 0);

    const QString edition = m_dir.filePath(QStringLiteral("edition-2.db"));
    QCOMPARE(DirectoryFixture::createSqliteFile(edition, 20), QString());
    QVERIFY(::rename(QFile::encodeName(edition).constData(), QFile::encodeName(path).constData()) ==
            0);
    const SearchOutcome outcome = runSearchAndWait(database, conditions, true, host);
    QVERIFY2(outcome.kind == SearchOutcome::Kind::Completed, qPrintable(outcome.errorText));
    QCOMPARE(outcome.foundCount, 20);
}

void TestFaultsDatabase::stoppedServerFailsAndTheNextSearchReconnects() {
    if (!m_serverProblem.isEmpty())
        QSKIP(qPrintable(m_serverProblem));
    DirectoryDatabase database(privateDirectory(), postgresSetting());
    SearchTestHost host;
    const ConditionSlots conditions = phoneCondition(QStringLiteral("12"));
    SearchOutcome outcome = runSearchAndWait(database, conditions, true, host);
    QVERIFY2(outcome.kind == SearchOutcome::Kind::Completed, qPrintable(outcome.errorText));
    QCOMPARE(outcome.foundCount, 3);

    QString output;
    QVERIFY2(runCluster(QStringLiteral("halt"), &output), qPrintable(output));
    // The open connection is dead now, and a new one finds no server: both are failures with
    // the server's words, one search each.
    for (int attempt = 0; attempt < 2; ++attempt) {
        outcome = runSearchAndWait(database, conditions, true, host, HangGuardMs);
        QCOMPARE(outcome.kind, SearchOutcome::Kind::Failed);
        QVERIFY(!outcome.errorText.trimmed().isEmpty());
        QVERIFY(!database.isSearchRunning());
    }

    QVERIFY2(runCluster(QStringLiteral("resume"), &output), qPrintable(output));
    outcome = runSearchAndWait(database, conditions, true, host);
    QVERIFY2(outcome.kind == SearchOutcome::Kind::Completed, qPrintable(outcome.errorText));
    QCOMPARE(sortedPhones(*host.bound), (QStringList{"1212121", "1234567", "12\\"}));
    // The live result reads through a connection of its own; it comes back as well.
    outcome = runSearchAndWait(database, conditions, false, host);
    QVERIFY2(outcome.kind == SearchOutcome::Kind::Completed, qPrintable(outcome.errorText));
    QCOMPARE(sortedPhones(*host.bound), (QStringList{"1212121", "1234567", "12\\"}));
}

void TestFaultsDatabase::callerNumberIsSearchedAsPlainText_data() {
    QTest::addColumn<QString>("backend");
    QTest::addColumn<int>("numberIndex");
    QTest::addColumn<int>("matchIndex");
    for (const char* backend : {"sqlite", "odbc", "postgresql"}) {
        for (int n = 0; n < hostileNumbers().size(); ++n) {
            for (int m = 0; m < matchCases().size(); ++m)
                QTest::addRow("%s: %s, match type %d", backend, qPrintable(hostileNumbers().at(n)),
                              int(matchCases().at(m).type))
                    << QString::fromLatin1(backend) << n << m;
        }
    }
}

void TestFaultsDatabase::callerNumberIsSearchedAsPlainText() {
    QFETCH(QString, backend);
    QFETCH(int, numberIndex);
    QFETCH(int, matchIndex);
    const QString number = hostileNumbers().at(numberIndex);
    const MatchCase match = matchCases().at(matchIndex);
    const bool postgres = backend == u"postgresql";
    if (postgres && !m_serverProblem.isEmpty())
        QSKIP(qPrintable(m_serverProblem));
    if (backend == u"odbc" && !QFile::exists(QString::fromLatin1(OdbcDriver)))
        QSKIP("libsqliteodbc is not installed");

    const QString path = m_dir.filePath(QStringLiteral("hostile.db"));
    if (!postgres && !QFile::exists(path))
        QVERIFY(QFile::copy(m_pristine, path));
    const QByteArray hashBefore = fileHash(path);
    ConnectionSetting setting = sqliteFile(path);
    if (postgres) {
        setting = postgresSetting();
    } else if (backend == u"odbc") {
        setting.kind = ConnectionSetting::Kind::Odbc;
        setting.databaseName =
            QStringLiteral("Driver=%1;Database=%2").arg(QString::fromLatin1(OdbcDriver), path);
    }
    const auto database = std::make_unique<DirectoryDatabase>(privateDirectory(), setting);
    SearchTestHost host;
    const SearchOutcome outcome =
        runSearchAndWait(*database, phoneCondition(number, match.type), true, host);
    QVERIFY2(outcome.kind == SearchOutcome::Kind::Completed, qPrintable(outcome.errorText));

    // A quote stays a quote: shown doubled, never ending the literal.
    const QString shown = host.statementLines.value(4);
    QVERIFY2(shown.contains(QString(number).replace(u'\'', QStringLiteral("''"))),
             qPrintable(shown));

    QStringList expected;
    {
        auto reader = TestConnection::sqlite(m_pristine);
        QSqlDatabase fixture = reader->database();
        const QStringList everyone = allPhonesOfTheFixture(fixture);
        for (const QString& phone : everyone)
            if ((phone == number) == match.findsOnlyTheNumber)
                expected << phone;
    }
    QCOMPARE(sortedPhones(*host.bound), expected);

    // Nothing in the database changed.
    if (postgres) {
        auto check = TestConnection::postgres(m_clusterDir, m_databaseName);
        QVERIFY2(check->isOpen(), qPrintable(check->error()));
        QSqlDatabase server = check->database();
        QCOMPARE(tableDump(server), m_postgresDumpBefore);
    } else {
        QCOMPARE(fileHash(path), hashBefore);
        QCOMPARE(fileHash(path), fileHash(m_pristine));
    }
}

QTEST_GUILESS_MAIN(TestFaultsDatabase)
#include "test_faults_database.moc"
