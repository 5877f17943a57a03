// The same conditions return the same rows on SQLite, on PostgreSQL (the throwaway cluster
// that the test run starts; its folder comes in QUORVEX_PG_DIR) and through ODBC with the
// SQLite ODBC driver, each with the search indexes of docs/schema.sql and without them (a
// directory built elsewhere). Also: Cyrillic case, typed wildcards and hostile values, and
// that the searches an index can answer do not read the whole table.
#include "AddSearchIndexes.h"
#include "DirectoryDatabase.h"
#include "DirectoryFixture.h"
#include "SearchTestHost.h"
#include "Statement.h"

#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <QSet>

#include <atomic>
#include <map>
#include <memory>
#include <optional>
#include <tuple>

namespace {

// Drives searches from a shared table of conditions through one DirectoryDatabase per backend and
// directory, then looks at the statements' query plans and at databases changed behind the
// program's back. initTestCase() has to run first: it builds the fixtures and fills m_settings,
// whose keys become the rows of the per-backend tests, so a backend that could not be prepared has
// no rows there. database() opens each pair on first use and keeps it, so later rows search on
// objects that earlier rows used. Tests that change data build a file or database of their own and
// leave the shared fixtures as they were.
const char* const OdbcDriver = "/usr/lib/x86_64-linux-gnu/odbc/libsqlite3odbc.so";

// One typed condition. Conditions on different fields must all hold, while slots of the same field
// are alternatives. The first case shows it: phone begins with 12 (slot 0) or contains 34 (slot
// 2), and the street begins with ЛЕНИНА. 1212121 has no 34 and still matches through slot 0;
// 3434343 has it but lives in another street, so it is not found.
struct Condition {
    int slot;
    const char* field;
    QString text;
    MatchType type;
    bool callerNumber = false; // its "%" is text, its "_" a digit not told
};

// What a search must find, whichever backend runs it. The phones are written in sorted order
// because they are compared with sortedPhones(); a new case with its phones out of order fails
// even when the right rows come back.
struct Case {
    const char* name;
    DirectoryId directory;
    QList<Condition> conditions;
    QStringList phones;     // expected, sorted
    bool needsCyrillicCase; // the SQLite ODBC driver folds ASCII letters only
};

// Built anew at each call. The test rows carry only an index into this list, so the list has to
// come out the same in the _data function and in the test itself; nothing in it may depend on the
// run.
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

        // Through the indexes where there are any: ranges of digits, trigram pieces of
        // three letters or more.
        {"two letters contain: a scan",
         P,
         {{0, "fio", "ОВ", M::Contains}},
         {"1212121", "1234567", "2225005", "3434343", "6661200", "7773412", "8881212", "9990000"},
         true},
        {"contains in lower-case data", P, {{0, "fio", "ЕЖОВ", M::Contains}}, {"6661200"}, true},
        {"contains ЁЖИ is Ё only", P, {{0, "fio", "ЁЖИ", M::Contains}}, {"7773412"}, false},
        {"contains ЕЖИ finds no Ё", P, {{0, "fio", "ЕЖИ", M::Contains}}, {}, false},
        {"one letter begins with, mixed case",
         P,
         {{0, "fio", "Е", M::BeginsWith}},
         {"6661200", "8881212"},
         true},
        {"begins with a blank and initials",
         P,
         {{0, "fio", "ЕЖОВ С", M::BeginsWith}},
         {"6661200"},
         true},
        {"begins with an apostrophe", P, {{0, "fio", "О'БР", M::BeginsWith}}, {"5551234"}, false},
        {"exact with an apostrophe", P, {{0, "fio", "О'БРАЙЕН Д.", M::Exact}}, {"5551234"}, false},
        {"Latin case in contains", P, {{0, "fio", "MITH", M::Contains}}, {"4440101"}, false},
        {"typed _ between long runs", P, {{0, "fio", "ПО_ЧЕРК", M::Contains}}, {"2225007"}, false},
        {"typed % between runs", P, {{0, "fio", "ПРО%50", M::BeginsWith}}, {"2225005"}, false},
        {"slots with and without an index",
         P,
         {{0, "fio", "ИВАН", M::BeginsWith}, {1, "fio", "Ж", M::Contains}},
         {"1234567", "6661200", "7773412", "9990000"},
         true},
        {"slots all through an index",
         P,
         {{0, "fio", "ИВАН", M::BeginsWith}, {1, "fio", "ЖУК", M::Contains}},
         {"1234567", "9990000"},
         false},
        {"phone exact", P, {{0, "phone", "1234567", M::Exact}}, {"1234567"}, false},
        {"phone exact keeps % literal", P, {{0, "phone", "12%", M::Exact}}, {}, false},
        {"phone with a typed %", P, {{0, "phone", "12%4", M::BeginsWith}}, {"1234567"}, false},
        {"caller number: _ a digit, % text",
         P,
         {{0, "phone", "12_%", M::BeginsWith, true}},
         {},
         false},
        {"caller number: _ still a digit",
         P,
         {{0, "phone", "12_4", M::BeginsWith, true}},
         {"1234567"},
         false},
        {"plants: caller number with _ and %",
         L,
         {{0, "phone", "1234_%", M::BeginsWith, true}},
         {},
         false},
        {"plants: caller number with _",
         L,
         {{0, "phone", "1234_6", M::BeginsWith, true}},
         {"123456"},
         false},
        {"street and building",
         P,
         {{0, "street", "ЛЕНИНА", M::BeginsWith}, {0, "bldg", "1", M::BeginsWith}},
         {"1234567"},
         false},
        {"lower-case street and building",
         P,
         {{0, "street", "САДОВАЯ", M::BeginsWith}, {0, "bldg", "12", M::BeginsWith}},
         {"6661200"},
         true},
        {"building with a letter", P, {{0, "bldg", "12А", M::BeginsWith}}, {"3434343"}, false},
        {"building with a slash", P, {{0, "bldg", "3/1", M::BeginsWith}}, {"5551234"}, false},
        {"not contains over everything",
         P,
         {{0, "fio", "ОВА", M::NotContains}},
         {"1212121", "2225005", "2225006", "2225007", "3434343", "4440101", "5551234", "6661200",
          "7773412", "8881212", "9990000"},
         false},
        {"not contains beside a phone",
         P,
         {{0, "phone", "12", M::BeginsWith}, {0, "fio", "ПЕТ", M::NotContains}},
         {"1234567"},
         false},
        {"plants: quotes in a name",
         L,
         {{0, "plant", "ЗАРЯ", M::Contains}},
         {"123456", "123457"},
         false},
        {"plants: a typed double quote",
         L,
         {{0, "plant", "\"ЗАР", M::Contains}},
         {"123456", "123457"},
         false},
        {"plants: lower-case subdivision",
         L,
         {{0, "sub_name", "КАДР", M::Contains}},
         {"777777"},
         true},
        {"plants: exact keeps _ literal",
         L,
         {{0, "sub_name", "ОПЕРАЦИОННЫЙ_ЗАЛ", M::Exact}},
         {"343434"},
         false},
        {"plants: begins with a typed _",
         L,
         {{0, "sub_name", "ОПЕРАЦИОННЫЙ_", M::BeginsWith}},
         {"343434"},
         false},
        {"plants: begins with a typed %",
         L,
         {{0, "plant", "БАНК 100%", M::BeginsWith}},
         {"343434"},
         false},
        {"plants: phone exact", L, {{0, "phone", "345678", M::Exact}}, {"345678"}, false},
        {"plants: street and building",
         L,
         {{0, "street", "ЛЕНИНА", M::Exact}, {0, "bldg", "10", M::BeginsWith}},
         {"343434"},
         false},
    };
}

} // namespace

// Qt Test runs the private slots in the order they are declared here, each after its own _data
// slot. tablesSurviveHostileValues() depends on that order: it must stay behind
// sameRowsOnEveryBackend(), which sends the hostile values.
class TestSearchBackends : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void sameRowsOnEveryBackend_data();
    void sameRowsOnEveryBackend();
    void tablesSurviveHostileValues_data();
    void tablesSurviveHostileValues();
    void postgresSearchWorksOnceTheDatabaseIsThere();
    void postgresAbortInTheMiddleLeavesTheConnectionUsable();
    void postgresAbortCancelsAStatementTheServerHolds();
    void liveResultKeepsItsEdition_data();
    void liveResultKeepsItsEdition();
    void sqliteSearchesReadOnlyWhatAnIndexFinds_data();
    void sqliteSearchesReadOnlyWhatAnIndexFinds();
    void postgresIndexesServeTheSearches_data();
    void postgresIndexesServeTheSearches();
    void searchTablesFollowChangesToTheRows();
    void numbersStoredAsNumbersAreFound();
    void valuesStoredAsBlobsAreFound();
    void indexesAddedOrDroppedWhileOpenAreNoticed();
    void searchTablesOutOfStepAreLeftAside_data();
    void searchTablesOutOfStepAreLeftAside();

private:
    // Shared row maker, kept out of the slots: as a private slot Qt Test would run it as a test.
    void addBackendRows();
    DirectoryDatabase& database(const QString& backend, DirectoryId directory);
    QString preparePostgres();
    QString postgresUri(const QString& databaseName) const;

    // Holds the SQLite files of this class. It is declared before m_databases and so destroyed
    // after it: the connections are gone by the time the folder and its files are removed.
    QTemporaryDir m_dir;
    // The folder of the cluster's socket, empty when the environment names none. It is given as
    // the host name, since libpq takes a host that begins with a slash as a socket folder.
    QString m_socketDir;
    // Connection settings by backend name. The name is also part of the test row's label and is
    // compared as text ("odbc", "postgresql"), so renaming a key here means changing those
    // comparisons too.
    std::map<QString, ConnectionSetting> m_settings;
    // Opened databases by backend name and directory id. One backend needs two of them, since a
    // DirectoryDatabase is built for a single directory description.
    std::map<std::pair<QString, int>, std::unique_ptr<DirectoryDatabase>> m_databases;
};

// Returns an empty text on success, otherwise the reason there is no PostgreSQL. It stops at the
// first failure, so an error on the second database leaves the entry of the first in m_settings;
// initTestCase() decides whether the reason fails the run.
QString TestSearchBackends::preparePostgres() {
    m_socketDir = qEnvironmentVariable("QUORVEX_PG_DIR");
    // A PostgreSQL server puts its socket in the folder under this name, the number being its
    // port. Looking for the file tells a missing cluster at once, without a connection attempt.
    // The folder is tested for empty first, or the check would look in the root folder.
    if (m_socketDir.isEmpty() || !QFile::exists(m_socketDir + QStringLiteral("/.s.PGSQL.5432")))
        return QStringLiteral("no cluster");
    // Two databases with the same rows, the first with the search indexes and the second without,
    // so that any difference between their answers comes from the indexes.
    for (const auto indexes :
         {DirectoryFixture::Indexes::Created, DirectoryFixture::Indexes::Missing}) {
        const bool created = indexes == DirectoryFixture::Indexes::Created;
        // The process id keeps two test runs on the same cluster out of each other's databases:
        // process 4711 gets backends_4711_indexed and backends_4711_plain.
        const QString databaseName = QStringLiteral("backends_%1_%2")
                                         .arg(QCoreApplication::applicationPid())
                                         .arg(created ? "indexed" : "plain");
        QString error =
            DirectoryFixture::createPostgresDatabase(m_socketDir, databaseName, true, 0, indexes);
        if (!error.isEmpty())
            return error;
        // The setting is made by parsing a URI rather than by filling in its fields, so the parser
        // of connection texts is exercised along with the search.
        const auto setting = parseConnectionSetting(postgresUri(databaseName), &error);
        if (!setting)
            return error;
        m_settings[created ? QStringLiteral("postgresql")
                           : QStringLiteral("postgresql, no indexes")] = *setting;
    }
    return {};
}

// The part of the URI between the user and the database is left empty and the socket folder goes
// into the host parameter. The folder is inserted as it is, so it must hold no character with a
// meaning of its own in a URI. Both values go into one arg() call: a percent sign in the first
// cannot be taken for the place of the second.
QString TestSearchBackends::postgresUri(const QString& databaseName) const {
    return QStringLiteral("postgresql://postgres@/%1?host=%2").arg(databaseName, m_socketDir);
}

// Runs once before the tests and their _data slots, which read m_settings to make their rows. When
// a check here fails, Qt Test runs none of the tests.
void TestSearchBackends::initTestCase() {
    QVERIFY(m_dir.isValid());
    const QString file = m_dir.filePath(QStringLiteral("fixture.db"));
    // This file serves both the "sqlite" and the "odbc" backend and stays in use to the end of the
    // run. A test that writes must create another file, or the expected phones of the shared cases
    // no longer hold.
    QCOMPARE(DirectoryFixture::createSqliteFile(file), QString());
    QString error;
    m_settings[QStringLiteral("sqlite")] = *parseConnectionSetting(file, &error);
    const QString plainFile = m_dir.filePath(QStringLiteral("plain.db"));
    QCOMPARE(DirectoryFixture::createSqliteFile(plainFile, 0, DirectoryFixture::Indexes::Missing),
             QString());
    m_settings[QStringLiteral("sqlite, no indexes")] = *parseConnectionSetting(plainFile, &error);

    // A missing ODBC driver fails the whole run, unlike a missing PostgreSQL cluster, which a run
    // outside ctest may do without.
    QVERIFY2(QFile::exists(QString::fromLatin1(OdbcDriver)), "libsqliteodbc is not installed");
    const auto odbc = parseConnectionSetting(
        QStringLiteral("Driver=%1;Database=%2").arg(QString::fromLatin1(OdbcDriver), file), &error);
    QVERIFY2(odbc, qPrintable(error));
    // Makes sure the text was understood as an ODBC connection. Without this check a setting of
    // another kind could still reach the same rows, and the "odbc" test rows would pass without
    // going through the driver.
    QCOMPARE(odbc->kind, ConnectionSetting::Kind::Odbc);
    m_settings[QStringLiteral("odbc")] = *odbc;

    // Under ctest the cluster is a fixture of this test; run alone, the test says so.
    const QString postgres = preparePostgres();
    if (!postgres.isEmpty())
        qWarning("PostgreSQL rows not run: %s", qPrintable(postgres));
    // With QUORVEX_PG_DIR unset the reason was only a warning and the run goes on without those
    // rows. With it set a cluster was promised, so any reason, be it no socket or a database that
    // could not be created, fails here.
    QVERIFY2(postgres.isEmpty() || qEnvironmentVariableIsEmpty("QUORVEX_PG_DIR"),
             qPrintable(postgres));
}

// Opens on first use and returns the same object afterwards. Searches of one backend and directory
// therefore follow each other on one DirectoryDatabase, which also tests that a search leaves
// nothing behind that would disturb the next.
DirectoryDatabase& TestSearchBackends::database(const QString& backend, DirectoryId directory) {
    // For a new key the map makes an empty pointer, and the reference lets the lines below fill it
    // in place. The object itself never moves, so the reference handed to the caller stays valid
    // while other entries are added.
    auto& slot = m_databases[{backend, int(directory)}];
    if (!slot)
        slot = std::make_unique<DirectoryDatabase>(directoryDescription(directory),
                                                   m_settings.at(backend));
    return *slot;
}

// Two rows for each backend and case, copied and live. It must add the three columns before the
// first row, and their names must be the ones that sameRowsOnEveryBackend() fetches.
void TestSearchBackends::addBackendRows() {
    QTest::addColumn<QString>("backend");
    QTest::addColumn<int>("caseIndex");
    QTest::addColumn<bool>("copyWanted");
    const QList<Case> all = cases();
    for (const auto& [backend, setting] : m_settings) {
        for (int i = 0; i < all.size(); ++i) {
            // These cases expect a match between upper-case and lower-case Cyrillic, which this
            // driver does not make. Leaving them out for ODBC keeps a single list of expected
            // phones per case.
            if (backend == u"odbc" && all[i].needsCyrillicCase)
                continue;
            // Copied into memory, and left live (its rows spooled by the counting pass).
            QTest::addRow("%s: %s", qPrintable(backend), all[i].name) << backend << i << true;
            QTest::addRow("%s, live: %s", qPrintable(backend), all[i].name)
                << backend << i << false;
        }
    }
}

void TestSearchBackends::sameRowsOnEveryBackend_data() {
    addBackendRows();
}

// Fills the condition slots from the case, searches, and compares three things: the kind of
// result, the phones in it and the count that the search reported.
void TestSearchBackends::sameRowsOnEveryBackend() {
    QFETCH(QString, backend);
    QFETCH(int, caseIndex);
    QFETCH(bool, copyWanted);
    // A copy on purpose: at() returns a reference into the list that cases() made for this
    // expression, and that list is gone at the end of the line.
    const Case c = cases().at(caseIndex);
    const DirectoryDescription& directory = directoryDescription(c.directory);
    ConditionSlots conditions;
    for (const Condition& condition : c.conditions) {
        const QString field = QString::fromLatin1(condition.field);
        setCondition(conditions, directory, condition.slot, field, condition.text, condition.type);
        // Set for each condition, false included, at the field's place within the slot. The flag
        // decides how a percent sign is read: "12_%" as a caller's number finds nothing, since no
        // phone holds a percent sign, whereas the typed "12%4" finds 1234567.
        conditions[condition.slot].percentIsText[directory.conditionFieldIndex(field)] =
            condition.callerNumber;
    }
    SearchTestHost host;
    const SearchOutcome outcome =
        runSearchAndWait(database(backend, c.directory), conditions, copyWanted, host);
    // The check carries the outcome's error text, so a statement that the backend refused shows
    // the server's own message instead of two unequal numbers.
    QVERIFY2(outcome.kind == SearchOutcome::Kind::Completed, qPrintable(outcome.errorText));
    QCOMPARE(host.bound->isResultCopy(), copyWanted);
    QCOMPARE(sortedPhones(*host.bound), c.phones);
    // The reported count is checked apart from the rows: a search could deliver the right phones
    // and still show a wrong number above them.
    QCOMPARE(outcome.foundCount, c.phones.size());
}

void TestSearchBackends::tablesSurviveHostileValues_data() {
    QTest::addColumn<QString>("backend");
    for (const auto& [backend, setting] : m_settings)
        QTest::newRow(qPrintable(backend)) << backend;
}

// Goes through database(), so it searches on the very objects that ran the hostile texts. One of
// those texts would drop the streets table if it ever reached the server as SQL; an exact street
// search needs that table to answer.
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
    // The two subscribers of this street are 1212121 and 1234567, the same pair that the first
    // case of the table expects.
    QCOMPARE(outcome.foundCount, 2);
}

// Searches a database that does not exist yet, creates it, and repeats the search on the same
// object. The object must not be rebuilt in between: that it recovers by itself is what is tested.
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
    // The message has to name the database that was not found, so that whoever reads it can see
    // which setting is wrong.
    QVERIFY2(outcome.errorText.contains(name), qPrintable(outcome.errorText));
    QCOMPARE(DirectoryFixture::createPostgresDatabase(m_socketDir, name), QString());
    outcome = runSearchAndWait(later, conditions, true, host);
    QVERIFY2(outcome.kind == SearchOutcome::Kind::Completed, qPrintable(outcome.errorText));
    // Phones beginning with 12 are 1212121 and 1234567. The count also shows that no match type
    // given means "begins with": "contains" would add 5551234, 6661200 and others.
    QCOMPARE(outcome.foundCount, 2);
}

// Rows are read as the server sends them; an abort in the middle stops the statement, and the
// connection serves the next search at once.
void TestSearchBackends::postgresAbortInTheMiddleLeavesTheConnectionUsable() {
    if (!m_settings.count(QStringLiteral("postgresql")))
        QSKIP("no PostgreSQL cluster");
    // Far more rows than the hundred that are read before the abort, so the statement still has
    // most of its result to deliver when it is stopped.
    constexpr int bulk = 20000;
    const QString name = QStringLiteral("abort_%1").arg(QCoreApplication::applicationPid());
    QCOMPARE(DirectoryFixture::createPostgresDatabase(m_socketDir, name, true, bulk), QString());
    QString error;
    DirectoryDatabase database(directoryDescription(DirectoryId::Private),
                               *parseConnectionSetting(postgresUri(name), &error));
    ConditionSlots conditions;
    setCondition(conditions, database.description(), 0, QStringLiteral("fio"),
                 QStringLiteral("МАССОВАЯ"));
    // Set by the hook while the reading is held and polled by the test's own loop in the meantime,
    // hence atomic.
    std::atomic<bool> reached{false};
    // Holds the reading at row 100 until the abort is seen, so the abort falls in the middle
    // however fast the machine is. The wait is bounded: 20000 sleeps of at least one millisecond,
    // some 20 seconds, after which the reading goes on and a lost abort shows as a failed check
    // rather than a hanging test.
    database.setBeforeCountRowHook([&](qint64 row) {
        if (row != 100)
            return;
        reached = true;
        for (int i = 0; i < 20000 && !database.isAbortRequested(); ++i)
            QThread::msleep(1);
    });
    SearchTestHost host;
    // The spy is set up before the search starts, so the signal cannot come before anybody
    // listens.
    QSignalSpy aborted(&database, &DirectoryDatabase::searchAborted);
    QVERIFY(database.startSearch(conditions, false, &host));
    QTRY_VERIFY_WITH_TIMEOUT(reached.load(), 30000);
    QVERIFY(database.requestAbort());
    QVERIFY(aborted.wait(30000));
    // The hook must be gone before the next search. Left in place it would hold that one at row
    // 100 too, with no abort coming, until all its sleeps had run out.
    database.setBeforeCountRowHook({});
    const SearchOutcome outcome = runSearchAndWait(database, conditions, false, host);
    QVERIFY2(outcome.kind == SearchOutcome::Kind::Completed, qPrintable(outcome.errorText));
    // All 20000 rows, counted from the start: neither the rows already read nor the rest of the
    // stopped statement leak into the new search.
    QCOMPARE(outcome.foundCount, bulk);
}

// The server holds the statement (another session locks the table): the abort cancels it
// there, and the search ends at once instead of when the lock goes.
void TestSearchBackends::postgresAbortCancelsAStatementTheServerHolds() {
    if (!m_settings.count(QStringLiteral("postgresql")))
        QSKIP("no PostgreSQL cluster");
    const QString name = QStringLiteral("locked_%1").arg(QCoreApplication::applicationPid());
    QCOMPARE(DirectoryFixture::createPostgresDatabase(m_socketDir, name), QString());
    QString error;
    const auto setting = parseConnectionSetting(postgresUri(name), &error);
    QVERIFY(setting);
    {
        // The handle and the query on it live in a block of their own, because
        // QSqlDatabase::removeDatabase() below expects that no object uses the connection any
        // more.
        QSqlDatabase locker =
            QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), QStringLiteral("locker"));
        locker.setDatabaseName(setting->databaseName);
        locker.setHostName(setting->host);
        locker.setUserName(setting->user);
        QVERIFY2(locker.open(), qPrintable(locker.lastError().text()));
        QSqlQuery lock(locker);
        // A table lock lasts until its transaction ends, so it needs an open one; the rollback
        // further down is what releases it.
        QVERIFY(lock.exec(QStringLiteral("begin")));
        // Access exclusive is the one mode that conflicts even with the lock a plain select takes.
        // A weaker mode would let the search read on and there would be nothing to cancel.
        QVERIFY(lock.exec(QStringLiteral("lock table priv_phones in access exclusive mode")));

        DirectoryDatabase database(directoryDescription(DirectoryId::Private), *setting);
        ConditionSlots conditions;
        setCondition(conditions, database.description(), 0, QStringLiteral("phone"),
                     QStringLiteral("12"));
        SearchTestHost host;
        QSignalSpy aborted(&database, &DirectoryDatabase::searchAborted);
        QVERIFY(database.startSearch(conditions, true, &host));
        // Nothing waits here for the statement to reach the server, so the abort may come at any
        // stage of the start. The search has to end in each case while the lock is still held.
        QVERIFY(database.requestAbort());
        // The answer is only noted here and judged after the rollback. Failing at once would leave
        // the function with the search still waiting for a lock that this same test holds.
        const bool stopped = aborted.wait(20000);
        QVERIFY(lock.exec(QStringLiteral("rollback"))); // lets an unstopped search go on
        // When the abort did not stop the search, the released lock lets it go on, and it is
        // awaited once more so that it is over before the verdict on the next line.
        QVERIFY(stopped || aborted.wait(20000));
        QVERIFY2(stopped, "the search waited for the lock");
        // The same database object searches again with the lock gone: cancelling the statement
        // must not cost it its connection.
        const SearchOutcome outcome = runSearchAndWait(database, conditions, true, host);
        QVERIFY2(outcome.kind == SearchOutcome::Kind::Completed, qPrintable(outcome.errorText));
        QCOMPARE(outcome.foundCount, 2);
        locker.close();
    }
    // Only possible after the block, when the handle and the query have been destroyed.
    QSqlDatabase::removeDatabase(QStringLiteral("locker"));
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
    // The edition that is searched has 1234 bulk subscribers and the one that follows has 300, so
    // a count alone tells which of them a result came from.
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
    // A reference of the test's own to the first result. It is compared with the first edition
    // twice, after the change and again after the next search.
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
            // Keeps phones 9000000 to 9000299, that is 300 bulk rows. All phones have seven
            // digits, so their order as text is their order as numbers. The fixture's own 9990000
            // goes as well; if it stayed, the update below would rename it too and the next search
            // would count 301.
            QVERIFY2(change.exec(QStringLiteral("delete from priv_phones where phone >= '%1'")
                                     .arg(9000000 + nextBulk)),
                     qPrintable(change.lastError().text()));
            // The new name still begins with МАССОВАЯ, so the same conditions find these rows
            // again, while a live result that read them anew would show the wrong names.
            QVERIFY(change.exec(QStringLiteral(
                "update priv_phones set fio = 'МАССОВАЯ НОВАЯ' where phone >= '9000000'")));
        }
        QSqlDatabase::removeDatabase(connection);
    } else {
        const QString next = file + QStringLiteral(".next");
        QFile::remove(next);
        QCOMPARE(DirectoryFixture::createSqliteFile(next, nextBulk), QString());
        // The system's rename puts the new file over the old one in a single step, which
        // QFile::rename() refuses when the target exists. A program that still has the old file
        // open keeps reading the old one. Both lie in one folder, so the rename does not cross
        // file systems.
        QVERIFY(::rename(QFile::encodeName(next).constData(),
                         QFile::encodeName(file).constData()) == 0);
    }

    QCOMPARE(shown->recordCount(), bulk);
    const QList<QStringList> records = allRecords(*shown);
    QCOMPARE(records.size(), bulk);
    for (int i = 0; i < bulk; ++i) {
        // Row i must hold the name and phone made from i: row 10 is МАССОВАЯ 000010 with 9000010.
        // A row that was lost, repeated or taken from the new edition breaks the sequence at its
        // place.
        QCOMPARE(records[i].value(0), QStringLiteral("МАССОВАЯ %1").arg(i, 6, 10, QChar(u'0')));
        QCOMPARE(records[i].value(1), QString::number(9000000 + i));
    }
    if (backend == u"odbc")
        return;
    // A second host, so that binding the new result does not touch the first host, which still
    // shows the old one.
    SearchTestHost next;
    outcome = runSearchAndWait(live, conditions, false, next);
    QVERIFY2(outcome.kind == SearchOutcome::Kind::Completed, qPrintable(outcome.errorText));
    QCOMPARE(outcome.foundCount, nextBulk);
    QCOMPARE(allRecords(*shown).size(), bulk);
}

namespace {

// The plan lines of a statement as the connection would run it.
QStringList planOf(const QString& connectionName, const Statement& statement, bool postgres) {
    // Uses a connection that the caller has opened under this name. The handles are local and gone
    // on return, so the caller may remove the connection straight afterwards.
    QSqlQuery query(QSqlDatabase::database(connectionName));
    QString sql = statement.executableSql;
    if (postgres) {
        // EXPLAIN cannot be prepared: the fixture's values go in as literals.
        for (const QVariant& parameter : statement.parameters) {
            // Quotes are doubled as SQL wants them: О'К becomes 'О''К'. Each value then replaces
            // the first question mark left in the text, which keeps the order of the parameters
            // but means that a value with a question mark of its own must not come before another
            // parameter.
            QString literal = parameter.toString();
            literal.replace(u'\'', QStringLiteral("''"));
            sql.replace(sql.indexOf(u'?'), 1, u'\'' + literal + u'\'');
        }
        if (!query.exec(QStringLiteral("explain ") + sql))
            return {query.lastError().text()};
    } else {
        // SQLite can prepare this kind of explain, so the values are bound in order, just as for
        // the real statement.
        query.prepare(QStringLiteral("explain query plan ") + sql);
        for (const QVariant& parameter : statement.parameters)
            query.addBindValue(parameter);
        if (!query.exec())
            return {query.lastError().text()};
    }
    QStringList lines;
    // PostgreSQL returns one text column; SQLite returns four, with the description in the last.
    // PostgreSQL indents its lines by depth, and trimming makes them comparable as they are.
    while (query.next())
        lines << query.value(postgres ? 0 : 3).toString().trimmed();
    return lines;
}

// A search and whether an index can answer it on a database that has the search indexes. The cases
// marked false must read the whole table even there.
struct PlanCase {
    const char* name;
    DirectoryId directory;
    QList<Condition> conditions;
    bool indexed; // whether an index finds the rows, or the table is read through
};

// The limits of the indexes are visible in pairs. "ВАНОВ" can be looked up by its pieces of three
// letters, "ОВ" is too short for one. In the last case the slot ИВАН has an index to use, but as
// the slots are alternatives, the other one still forces a reading of every row.
QList<PlanCase> planCases() {
    using M = MatchType;
    const auto P = DirectoryId::Private;
    const auto L = DirectoryId::Plants;
    return {
        {"phone exact", P, {{0, "phone", "1234567", M::Exact}}, true},
        {"phone begins with", P, {{0, "phone", "123", M::BeginsWith}}, true},
        {"phone in two slots",
         P,
         {{0, "phone", "12", M::BeginsWith}, {1, "phone", "34", M::BeginsWith}},
         true},
        {"fio begins with", P, {{0, "fio", "ИВАНОВ", M::BeginsWith}}, true},
        {"fio begins with one letter", P, {{0, "fio", "И", M::BeginsWith}}, true},
        {"fio exact", P, {{0, "fio", "ЕЖОВ С.С.", M::Exact}}, true},
        {"fio contains", P, {{0, "fio", "ВАНОВ", M::Contains}}, true},
        {"street and building",
         P,
         {{0, "street", "ЛЕНИНА", M::BeginsWith}, {0, "bldg", "12", M::BeginsWith}},
         true},
        {"plants: sub_name contains", L, {{0, "sub_name", "КАДР", M::Contains}}, true},
        {"plants: plant begins with", L, {{0, "plant", "ЗАВОД", M::BeginsWith}}, true},
        {"plants: phone begins with", L, {{0, "phone", "3456", M::BeginsWith}}, true},
        {"fio contains two letters", P, {{0, "fio", "ОВ", M::Contains}}, false},
        {"street begins with one letter", P, {{0, "street", "Л", M::BeginsWith}}, false},
        {"fio does not contain", P, {{0, "fio", "ОВА", M::NotContains}}, false},
        {"phone does not begin with", P, {{0, "phone", "1", M::NotBeginsWith}}, false},
        {"one slot without an index",
         P,
         {{0, "fio", "ИВАН", M::BeginsWith}, {1, "fio", "ОВ", M::Contains}},
         false},
    };
}

// Puts the conditions into their slots for buildStatement(). It does not carry callerNumber over,
// so a plan case that sets it would be planned as typed text.
ConditionSlots slotsOf(const DirectoryDescription& directory, const QList<Condition>& conditions) {
    ConditionSlots filled;
    for (const Condition& condition : conditions)
        setCondition(filled, directory, condition.slot, QString::fromLatin1(condition.field),
                     condition.text, condition.type);
    return filled;
}

// The table that holds the directory's rows (the streets are few and may be read through).
QString rowsTableAlias(const DirectoryDescription& directory) {
    // The name under which the statement knows the table, which is the name SQLite prints in its
    // plan: a full reading of the private phones appears as "SCAN a".
    return directory.id == DirectoryId::Private ? QStringLiteral("a") : QStringLiteral("b");
}

} // namespace

void TestSearchBackends::sqliteSearchesReadOnlyWhatAnIndexFinds_data() {
    QTest::addColumn<bool>("withIndexes");
    QTest::addColumn<int>("caseIndex");
    const QList<PlanCase> all = planCases();
    for (int i = 0; i < all.size(); ++i) {
        QTest::addRow("indexed: %s", all[i].name) << true << i;
        // Cases that no index can answer read everything in either file, so repeating them without
        // indexes would tell nothing new.
        if (all[i].indexed)
            QTest::addRow("no indexes: %s", all[i].name) << false << i;
    }
}

// Builds the statement as a search would, but only asks SQLite for its plan, so the result does
// not depend on timing or on the size of the fixture.
void TestSearchBackends::sqliteSearchesReadOnlyWhatAnIndexFinds() {
    QFETCH(bool, withIndexes);
    QFETCH(int, caseIndex);
    const PlanCase c = planCases().at(caseIndex);
    const DirectoryDescription& directory = directoryDescription(c.directory);
    const ConnectionSetting& setting = m_settings.at(
        withIndexes ? QStringLiteral("sqlite") : QStringLiteral("sqlite, no indexes"));
    QString error;
    QVERIFY2(openConnection(setting, QStringLiteral("plan"), &error), qPrintable(error));
    const StatementTarget target = statementTargetOf(setting, QStringLiteral("plan"), directory);
    // The target must list search tables exactly when the file has them. Checked first, because
    // the statement built from it depends on that list.
    QCOMPARE(target.searchTables.isEmpty(), !withIndexes);
    const Statement statement = buildStatement(directory, slotsOf(directory, c.conditions), target);
    const QStringList plan = planOf(QStringLiteral("plan"), statement, false);
    // The name is used again by the next row, so the connection goes as soon as the plan is read.
    QSqlDatabase::removeDatabase(QStringLiteral("plan"));
    // A directory without the indexes reads its rows through (an automatic index is built
    // from all of them), only slower.
    const QString fullScan = QStringLiteral("SCAN ") + rowsTableAlias(directory);
    // contains() compares whole lines: "SCAN a" counts, "SCAN a USING INDEX ..." does not.
    // filter() looks inside the lines and finds an automatic index wherever it is mentioned.
    const bool readsEveryRow =
        plan.contains(fullScan) || plan.filter(QStringLiteral("AUTOMATIC")).size() > 0;
    // Of the two sides exactly one may be true. With indexes and a case they can serve, the table
    // must not be read through; with either of them missing, it must be.
    QVERIFY2(readsEveryRow != (c.indexed && withIndexes), qPrintable(plan.join(u'\n')));
}

void TestSearchBackends::postgresIndexesServeTheSearches_data() {
    QTest::addColumn<int>("caseIndex");
    const QList<PlanCase> all = planCases();
    for (int i = 0; i < all.size(); ++i) {
        if (all[i].indexed)
            QTest::addRow("%s", all[i].name) << i;
    }
}

void TestSearchBackends::postgresIndexesServeTheSearches() {
    if (!m_settings.count(QStringLiteral("postgresql")))
        QSKIP("no PostgreSQL cluster");
    QFETCH(int, caseIndex);
    const PlanCase c = planCases().at(caseIndex);
    const DirectoryDescription& directory = directoryDescription(c.directory);
    const ConnectionSetting& setting = m_settings.at(QStringLiteral("postgresql"));
    QString error;
    QVERIFY2(openConnection(setting, QStringLiteral("plan"), &error), qPrintable(error));
    // The fixture is far too small for the planner to prefer an index; forbidding table
    // scans shows whether an index can serve the statement at all.
    QSqlQuery(QSqlDatabase::database(QStringLiteral("plan")))
        .exec(QStringLiteral("set enable_seqscan = off"));
    // The planner setting above belongs to the session, so the statement has to be explained on
    // this same connection to be affected by it.
    const Statement statement =
        buildStatement(directory, slotsOf(directory, c.conditions),
                       statementTargetOf(setting, QStringLiteral("plan"), directory));
    const QStringList plan = planOf(QStringLiteral("plan"), statement, true);
    QSqlDatabase::removeDatabase(QStringLiteral("plan"));
    // Picks the table that the first condition searches, and only that one is checked. For "street
    // and building" it is streets, so the order of a case's conditions matters here.
    const QString table = c.directory == DirectoryId::Private
                              ? (QString::fromLatin1(c.conditions.first().field) == u"street"
                                     ? QStringLiteral("streets")
                                     : QStringLiteral("priv_phones"))
                          : QString::fromLatin1(c.conditions.first().field) == u"plant"
                              ? QStringLiteral("plant_address")
                              : QStringLiteral("plant_phones");
    // Table scans are discouraged, not impossible: PostgreSQL still uses one where nothing else
    // can serve. Such a line for this table therefore means that no index fits the statement.
    const bool scanned = std::any_of(plan.begin(), plan.end(), [&](const QString& line) {
        return line.contains(QStringLiteral("Seq Scan on ") + table);
    });
    QVERIFY2(!scanned, qPrintable(plan.join(u'\n')));
}

namespace {

// Runs statements on an SQLite file as another program would. Returns an error text.
QString runOnFile(const QString& file, const QStringList& statements) {
    // Collects the first error; the statements after it are not run. There is no transaction
    // around them, so those that came before it stay in the file.
    QString error;
    {
        QSqlDatabase db =
            QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("edit"));
        db.setDatabaseName(file);
        if (!db.open())
            error = db.lastError().text();
        QSqlQuery query(db);
        for (const QString& statement : statements) {
            if (error.isEmpty() && !query.exec(statement))
                error = statement + u' ' + query.lastError().text();
        }
        // Releases the last statement before the connection is closed; the block's end then
        // destroys both handles, so that the connection can be removed by name.
        query.finish();
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("edit"));
    return error;
}

struct FieldSearch {
    const char* field;
    const char* text;
    MatchType type;
    QStringList phones;
};

// Runs each search alone on the file; the first one that finds other phones, described, or
// an empty text when all find theirs.
QString firstWrongSearch(const QString& file, const QList<FieldSearch>& searches) {
    // The file is opened once, by a new object, for all the searches. Callers make their changes
    // before calling, so the opening meets the file as the other program left it.
    QString error;
    DirectoryDatabase database(directoryDescription(DirectoryId::Private),
                               *parseConnectionSetting(file, &error));
    for (const FieldSearch& search : searches) {
        ConditionSlots conditions;
        setCondition(conditions, database.description(), 0, QString::fromLatin1(search.field),
                     QString::fromUtf8(search.text), search.type);
        SearchTestHost host;
        const SearchOutcome outcome = runSearchAndWait(database, conditions, true, host);
        // A failed search puts its error text where the phones would be. It then differs from the
        // wanted list and ends up in the description by itself.
        const QStringList found = outcome.kind == SearchOutcome::Kind::Completed
                                      ? sortedPhones(*host.bound)
                                      : QStringList{outcome.errorText};
        if (found != search.phones)
            return QStringLiteral("%1 %2 (type %3): found %4, wanted %5")
                .arg(QString::fromLatin1(search.field), QString::fromUtf8(search.text))
                .arg(int(search.type))
                .arg(found.join(u','), search.phones.join(u','));
    }
    return {};
}

} // namespace

void TestSearchBackends::searchTablesFollowChangesToTheRows() {
    const QString file = m_dir.filePath(QStringLiteral("changed.db"));
    QCOMPARE(DirectoryFixture::createSqliteFile(file), QString());
    // Another program changes the rows after the indexes were built.
    QCOMPARE(runOnFile(file, {"insert into priv_phones values ('НОВИКОВА Т.Т.', '5550000', '4', "
                              "'4', 1)",
                              "update priv_phones set fio = 'ЕГОРОВСКИЙ В.В.' where phone = "
                              "'8881212'",
                              "delete from priv_phones where phone = '9990000'"}),
             QString());
    // New and changed names have to be found by each way of matching, and the old ones no longer.
    // "ЕГОРОВ В" tells the old name of 8881212 from the new: ЕГОРОВСКИЙ В.В. does not contain it.
    // ЖУКОВ belonged to the deleted row.
    const QString wrong =
        firstWrongSearch(file, {{"fio", "НОВИК", MatchType::Contains, {"5550000"}},
                                {"fio", "НОВИК", MatchType::BeginsWith, {"5550000"}},
                                {"fio", "ЕГОРОВСК", MatchType::Contains, {"8881212"}},
                                {"fio", "ЕГОРОВСКИЙ В.В.", MatchType::Exact, {"8881212"}},
                                {"fio", "ЕГОРОВ В", MatchType::Contains, {}},
                                {"fio", "ЕГОРОВ В", MatchType::BeginsWith, {}},
                                {"fio", "ЖУКОВ", MatchType::Contains, {}},
                                {"fio", "ЖУКОВ", MatchType::BeginsWith, {}}});
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
}

void TestSearchBackends::numbersStoredAsNumbersAreFound() {
    // A directory built elsewhere, its phone and building columns declared as numbers: the
    // values are stored as numbers, which a range of text would not find.
    const QString file = m_dir.filePath(QStringLiteral("numeric.db"));
    // The declared types decide what is stored. SQLite keeps the phone and the untyped bldg as the
    // integers they were given, while aprt, a varchar, holds text. The index on phone makes a
    // range search on it possible, which is where text limits would go wrong.
    QCOMPARE(
        runOnFile(file, {"create table streets (str_id integer primary key, street varchar(20))",
                         "create table priv_phones (fio varchar(20), phone integer, bldg, "
                         "aprt varchar(4), str_id integer)",
                         "create table plant_address (abon_id integer primary key, "
                         "plant varchar(52), bldg varchar(6), str_id integer)",
                         "create table plant_phones (abon_id integer, sub_name varchar(52), "
                         "phone varchar(7))",
                         "create index priv_phones_phone on priv_phones (phone)",
                         "insert into streets values (1, 'ЛЕНИНА')",
                         "insert into priv_phones values ('ИВАНОВА М.П.', 1234567, 12, '1', 1)",
                         "insert into priv_phones values ('ПЕТРОВ И.И.', 1212121, 1, '2', 1)",
                         "insert into priv_phones values ('СИДОРОВ А.А.', 3412000, 12, '3', 1)"}),
        QString());
    // "Begins with" has to treat the numbers as their digits: 12 finds 1212121 and 1234567, but
    // not 3412000, where the 12 stands further on. Building 12 leaves out 1212121, whose building
    // is 1.
    const QString wrong =
        firstWrongSearch(file, {{"phone", "12", MatchType::BeginsWith, {"1212121", "1234567"}},
                                {"phone", "1234567", MatchType::Exact, {"1234567"}},
                                {"bldg", "12", MatchType::BeginsWith, {"1234567", "3412000"}}});
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
}

void TestSearchBackends::valuesStoredAsBlobsAreFound() {
    // Another program wrote some phones and a street as blobs into text columns: they sort
    // after all text, so a range of text alone would miss them; the caller's exact number
    // and a phone prefix find them as contains does.
    const QString file = m_dir.filePath(QStringLiteral("blobs.db"));
    QCOMPARE(DirectoryFixture::createSqliteFile(file), QString());
    QCOMPARE(runOnFile(file, {"update priv_phones set phone = cast(phone as blob) "
                              "where phone in ('1234567', '1212121')",
                              "update streets set street = cast(street as blob) where str_id = 2"}),
             QString());
    // Text and blobs are mixed in one column, and the answers must not show it: "contains 123"
    // finds the blob 1234567 beside the text 5551234. For "does not begin with" the two blobs have
    // to be recognised in order to be left out, which leaves ten of the twelve phones.
    const QString wrong =
        firstWrongSearch(file, {{"phone", "1234567", MatchType::Exact, {"1234567"}},
                                {"phone", "12", MatchType::BeginsWith, {"1212121", "1234567"}},
                                {"phone", "123", MatchType::Contains, {"1234567", "5551234"}},
                                {"phone",
                                 "12",
                                 MatchType::NotBeginsWith,
                                 {"2225005", "2225006", "2225007", "3434343", "4440101", "5551234",
                                  "6661200", "7773412", "8881212", "9990000"}},
                                {"street", "О'КОННОРА", MatchType::Exact, {"3434343", "5551234"}},
                                {"street", "О'К", MatchType::BeginsWith, {"3434343", "5551234"}}});
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
}

// The beginsWith and contains columns are fetched by name through QTEST in the test, so the names
// there and here must agree. Each row spoils a fresh file in one way and lists the tables that the
// search must then report.
void TestSearchBackends::searchTablesOutOfStepAreLeftAside_data() {
    QTest::addColumn<QStringList>("statements");
    QTest::addColumn<bool>("dumpAndRestore");
    QTest::addColumn<QStringList>("beginsWith"); // phones of the fio searches
    QTest::addColumn<QStringList>("contains");
    QTest::addColumn<QStringList>("stale");
    // Compared as a list, so the order counts: the values table is reported before the trigrams.
    const QStringList both{"priv_phones_fio_values", "priv_phones_fio_trigrams"};
    QTest::newRow("in step") << QStringList{} << false << QStringList{"9990000"}
                             << QStringList{"9990000"} << QStringList{};
    // The first row goes (its entries with it), then `.dump` writes the rows without their
    // rowids and the search tables as they were: every later row is one off.
    QTest::newRow("rowids renumbered by a dump and restore")
        << QStringList{"delete from priv_phones where phone = '1234567'"} << true
        << QStringList{"9990000"} << QStringList{"9990000"} << both;
    // With the trigger gone the new row enters the table but not the indexes. ЖУКОВСКИЙ matches
    // both searches, so 1999999 is missing from the answer if either of them trusts its search
    // table.
    QTest::newRow("insert trigger dropped")
        << QStringList{"drop trigger priv_phones_inserted",
                       "insert into priv_phones values ('ЖУКОВСКИЙ А.А.', '1999999', '1', '1', 1)"}
        << false << QStringList{"1999999", "9990000"} << QStringList{"1999999", "9990000"} << both;
    // FTS5 takes commands as inserts into a column named like the table; 'delete-all' empties the
    // index and leaves the rows it was built from. The trigrams are untouched, so just one table
    // is reported.
    QTest::newRow("values table emptied")
        << QStringList{"insert into priv_phones_fio_values (priv_phones_fio_values) "
                       "values ('delete-all')"}
        << false << QStringList{"9990000"} << QStringList{"9990000"}
        << QStringList{"priv_phones_fio_values"};
}

// Search tables that no longer index their rows are noticed when the file is opened and
// left aside: the searches read the rows and find each one, and say which tables they left.
void TestSearchBackends::searchTablesOutOfStepAreLeftAside() {
    QFETCH(QStringList, statements);
    QFETCH(bool, dumpAndRestore);
    QFETCH(QStringList, stale);
    // The row's tag goes into the file name, so no row starts from a file that another has
    // spoiled.
    const QString file = m_dir.filePath(QStringLiteral("stale-%1.db").arg(QTest::currentDataTag()));
    QCOMPARE(DirectoryFixture::createSqliteFile(file), QString());
    QCOMPARE(runOnFile(file, statements), QString());
    if (dumpAndRestore) {
        const QString restored = file + QStringLiteral(".restored");
        QProcess dump;
        dump.setStandardOutputFile(restored + QStringLiteral(".sql"));
        // Runs the sqlite3 command-line program, which has to be installed; if it does not start,
        // waitForFinished() returns false and the check fails. In the restored file a row that had
        // rowid 5 has 4, while its entry in the search tables still says 5.
        dump.start(QStringLiteral("sqlite3"), {file, QStringLiteral(".dump")});
        QVERIFY(dump.waitForFinished(60000) && dump.exitCode() == 0);
        QProcess restore;
        restore.setStandardInputFile(restored + QStringLiteral(".sql"));
        restore.start(QStringLiteral("sqlite3"), {restored});
        QVERIFY(restore.waitForFinished(60000) && restore.exitCode() == 0);
        // The old file is removed first because QFile::rename() does not replace an existing one.
        QVERIFY(QFile::remove(file) && QFile::rename(restored, file));
    }
    QString error;
    // Created only now, after the changes, since the state of the search tables is looked at when
    // the file is opened.
    DirectoryDatabase database(directoryDescription(DirectoryId::Private),
                               *parseConnectionSetting(file, &error));
    for (const auto& [type, text, column] :
         {std::tuple{MatchType::BeginsWith, "ЖУКОВ", "beginsWith"},
          std::tuple{MatchType::Contains, "УКОВ", "contains"}}) {
        ConditionSlots conditions;
        setCondition(conditions, database.description(), 0, QStringLiteral("fio"),
                     QString::fromUtf8(text), type);
        SearchTestHost host;
        const SearchOutcome outcome = runSearchAndWait(database, conditions, true, host);
        QVERIFY2(outcome.kind == SearchOutcome::Kind::Completed, qPrintable(outcome.errorText));
        QTEST(sortedPhones(*host.bound), column);
        // Checked after both searches: a stale table is named even by a search that would not have
        // used it. With the values table emptied, the "contains" search reports it too.
        QCOMPARE(outcome.staleSearchTables, stale);
    }
}

void TestSearchBackends::indexesAddedOrDroppedWhileOpenAreNoticed() {
    const QString file = m_dir.filePath(QStringLiteral("growing.db"));
    QCOMPARE(DirectoryFixture::createSqliteFile(file, 0, DirectoryFixture::Indexes::Missing),
             QString());
    QString error;
    // This one object stays open through the whole test; the file is changed beneath it three
    // times, and no new object is made to notice that.
    DirectoryDatabase database(directoryDescription(DirectoryId::Private),
                               *parseConnectionSetting(file, &error));
    // Searches with a host of its own each time, so no result is carried from one call to the
    // next. An error comes back as the only item of the list and shows up in the failed
    // comparison.
    const auto found = [&database](MatchType type) {
        ConditionSlots conditions;
        setCondition(conditions, database.description(), 0, QStringLiteral("fio"),
                     QStringLiteral("ИВАНОВ"), type);
        SearchTestHost host;
        const SearchOutcome outcome = runSearchAndWait(database, conditions, true, host);
        return outcome.kind == SearchOutcome::Kind::Completed ? sortedPhones(*host.bound)
                                                              : QStringList{outcome.errorText};
    };
    QCOMPARE(found(MatchType::Contains), QStringList{"1234567"});

    // The indexes are added while the directory is open, and a search takes them in (they
    // are in step then); to see that the searches go through them, their entry for the row
    // is taken out afterwards (the row stays, the schema does not change).
    addSearchIndexes(file.toStdString());
    QCOMPARE(found(MatchType::Contains), QStringList{"1234567"});
    // The FTS5 command 'delete' takes one entry out and must be given the same rowid and text that
    // were indexed, which is why they are selected from the row itself.
    QCOMPARE(runOnFile(file, {"insert into priv_phones_fio_trigrams (priv_phones_fio_trigrams, "
                              "rowid, fio) select 'delete', rowid, fio from priv_phones "
                              "where phone = '1234567'",
                              "insert into priv_phones_fio_values (priv_phones_fio_values, "
                              "rowid, fio) select 'delete', rowid, fio from priv_phones "
                              "where phone = '1234567'"}),
             QString());
    // The row is still in priv_phones, so a search that read the table would find it. An empty
    // answer proves that the search went through the indexes.
    QCOMPARE(found(MatchType::Contains), QStringList());
    QCOMPARE(found(MatchType::BeginsWith), QStringList());

    // Dropped while open: the searches read the table again, and find the row.
    QCOMPARE(
        runOnFile(file, {"drop table priv_phones_fio_trigrams", "drop table priv_phones_fio_values",
                         "drop trigger priv_phones_inserted", "drop trigger priv_phones_deleted",
                         "drop trigger priv_phones_updated"}),
        QString());
    // Finding the row again shows two things: the search noticed that its tables are gone instead
    // of failing on them, and it no longer relies on the index that had lost the entry.
    QCOMPARE(found(MatchType::Contains), QStringList{"1234567"});
    QCOMPARE(found(MatchType::BeginsWith), QStringList{"1234567"});
}

// Starts the tests with a QCoreApplication and no window system. The application object is needed
// for the event loop that delivers the search signals.
QTEST_GUILESS_MAIN(TestSearchBackends)
#include "test_search_backends.moc"
