// The same conditions return the same rows on SQLite, on PostgreSQL (the throwaway cluster
// that the test run starts; its folder comes in QUORVEX_PG_DIR) and through ODBC with the
// SQLite ODBC driver. Also: Cyrillic case, typed wildcards and hostile values.
#include "DirectoryDatabase.h"
#include "DirectoryFixture.h"
#include "SearchTestHost.h"

#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include <QSet>

#include <map>
#include <memory>
#include <optional>

namespace {

const char* const OdbcDriver = "/usr/lib/x86_64-linux-gnu/odbc/libsqlite3odbc.so";

struct Condition {
    int slot;
    const char* field;
    QString text;
    MatchType type;
};

struct Case {
    const char* name;
    DirectoryId directory;
    QList<Condition> conditions;
    QStringList phones;     // expected, sorted
    bool needsCyrillicCase; // the SQLite ODBC driver folds ASCII letters only
};

QList<Case> cases() {
    using M = MatchType;
    const auto P = DirectoryId::Private;
    const auto L = DirectoryId::Plants;
    return {
        {"phone groups and a street",
         P,
         {{0, "phone", "12", M::BeginsWith},
          {2, "phone", "34", M::Contains},
          {1, "street", "ЛЕНИНА", M::BeginsWith}},
         {"1212121", "1234567"},
         false},
        {"apostrophe in an exact street",
         P,
         {{0, "street", "О'КОННОРА", M::Exact}},
         {"3434343", "5551234"},
         false},
        {"building 1% begins with 1",
         P,
         {{0, "bldg", "1%", M::BeginsWith}},
         {"1212121", "1234567", "3434343", "6661200", "7773412", "9990000"},
         false},
        {"apartment 12 is 12 only",
         P,
         {{0, "aprt", "12", M::BeginsWith}},
         {"1234567", "5551234", "6661200"},
         false},
        {"typed _ is a wildcard",
         P,
         {{0, "fio", "П_Д", M::BeginsWith}},
         {"2225006", "2225007"},
         false},
        {"typed % is a wildcard", P, {{0, "fio", "50%", M::Contains}}, {"2225005"}, false},
        {"exact keeps _ literal", P, {{0, "fio", "ПОД_ЧЕРК", M::Exact}}, {"2225006"}, false},
        {"exact keeps % literal",
         P,
         {{0, "street", "ПЛОЩАДЬ 100%", M::Exact}},
         {"2225005", "2225006", "2225007"},
         false},
        {"Ё is not Е", P, {{0, "fio", "Ё", M::BeginsWith}}, {"7773412"}, false},
        {"Latin case", P, {{0, "fio", "SMITH", M::BeginsWith}}, {"4440101"}, false},
        {"not begins with",
         P,
         {{0, "phone", "1", M::NotBeginsWith}},
         {"2225005", "2225006", "2225007", "3434343", "4440101", "5551234", "6661200", "7773412",
          "8881212", "9990000"},
         false},
        {"Cyrillic case in a street",
         P,
         {{0, "street", "САДОВАЯ", M::BeginsWith}},
         {"6661200"},
         true},
        {"Cyrillic case, Е apart from Ё",
         P,
         {{0, "fio", "ЕЖОВ", M::BeginsWith}},
         {"6661200"},
         true},
        {"Cyrillic case in exact", P, {{0, "fio", "ЕЖОВ С.С.", M::Exact}}, {"6661200"}, true},
        {"Cyrillic case in not contains", P, {{0, "fio", "О", M::NotContains}}, {"4440101"}, true},
        {"quote and semicolon change nothing",
         P,
         {{0, "fio", "'; drop table streets; --", M::Contains}},
         {},
         false},
        {"always-true text changes nothing",
         P,
         {{0, "fio", "' or '1'='1", M::Contains}},
         {},
         false},
        {"backslash changes nothing", P, {{0, "fio", "\\'", M::Contains}}, {}, false},
        {"question mark changes nothing", P, {{0, "fio", "?", M::Contains}}, {}, false},
        {"plants: apostrophe", L, {{0, "plant", "О'ХАРЫ", M::Contains}}, {"345678"}, false},
        {"plants: Ё exact", L, {{0, "sub_name", "ПРИЁМНАЯ", M::Exact}}, {"123457"}, false},
        {"plants: Cyrillic case", L, {{0, "plant", "ЁЛКА", M::BeginsWith}}, {"777777"}, true},
        {"plants: phone and street",
         L,
         {{0, "phone", "12345", M::BeginsWith}, {0, "street", "ЛЕНИНА", M::Exact}},
         {"123456", "123457"},
         false},
    };
}

} // namespace

class TestSearchBackends : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void sameRowsOnEveryBackend_data();
    void sameRowsOnEveryBackend();
    void tablesSurviveHostileValues_data();
    void tablesSurviveHostileValues();
    void postgresSearchWorksOnceTheDatabaseIsThere();
    void liveResultKeepsItsEdition_data();
    void liveResultKeepsItsEdition();

private:
    void addBackendRows();
    DirectoryDatabase& database(const QString& backend, DirectoryId directory);
    QString preparePostgres();
    QString postgresUri(const QString& databaseName) const;

    QTemporaryDir m_dir;
    QString m_socketDir;
    std::map<QString, ConnectionSetting> m_settings;
    std::map<std::pair<QString, int>, std::unique_ptr<DirectoryDatabase>> m_databases;
};

QString TestSearchBackends::preparePostgres() {
    m_socketDir = qEnvironmentVariable("QUORVEX_PG_DIR");
    if (m_socketDir.isEmpty() || !QFile::exists(m_socketDir + QStringLiteral("/.s.PGSQL.5432")))
        return QStringLiteral("no cluster");
    const QString databaseName =
        QStringLiteral("backends_%1").arg(QCoreApplication::applicationPid());
    QString error = DirectoryFixture::createPostgresDatabase(m_socketDir, databaseName);
    if (!error.isEmpty())
        return error;
    const auto setting = parseConnectionSetting(postgresUri(databaseName), &error);
    if (!setting)
        return error;
    m_settings[QStringLiteral("postgresql")] = *setting;
    return {};
}

QString TestSearchBackends::postgresUri(const QString& databaseName) const {
    return QStringLiteral("postgresql://postgres@/%1?host=%2").arg(databaseName, m_socketDir);
}

void TestSearchBackends::initTestCase() {
    QVERIFY(m_dir.isValid());
    const QString file = m_dir.filePath(QStringLiteral("fixture.db"));
    QCOMPARE(DirectoryFixture::createSqliteFile(file), QString());
    QString error;
    m_settings[QStringLiteral("sqlite")] = *parseConnectionSetting(file, &error);

    QVERIFY2(QFile::exists(QString::fromLatin1(OdbcDriver)), "libsqliteodbc is not installed");
    const auto odbc = parseConnectionSetting(
        QStringLiteral("Driver=%1;Database=%2").arg(QString::fromLatin1(OdbcDriver), file), &error);
    QVERIFY2(odbc, qPrintable(error));
    QCOMPARE(odbc->kind, ConnectionSetting::Kind::Odbc);
    m_settings[QStringLiteral("odbc")] = *odbc;

    // Under ctest the cluster is a fixture of this test; run alone, the test says so.
    const QString postgres = preparePostgres();
    if (!postgres.isEmpty())
        qWarning("PostgreSQL rows not run: %s", qPrintable(postgres));
    QVERIFY2(postgres.isEmpty() || qEnvironmentVariableIsEmpty("QUORVEX_PG_DIR"),
             qPrintable(postgres));
}

DirectoryDatabase& TestSearchBackends::database(const QString& backend, DirectoryId directory) {
    auto& slot = m_databases[{backend, int(directory)}];
    if (!slot)
        slot = std::make_unique<DirectoryDatabase>(directoryDescription(directory),
                                                   m_settings.at(backend));
    return *slot;
}

void TestSearchBackends::addBackendRows() {
    QTest::addColumn<QString>("backend");
    QTest::addColumn<int>("caseIndex");
    QTest::addColumn<bool>("copyWanted");
    const QList<Case> all = cases();
    for (const auto& [backend, setting] : m_settings) {
        for (int i = 0; i < all.size(); ++i) {
            if (backend == u"odbc" && all[i].needsCyrillicCase)
                continue;
            // Copied into memory, and left live (its rows read in windows of the statement).
            QTest::addRow("%s: %s", qPrintable(backend), all[i].name) << backend << i << true;
            QTest::addRow("%s, live: %s", qPrintable(backend), all[i].name)
                << backend << i << false;
        }
    }
}

void TestSearchBackends::sameRowsOnEveryBackend_data() {
    addBackendRows();
}

void TestSearchBackends::sameRowsOnEveryBackend() {
    QFETCH(QString, backend);
    QFETCH(int, caseIndex);
    QFETCH(bool, copyWanted);
    const Case c = cases().at(caseIndex);
    const DirectoryDescription& directory = directoryDescription(c.directory);
    ConditionSlots conditions;
    for (const Condition& condition : c.conditions)
        setCondition(conditions, directory, condition.slot, QString::fromLatin1(condition.field),
                     condition.text, condition.type);
    SearchTestHost host;
    const SearchOutcome outcome =
        runSearchAndWait(database(backend, c.directory), conditions, copyWanted, host);
    QVERIFY2(outcome.kind == SearchOutcome::Kind::Completed, qPrintable(outcome.errorText));
    QCOMPARE(host.bound->isResultCopy(), copyWanted);
    QCOMPARE(sortedPhones(*host.bound), c.phones);
    QCOMPARE(outcome.foundCount, c.phones.size());
}

void TestSearchBackends::tablesSurviveHostileValues_data() {
    QTest::addColumn<QString>("backend");
    for (const auto& [backend, setting] : m_settings)
        QTest::newRow(qPrintable(backend)) << backend;
}

void TestSearchBackends::tablesSurviveHostileValues() {
    QFETCH(QString, backend);
    // After every hostile value above, the streets are still there.
    ConditionSlots conditions;
    setCondition(conditions, directoryDescription(DirectoryId::Private), 0,
                 QStringLiteral("street"), QStringLiteral("ЛЕНИНА"), MatchType::Exact);
    SearchTestHost host;
    const SearchOutcome outcome =
        runSearchAndWait(database(backend, DirectoryId::Private), conditions, true, host);
    QVERIFY2(outcome.kind == SearchOutcome::Kind::Completed, qPrintable(outcome.errorText));
    QCOMPARE(outcome.foundCount, 2);
}

void TestSearchBackends::postgresSearchWorksOnceTheDatabaseIsThere() {
    if (!m_settings.count(QStringLiteral("postgresql")))
        QSKIP("no PostgreSQL cluster");
    // A failed connection is not kept: the next search connects again.
    const QString name = QStringLiteral("later_%1").arg(QCoreApplication::applicationPid());
    QString error;
    const auto setting = parseConnectionSetting(postgresUri(name), &error);
    QVERIFY(setting);
    DirectoryDatabase later(directoryDescription(DirectoryId::Private), *setting);
    ConditionSlots conditions;
    setCondition(conditions, later.description(), 0, QStringLiteral("phone"), QStringLiteral("12"));
    SearchTestHost host;
    SearchOutcome outcome = runSearchAndWait(later, conditions, true, host);
    QCOMPARE(outcome.kind, SearchOutcome::Kind::Failed);
    QVERIFY2(outcome.errorText.contains(name), qPrintable(outcome.errorText));
    QCOMPARE(DirectoryFixture::createPostgresDatabase(m_socketDir, name), QString());
    outcome = runSearchAndWait(later, conditions, true, host);
    QVERIFY2(outcome.kind == SearchOutcome::Kind::Completed, qPrintable(outcome.errorText));
    QCOMPARE(outcome.foundCount, 2);
}

void TestSearchBackends::liveResultKeepsItsEdition_data() {
    QTest::addColumn<QString>("backend");
    for (const auto& [backend, setting] : m_settings)
        QTest::newRow(qPrintable(backend)) << backend;
}

// A live result read after the directory changed under it holds the rows of the edition
// its search read, every one once and as many as it counted; the next search reads the new
// edition (through ODBC the driver keeps its own file open, so only the first half holds).
void TestSearchBackends::liveResultKeepsItsEdition() {
    QFETCH(QString, backend);
    constexpr int bulk = 1234;
    constexpr int nextBulk = 300;
    QString error;
    std::optional<ConnectionSetting> setting;
    const QString name = QStringLiteral("edition_%1").arg(QCoreApplication::applicationPid());
    const QString file = m_dir.filePath(QStringLiteral("edition-%1.db").arg(backend));
    if (backend == u"postgresql") {
        QCOMPARE(DirectoryFixture::createPostgresDatabase(m_socketDir, name, true, bulk),
                 QString());
        setting = parseConnectionSetting(postgresUri(name), &error);
    } else {
        QFile::remove(file);
        QCOMPARE(DirectoryFixture::createSqliteFile(file, bulk), QString());
        setting = parseConnectionSetting(
            backend == u"odbc"
                ? QStringLiteral("Driver=%1;Database=%2").arg(QString::fromLatin1(OdbcDriver), file)
                : file,
            &error);
    }
    QVERIFY2(setting, qPrintable(error));
    DirectoryDatabase live(directoryDescription(DirectoryId::Private), *setting);
    ConditionSlots conditions;
    setCondition(conditions, live.description(), 0, QStringLiteral("fio"),
                 QStringLiteral("МАССОВАЯ"));
    SearchTestHost host;
    SearchOutcome outcome = runSearchAndWait(live, conditions, false, host);
    QVERIFY2(outcome.kind == SearchOutcome::Kind::Completed, qPrintable(outcome.errorText));
    QCOMPARE(outcome.foundCount, bulk);
    const SelectionPtr shown = host.bound;
    QVERIFY(!shown->isResultCopy());
    QCOMPARE(shown->value(10, 0), QStringLiteral("МАССОВАЯ 000010")); // browsed a little

    // The directory changes: most bulk subscribers go, the rest are renamed.
    if (backend == u"postgresql") {
        const QString connection = QStringLiteral("edition-change");
        {
            QSqlDatabase server = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), connection);
            server.setHostName(m_socketDir);
            server.setUserName(QStringLiteral("postgres"));
            server.setDatabaseName(name);
            QVERIFY2(server.open(), qPrintable(server.lastError().text()));
            QSqlQuery change(server);
            QVERIFY2(change.exec(QStringLiteral("delete from priv_phones where phone >= '%1'")
                                     .arg(9000000 + nextBulk)),
                     qPrintable(change.lastError().text()));
            QVERIFY(change.exec(QStringLiteral(
                "update priv_phones set fio = 'МАССОВАЯ НОВАЯ' where phone >= '9000000'")));
        }
        QSqlDatabase::removeDatabase(connection);
    } else {
        const QString next = file + QStringLiteral(".next");
        QFile::remove(next);
        QCOMPARE(DirectoryFixture::createSqliteFile(next, nextBulk), QString());
        QVERIFY(::rename(QFile::encodeName(next).constData(),
                         QFile::encodeName(file).constData()) == 0);
    }

    QCOMPARE(shown->recordCount(), bulk);
    const QList<QStringList> records = allRecords(*shown);
    QCOMPARE(records.size(), bulk);
    for (int i = 0; i < bulk; ++i) {
        QCOMPARE(records[i].value(0), QStringLiteral("МАССОВАЯ %1").arg(i, 6, 10, QChar(u'0')));
        QCOMPARE(records[i].value(1), QString::number(9000000 + i));
    }
    if (backend == u"odbc")
        return;
    SearchTestHost next;
    outcome = runSearchAndWait(live, conditions, false, next);
    QVERIFY2(outcome.kind == SearchOutcome::Kind::Completed, qPrintable(outcome.errorText));
    QCOMPARE(outcome.foundCount, nextBulk);
    QCOMPARE(allRecords(*shown).size(), bulk);
}

QTEST_GUILESS_MAIN(TestSearchBackends)
#include "test_search_backends.moc"
