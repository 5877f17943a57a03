// The builder's parts whose faults the finished database would hide: a numbering
// plan that repeats a number, a surname put into the wrong form, a length counted in
// bytes, a password shown in a message.
#include "DirectoryWriter.h"
#include "PersonNames.h"
#include "PhonePlan.h"
#include "PostgresDirectoryWriter.h"
#include "Schema.h"
#include "SeededRandom.h"

#include <QTest>

#include <array>
#include <vector>

class TestMkdbParts : public QObject {
    Q_OBJECT
private slots:
    void randomIsSplitmix64();
    void randomStaysInItsBounds();
    void phonePlanNeverRepeatsANumber_data();
    void phonePlanNeverRepeatsANumber();
    void phonePlanRefusesMoreThanSevenDigitsHold();
    void feminineSurnames_data();
    void feminineSurnames();
    void lengthsCountCharactersNotBytes();
    void schemaSplitsTablesFromIndexes();
    void passwordsAreHiddenInUris_data();
    void passwordsAreHiddenInUris();
};

void TestMkdbParts::randomIsSplitmix64() {
    // The published first outputs of splitmix64 from state 0: the databases of a seed
    // depend on this sequence and nothing else.
    SeededRandom random(0);
    QCOMPARE(random.next(), 0xE220A8397B1DCDAFULL);
    QCOMPARE(random.next(), 0x6E789E6AA1B965F4ULL);
}

void TestMkdbParts::randomStaysInItsBounds() {
    SeededRandom random(42);
    bool sawLow = false, sawHigh = false;
    for (int i = 0; i < 10000; ++i) {
        const int value = random.between(1, 6);
        QVERIFY(value >= 1 && value <= 6);
        sawLow = sawLow || value == 1;
        sawHigh = sawHigh || value == 6;
        QVERIFY(random.below(3) < 3);
    }
    QVERIFY(sawLow && sawHigh);
    const unsigned weights[] = {0, 5, 0};
    for (int i = 0; i < 100; ++i)
        QCOMPARE(random.weighted(weights), std::size_t{1});
}

void TestMkdbParts::phonePlanNeverRepeatsANumber_data() {
    QTest::addColumn<quint64>("numbersNeeded");
    QTest::newRow("a village") << quint64{1000};
    QTest::newRow("a city") << quint64{1250000};
    QTest::newRow("every exchange") << quint64{PhonePlan::kLargestCapacity};
}

void TestMkdbParts::phonePlanNeverRepeatsANumber() {
    QFETCH(quint64, numbersNeeded);
    const PhonePlan plan(7, numbersNeeded);
    QVERIFY(plan.capacity() >= numbersNeeded);
    QVERIFY(plan.capacity() <= PhonePlan::kLargestCapacity);
    // Every index of the plan, not a sample: a repeat anywhere is a fault.
    std::vector<bool> used(10000000);
    for (std::uint64_t index = 0; index < plan.capacity(); ++index) {
        const std::string number = plan.number(index);
        QVERIFY(number.size() == 7 && number[0] >= '2');
        const auto value = std::stoul(number);
        QVERIFY2(!used[value], number.c_str());
        used[value] = true;
    }
}

void TestMkdbParts::phonePlanRefusesMoreThanSevenDigitsHold() {
    QVERIFY_THROWS_EXCEPTION(std::invalid_argument, PhonePlan(1, PhonePlan::kLargestCapacity + 1));
    const PhonePlan plan(1, 10);
    QVERIFY_THROWS_EXCEPTION(std::out_of_range, plan.number(plan.capacity()));
}

void TestMkdbParts::feminineSurnames_data() {
    QTest::addColumn<QString>("male");
    QTest::addColumn<QString>("female");
    QTest::newRow("-ов") << "ИВАНОВ"
                         << "ИВАНОВА";
    QTest::newRow("-ёв") << "СОЛОВЬЁВ"
                         << "СОЛОВЬЁВА";
    QTest::newRow("-ин") << "НИКИТИН"
                         << "НИКИТИНА";
    QTest::newRow("-ский") << "ОСТРОВСКИЙ"
                           << "ОСТРОВСКАЯ";
    QTest::newRow("-цкий") << "ВЫСОЦКИЙ"
                           << "ВЫСОЦКАЯ";
    QTest::newRow("-ой") << "ТОЛСТОЙ"
                         << "ТОЛСТАЯ";
    QTest::newRow("-ый") << "БЕЛЫЙ"
                         << "БЕЛАЯ";
    QTest::newRow("-енко") << "ШЕВЧЕНКО"
                           << "ШЕВЧЕНКО";
    QTest::newRow("-ых") << "ЧЕРНЫХ"
                         << "ЧЕРНЫХ";
    QTest::newRow("-ук") << "ПОЛИЩУК"
                         << "ПОЛИЩУК";
    QTest::newRow("-йн") << "КЛЕЙН"
                         << "КЛЕЙН";
}

void TestMkdbParts::feminineSurnames() {
    QFETCH(QString, male);
    QFETCH(QString, female);
    QCOMPARE(QString::fromStdString(feminineSurname(male.toStdString())), female);
}

void TestMkdbParts::lengthsCountCharactersNotBytes() {
    QCOMPARE(characterCount("ЁЛОЧНАЯ"), std::size_t{7});
    QCOMPARE(characterCount("3/1"), std::size_t{3});
    const std::string twenty = QString(20, QChar(0x0416)).toStdString(); // Ж, two bytes each
    const std::string twentyOne = twenty + "Ж";
    const std::array<FieldValue, 2> fits{std::int64_t{1}, twenty};
    checkRow(streetsLayout(), fits);
    const std::array<FieldValue, 2> tooLong{std::int64_t{1}, twentyOne};
    QVERIFY_THROWS_EXCEPTION(std::logic_error, checkRow(streetsLayout(), tooLong));
    const std::array<FieldValue, 2> swapped{twenty, std::int64_t{1}};
    QVERIFY_THROWS_EXCEPTION(std::logic_error, checkRow(streetsLayout(), swapped));
}

void TestMkdbParts::schemaSplitsTablesFromIndexes() {
    const Schema parsed =
        parseSchema("-- a comment; with a semicolon\n"
                    "create table t (a integer); -- trailing\n"
                    "CREATE INDEX t_a on t (a);\n"
                    "-- @sqlite\n"
                    "create virtual table v using fts5(a, tokenize='trigram; not the end');\n"
                    "create trigger t_in after insert on t begin\n"
                    "  insert into v (rowid, a) values (new.rowid, new.a);\n"
                    "  select 'end;';\n"
                    "end;\n"
                    "-- @postgresql\n"
                    "create extension if not exists pg_trgm;\n"
                    "-- @all\n"
                    "create unique index t_b on t (a)\n");
    QCOMPARE(parsed.tableStatements, std::vector<std::string>{"create table t (a integer)"});
    QCOMPARE(parsed.indexStatementsFor(SchemaDialect::SQLite),
             (std::vector<std::string>{
                 "CREATE INDEX t_a on t (a)",
                 "create virtual table v using fts5(a, tokenize='trigram; not the end')",
                 "create trigger t_in after insert on t begin\n"
                 "  insert into v (rowid, a) values (new.rowid, new.a);\n"
                 "  select 'end;';\n"
                 "end",
                 "create unique index t_b on t (a)"}));
    QCOMPARE(parsed.indexStatementsFor(SchemaDialect::PostgreSQL),
             (std::vector<std::string>{"CREATE INDEX t_a on t (a)",
                                       "create extension if not exists pg_trgm",
                                       "create unique index t_b on t (a)"}));

    // The shipped schema: four tables, then their indexes.
    const Schema& shipped = directorySchema();
    QCOMPARE(shipped.tableStatements.size(), std::size_t{4});
    QVERIFY(shipped.indexStatementsFor(SchemaDialect::SQLite).size() >= 3);
    QVERIFY(shipped.indexStatementsFor(SchemaDialect::PostgreSQL).size() >= 3);
    for (const std::string& statement : shipped.tableStatements)
        QVERIFY2(statement.starts_with("create table"), statement.c_str());
}

void TestMkdbParts::passwordsAreHiddenInUris_data() {
    QTest::addColumn<QString>("uri");
    QTest::addColumn<QString>("shown");
    QTest::newRow("none") << "postgresql:///dir?host=/run/postgresql"
                          << "postgresql:///dir?host=/run/postgresql";
    QTest::newRow("user only") << "postgres://clerk@db/dir"
                               << "postgres://clerk@db/dir";
    QTest::newRow("user and password") << "postgresql://clerk:s3cr%40t@db:5432/dir"
                                       << "postgresql://clerk:***@db:5432/dir";
    QTest::newRow("in the query") << "postgresql://db/dir?user=clerk&password=s3cr&sslmode=disable"
                                  << "postgresql://db/dir?user=clerk&password=***&sslmode=disable";
    QTest::newRow("at in the query") << "postgresql://db/dir?application_name=a@b"
                                     << "postgresql://db/dir?application_name=a@b";
}

void TestMkdbParts::passwordsAreHiddenInUris() {
    QFETCH(QString, uri);
    QFETCH(QString, shown);
    QCOMPARE(QString::fromStdString(withoutPassword(uri.toStdString())), shown);
}

QTEST_GUILESS_MAIN(TestMkdbParts)
#include "test_mkdb_parts.moc"
