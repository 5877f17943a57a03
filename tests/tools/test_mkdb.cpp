// quorvex-mkdb as its users run it: real SQLite files, and a PostgreSQL server when the
// test run has one.
#include "MkdbRun.h"
#include "PostgresSession.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QTest>

#include "Schema.h"

#include <sqlite3.h>

#include <csignal>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// WriteOnly truncates a file that exists, so the bytes given become its whole content. A file that
// cannot be opened, or a write that takes fewer bytes than it was given, gives false.
bool writeFileBytes(const QString& name, const QByteArray& bytes) {
    QFile file(name);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// The order counts: declaredLengthsAreThoseOfTheReports collects its columns table by table in
// this order and compares them with a literal list in the same order.
const QStringList Tables = {"streets", "priv_phones", "plant_address", "plant_phones"};

using ToolRun = MkdbRun;

// The tool inherits the test's own environment. The limits are shell text, such as "ulimit -f
// 200", and are empty for an ordinary run.
ToolRun runTool(const QStringList& arguments, const QString& limits = {}) {
    return runMkdb(arguments, QProcessEnvironment::systemEnvironment(), limits);
}

// A connection that is closed and removed with the object.
class Connection {
public:
    // Qt keeps connections in a registry by name, and a second one under a used name would replace
    // the first. The counter gives each object its own name, so several databases can be open side
    // by side. A failed open is stored here, not reported: the test asks isOpen() or error().
    Connection(const QString& driver, const QString& databaseName)
        : m_name(QStringLiteral("mkdb-test-%1").arg(++s_counter)) {
        QSqlDatabase database = QSqlDatabase::addDatabase(driver, m_name);
        database.setDatabaseName(databaseName);
        m_opened = database.open();
        m_error = database.lastError().text();
    }
    // The handle that database() returns is a temporary that dies at the end of its statement, so
    // none is left here when removeDatabase runs. Queries and handles taken from this object must
    // be gone before it is, or Qt warns that the connection is still in use.
    ~Connection() {
        QSqlDatabase::database(m_name, false).close();
        QSqlDatabase::removeDatabase(m_name);
    }
    bool isOpen() const { return m_opened; }
    QString error() const { return m_error; }
    // The false keeps Qt from opening the connection again when the first open failed, so a
    // failure stays visible and is not retried behind the test's back.
    QSqlDatabase database() const { return QSqlDatabase::database(m_name, false); }

    // Every value of the first column of a query's result, as text.
    QStringList column(const QString& statement) const {
        QSqlQuery query(database());
        query.setForwardOnly(true);
        QStringList values;
        // A failed statement becomes a one-element list with the driver's message. A comparison
        // with the expected values then fails and shows the SQL error in the test's output.
        if (!query.exec(statement))
            return {QStringLiteral("<failed: %1>").arg(query.lastError().text())};
        while (query.next())
            values << query.value(0).toString();
        return values;
    }
    // Takes the first value of the first row. An empty result converts to 0, and so does text that
    // is not a number, including the failure text of column().
    qint64 number(const QString& statement) const {
        return column(statement).value(0).toLongLong();
    }

    // All rows of the four tables, one text line each, sorted here so that neither the
    // engine's row order nor its collation matters.
    QStringList dump() const {
        // An error in one table discards the lines gathered so far and returns the message alone,
        // so that a partial dump cannot pass for a whole one.
        QStringList lines;
        for (const QString& table : Tables) {
            QSqlQuery query(database());
            query.setForwardOnly(true);
            if (!query.exec(QStringLiteral("select * from %1").arg(table)))
                return {QStringLiteral("<failed: %1>").arg(query.lastError().text())};
            while (query.next()) {
                // The table name leads the line, as in "streets|1|ЛЕНИНА", so equal rows of
                // different tables stay apart and a caller can pick one table by its prefix.
                // postgresTargetHoldsTheSameRows builds its lines in the same form; change both
                // together.
                QStringList fields{table};
                for (int i = 0; i < query.record().count(); ++i)
                    fields << query.value(i).toString();
                lines << fields.join(QLatin1Char('|'));
            }
        }
        lines.sort();
        return lines;
    }

private:
    // Incremented before use, so the first connection is mkdb-test-1. It is never decreased, so
    // the name of a removed connection does not come back.
    static inline int s_counter = 0;
    QString m_name;
    bool m_opened = false;
    QString m_error;
};

// An unreadable file gives an empty text, not an error. schemaFileLoadsIntoSqliteUnchanged
// therefore looks for a known statement in it before parsing.
QByteArray schemaText() {
    QFile file(QStringLiteral(QUORVEX_SCHEMA_FILE));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The rows of a query on a PostgreSQL database, fields joined by "|"; libpq reads the
// URI as the tool does.
QStringList postgresRows(const QString& uri, const QString& statement) {
    return PostgresSession(uri).rows(statement);
}

// The Private statement's from part and joins, with the Plants one below.
const QString PrivateJoin =
    QStringLiteral("select a.fio, a.phone, b.street, a.bldg, a.aprt from priv_phones a, streets b "
                   "where a.str_id = b.str_id");
// Gives one row for each number of an organisation, not one for each organisation. Its row count
// is therefore compared with that of plant_phones.
const QString PlantsJoin = QStringLiteral(
    "select a.plant, c.street, a.bldg, b.sub_name, b.phone from plant_address a, plant_phones b, "
    "streets c where a.str_id = c.str_id and a.abon_id = b.abon_id");

} // namespace

// Qt Test runs the private slots in the order of their declaration, initTestCase first, and a slot
// ending in _data supplies the rows for the test of the same name. The tests share one folder, so
// each builds under file names of its own. The demo database is shared as well and must only be
// read.
class TestMkdb : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();

    void schemaFileLoadsIntoSqliteUnchanged();
    void sameSeedGivesTheSameDatabase();
    void declaredLengthsAreThoseOfTheReports();
    void everyValueFitsItsDeclaredLength();
    void namesHaveTheDirectoryShape();
    void streetsIncludeQuotesApostrophesAndYo();
    void organisationsHaveDepartmentsAndNumbers();
    void phonesAreUniqueSevenDigitNumbers();
    void aLongerNumberingPlanGivesLongerNumbers();
    void statementJoinsFindEveryRow();

    void replacesAnExistingFileWholesale();
    void aFailedBuildLeavesTheOldFileAlone();
    void aPlantedLinkIsNeverWrittenThrough();
    void anInterruptedBuildLeavesNothingBehind_data();
    void anInterruptedBuildLeavesNothingBehind();
    void aFileSizeLimitIsAnError();
    void aDeadWritersJournalNeverReachesTheNewFile();
    void aDatabaseInUseIsNotReplaced();
    void aRebuildKeepsModeOwnerAndGroup_data();
    void aRebuildKeepsModeOwnerAndGroup();
    void filesOfDeadBuildsAreRemoved();
    void badCommandLinesExitWithTwo_data();
    void badCommandLinesExitWithTwo();
    void unreachableTargetsExitWithOne_data();
    void unreachableTargetsExitWithOne();
    void helpIsPrintedOnStandardOutput();
    void addIndexesGivesAnOldDirectoryTheSearchIndexes();
    void addIndexesRefusesWhatIsNotADirectory();
    void postgresAddIndexesKeepsTheRows();

    void postgresTargetHoldsTheSameRows();

private:
    // Takes a name relative to the temporary folder. filesOfDeadBuildsAreRemoved also uses it to
    // turn what temporaryFilesOf returns into a full path.
    QString path(const QString& name) const { return m_folder.filePath(name); }
    QString build(const QString& name, const QStringList& sizeAndSeed);

    // Deletes the folder with all its databases when the test object is destroyed, so the tests do
    // no cleaning up of their own.
    QTemporaryDir m_folder;
    QString m_demoPath;
};

// A failure here makes Qt Test skip the remaining tests, which is wanted: many of them read the
// demo database and would otherwise fail one by one for the same reason.
void TestMkdb::initTestCase() {
    QVERIFY(m_folder.isValid());
    // The demo size: big enough to draw on every word list.
    m_demoPath = build(QStringLiteral("demo.db"), {"--private", "20000", "--plants", "2000"});
    QVERIFY(!m_demoPath.isEmpty());
}

// Returns the full path, or an empty string when the tool failed. QVERIFY cannot be used here
// because it leaves the function with a plain return, which a function with a result does not
// allow. Callers check for the empty string, and the warning carries the tool's own message.
QString TestMkdb::build(const QString& name, const QStringList& sizeAndSeed) {
    const QString target = path(name);
    const ToolRun run = runTool(QStringList(sizeAndSeed) << target);
    if (run.exitCode != 0) {
        qWarning("quorvex-mkdb failed (%d): %s", run.exitCode, qPrintable(run.errors));
        return {};
    }
    return target;
}

void TestMkdb::schemaFileLoadsIntoSqliteUnchanged() {
    const QByteArray schema = schemaText();
    // An unreadable schema file arrives as empty text. This stops the test with a clear cause
    // before any comparison of parsed statements.
    QVERIFY(schema.contains("create table priv_phones"));
    const Schema parsed = parseSchema(schema.toStdString());
    // The tool runs what the shipped file says.
    QCOMPARE(parsed.tableStatements, directorySchema().tableStatements);
    QCOMPARE(parsed.indexStatementsFor(SchemaDialect::SQLite),
             directorySchema().indexStatementsFor(SchemaDialect::SQLite));
    sqlite3* database = nullptr;
    QCOMPARE(sqlite3_open(":memory:", &database), SQLITE_OK);
    // Tables come first and indexes after them, since an index can be created only on a table that
    // exists.
    std::vector<std::string> statements = parsed.tableStatements;
    for (const std::string& statement : parsed.indexStatementsFor(SchemaDialect::SQLite))
        statements.push_back(statement);
    for (const std::string& statement : statements) {
        // SQLite allocates the message, so it is copied into a QString before being freed. On
        // success the pointer stays null, which sqlite3_free accepts. Freeing before QVERIFY2
        // matters because that macro returns from the test on failure.
        char* error = nullptr;
        const int result = sqlite3_exec(database, statement.c_str(), nullptr, nullptr, &error);
        const QString message = QString::fromUtf8(error ? error : "");
        sqlite3_free(error);
        QVERIFY2(result == SQLITE_OK,
                 qPrintable(message + ": " + QString::fromStdString(statement)));
    }
    sqlite3_close(database);
}

void TestMkdb::sameSeedGivesTheSameDatabase() {
    // Neither of the first two builds is given a seed, so the tool's default has to be the same
    // from run to run. The third build differs from them in the seed alone.
    const QStringList size{"--private", "500", "--plants", "50"};
    const QString first = build("first.db", size);
    const QString second = build("second.db", size);
    const QString seeded = build("seeded.db", QStringList(size) << "--seed"
                                                                << "99");
    QVERIFY(!first.isEmpty() && !second.isEmpty() && !seeded.isEmpty());

    const Connection firstDb("QSQLITE", first), secondDb("QSQLITE", second),
        seededDb("QSQLITE", seeded);
    QVERIFY2(firstDb.isOpen(), qPrintable(firstDb.error()));
    const QStringList firstDump = firstDb.dump();
    // The dump has a line for each row of the four tables: 500 subscribers, 50 organisations,
    // their numbers, and 467 streets. With the sizes fixed that is 1017 plus the count of
    // plant_phones. A change to the number of streets has to be made here too.
    QCOMPARE(firstDump.size(),
             467 + 500 + 50 + firstDb.number("select count(*) from plant_phones"));
    QCOMPARE(secondDb.dump(), firstDump);
    // Stricter than the dump: the two files must agree byte for byte, so the order of insertion
    // and the page layout have to be repeatable as well as the rows.
    QCOMPARE(fileDigest(second), fileDigest(first));

    const QStringList seededDump = seededDb.dump();
    QVERIFY(seededDump != firstDump);
    // Another seed gives other people and numbers, not merely another order.
    const QSet<QString> firstPeople(firstDump.begin(), firstDump.end());
    int shared = 0;
    // The comparison adds 1 when it is true. A line counts as shared only if the whole subscriber
    // matches: name, number, building, apartment and street. Lines of the other tables are passed
    // over.
    for (const QString& line : seededDump)
        shared += line.startsWith("priv_phones|") && firstPeople.contains(line);
    QCOMPARE(shared, 0);
}

void TestMkdb::declaredLengthsAreThoseOfTheReports() {
    const Connection db("QSQLITE", m_demoPath);
    QStringList declared;
    for (const QString& table : Tables) {
        QSqlQuery query(db.database());
        // In a row of table_info, value 1 is the column's name and value 2 its declared type, and
        // the rows follow the order of declaration. A column moved within its table therefore
        // fails this test too. Types are lower-cased, so the case used in the schema does not
        // matter.
        QVERIFY(query.exec(QStringLiteral("pragma table_info(%1)").arg(table)));
        while (query.next())
            declared << table + "." + query.value(1).toString() + " " +
                            query.value(2).toString().toLower();
    }
    QCOMPARE(declared, QStringList({
                           "streets.str_id integer",
                           "streets.street varchar(20)",
                           "priv_phones.fio varchar(20)",
                           "priv_phones.phone varchar(7)",
                           "priv_phones.bldg varchar(6)",
                           "priv_phones.aprt varchar(4)",
                           "priv_phones.str_id integer",
                           "plant_address.abon_id integer",
                           "plant_address.plant varchar(52)",
                           "plant_address.bldg varchar(6)",
                           "plant_address.str_id integer",
                           "plant_phones.abon_id integer",
                           "plant_phones.sub_name varchar(52)",
                           "plant_phones.phone varchar(7)",
                       }));
    // The joins and the phone searches have their indexes.
    const QStringList indexed = db.column(
        "select tbl_name || '(' || name || ')' from sqlite_master where type = 'index' order by 1");
    // Entries look like "table(index)". Searching for the name with the opening parenthesis ties
    // the match to the end of the table's name, so a longer name with the same beginning does not
    // count.
    for (const char* table : {"priv_phones", "plant_address", "plant_phones"})
        QVERIFY2(indexed.filter(QString::fromLatin1(table) + "(").size() >= 1, table);
    QCOMPARE(db.column("select name from pragma_index_info('plant_phones_abon_id')"),
             QStringList{"abon_id"});
    QCOMPARE(db.column("select name from pragma_index_info('priv_phones_str_id_bldg')"),
             (QStringList{"str_id", "bldg"}));
    QCOMPARE(db.column("select name from pragma_index_info('plant_address_str_id_bldg')"),
             (QStringList{"str_id", "bldg"}));
}

// SQLite records the length in varchar(20) but does not enforce it, and it can store any type in
// most columns. The limits hold only if the generator keeps them, so this test reads them from the
// schema and counts the rows that break them.
void TestMkdb::everyValueFitsItsDeclaredLength() {
    const Connection db("QSQLITE", m_demoPath);
    const QRegularExpression varchar(QStringLiteral("^varchar\\((\\d+)\\)$"));
    int textColumns = 0;
    for (const QString& table : Tables) {
        QSqlQuery columns(db.database());
        QVERIFY(columns.exec(QStringLiteral("pragma table_info(%1)").arg(table)));
        while (columns.next()) {
            const QString column = columns.value(1).toString();
            const QRegularExpressionMatch match = varchar.match(columns.value(2).toString());
            // For fio the condition becomes "typeof(fio) <> 'text' or length(fio) > 20", and for
            // str_id "typeof(str_id) <> 'integer'". A NULL has the type 'null', so it counts as
            // offending in both forms.
            const QString where = match.hasMatch()
                                      ? QStringLiteral("typeof(%1) <> 'text' or length(%1) > %2")
                                            .arg(column, match.captured(1))
                                      : QStringLiteral("typeof(%1) <> 'integer'").arg(column);
            textColumns += match.hasMatch();
            const QString offending =
                QStringLiteral("select count(*) from %1 where %2").arg(table, where);
            QVERIFY2(db.number(offending) == 0, qPrintable(table + "." + column));
        }
    }
    // One in streets, four in priv_phones, two in plant_address and two in plant_phones. The count
    // also guards the pattern above: a varchar it failed to recognise would be checked as an
    // integer.
    QCOMPARE(textColumns, 9);
    // Lengths count characters: the longest fio is Cyrillic, two bytes a letter.
    QVERIFY(db.number("select max(length(fio)) from priv_phones") > 10);
}

void TestMkdb::namesHaveTheDirectoryShape() {
    const Connection db("QSQLITE", m_demoPath);
    const QStringList fios = db.column("select fio from priv_phones");
    QCOMPARE(fios.size(), 20000);
    // Ё is named separately because it lies outside the range А-Я in Unicode. The pattern takes
    // one surname, with at most one hyphen, then a space and two initials with full stops, as in
    // "ИВАНОВА А.Б.".
    const QRegularExpression fioShape(QStringLiteral("^[А-ЯЁ]+(-[А-ЯЁ]+)? [А-ЯЁ]\\.[А-ЯЁ]\\.$"));
    for (const QString& fio : fios)
        QVERIFY2(fioShape.match(fio).hasMatch(), qPrintable(fio));
    // Women have the feminine forms, men the masculine ones.
    for (const char* fio :
         {"ИВАНОВА ", "ИВАНОВ ", "СОЛОВЬЁВА ", "ВЫСОЦКАЯ ", "ВЫСОЦКИЙ ", "ТОЛСТАЯ "})
        QVERIFY2(!fios.filter(QRegularExpression("^" + QString::fromUtf8(fio))).isEmpty(), fio);
    // Surnames such as ВЫСОЦКИЙ take adjective endings and ИВАНОВ does not. A form such as
    // ИВАНОВЫЙ would mean that the endings of one pattern had been put on a surname of the other.
    QVERIFY(fios.filter(QRegularExpression("^ИВАНОВ[А]?[ЫИ]Й ")).isEmpty());

    // A number from 1 to 999, then at most one suffix: a letter, a slash with a digit, or " К"
    // with a digit. The longest form, such as "999 К9", is six characters, which is just what
    // varchar(6) holds.
    const QRegularExpression building(QStringLiteral("^[1-9]\\d{0,2}([АБВГ]|/[1-9]| К[1-9])?$"));
    const QStringList buildings = db.column("select bldg from priv_phones union all "
                                            "select bldg from plant_address");
    for (const QString& value : buildings)
        QVERIFY2(building.match(value).hasMatch(), qPrintable(value));
    for (const char* form : {"12", "12А", "3/1", "101"})
        QVERIFY2(buildings.contains(QString::fromUtf8(form)), form);

    const QStringList apartments = db.column("select aprt from priv_phones");
    // The outer group is optional, so an empty apartment passes. Otherwise it is a number without
    // a leading zero and perhaps the letter А, at most four characters, as the column declares.
    const QRegularExpression apartment(QStringLiteral("^([1-9]\\d{0,2}А?)?$"));
    for (const QString& value : apartments) {
        QVERIFY2(apartment.match(value).hasMatch(), qPrintable(value));
        // The letter is taken off before conversion, because toInt gives 0 for text such as "350А"
        // and the upper limit would then never be tested.
        QVERIFY2(value.isEmpty() || QString(value).remove("А").toInt() <= 350, qPrintable(value));
    }
    QVERIFY(apartments.contains(QString()));
    // The check above sets the ceiling at 350; this one shows that the generator gets to the top
    // of the range and does not stay far below it.
    QVERIFY(apartments.contains("350") || apartments.contains("349"));

    // The shell upper-cases what operators type, so nothing stored may be lower case.
    for (const QString& query : {QStringLiteral("select fio || bldg || aprt from priv_phones"),
                                 QStringLiteral("select street from streets"),
                                 QStringLiteral("select plant || bldg from plant_address"),
                                 QStringLiteral("select sub_name from plant_phones")}) {
        // Digits, spaces and punctuation are unchanged by toUpper, so joining several columns into
        // one value is enough. The comparison fails only where a lower-case letter was stored.
        for (const QString& value : db.column(query))
            QVERIFY2(value == value.toUpper(), qPrintable(value));
    }
}

void TestMkdb::streetsIncludeQuotesApostrophesAndYo() {
    const Connection db("QSQLITE", m_demoPath);
    const QStringList streets = db.column("select street from streets");
    QVERIFY2(streets.size() >= 300, "a few hundred streets");
    // A set drops repeats, so equal sizes mean that no street name occurs twice.
    QCOMPARE(QSet<QString>(streets.begin(), streets.end()).size(), streets.size());
    // Quotes and apostrophes are the characters that end a literal or an identifier in SQL. Having
    // them in the data makes other code that uses these databases meet them.
    QVERIFY(streets.filter("'").size() >= 2);
    QVERIFY(streets.filter("\"").size() >= 2);
    QVERIFY(streets.filter("Ё").size() >= 10);
    for (const char* name : {"Д'АРТАНЬЯНА", "ЁЛОЧНАЯ", "ОЗЁРНАЯ", "ЛЕНИНА"})
        QVERIFY2(streets.contains(QString::fromUtf8(name)), name);

    // One streets table serves both directories: many streets hold both subscribers and
    // organisations, and every reference finds its street.
    QVERIFY(db.number("select count(distinct str_id) from plant_address where str_id in "
                      "(select str_id from priv_phones)") >= 100);
    QCOMPARE(
        db.number(
            "select count(*) from priv_phones where str_id not in (select str_id from streets)"),
        0);
    QCOMPARE(
        db.number(
            "select count(*) from plant_address where str_id not in (select str_id from streets)"),
        0);
}

void TestMkdb::organisationsHaveDepartmentsAndNumbers() {
    const Connection db("QSQLITE", m_demoPath);
    QCOMPARE(db.number("select count(*) from plant_address"), 2000);
    // This query finds organisations without a number, and the next finds numbers without an
    // organisation. With both at 0, the two tables match completely on abon_id.
    QCOMPARE(db.number("select count(*) from plant_address a where not exists "
                       "(select 1 from plant_phones b where b.abon_id = a.abon_id)"),
             0);
    QCOMPARE(db.number("select count(*) from plant_phones where abon_id not in "
                       "(select abon_id from plant_address)"),
             0);
    const qint64 phones = db.number("select count(*) from plant_phones");
    // For 2000 organisations these bounds mean 2.5 to 3.5 numbers each on average.
    QVERIFY2(phones >= 5000 && phones <= 7000, "about three numbers an organisation");

    // The empty name is among those expected: a number may belong to the organisation itself and
    // not to a department.
    const QStringList departments = db.column("select distinct sub_name from plant_phones");
    for (const char* name :
         {"", "БУХГАЛТЕРИЯ", "ПРИЁМНАЯ", "ОТДЕЛ КАДРОВ", "ДИРЕКТОР", "ДИСПЕТЧЕРСКАЯ"})
        QVERIFY2(departments.contains(QString::fromUtf8(name)), name);

    const QStringList plants = db.column("select plant from plant_address");
    // The inner class excludes quotes, so the name must have exactly one pair of them, around the
    // whole of what follows ООО.
    QVERIFY(plants.filter(QRegularExpression("^ООО \"[^\"]+\"$")).size() > 50);
    QVERIFY(!plants.filter(QRegularExpression("^ШКОЛА № [1-9]\\d*$")).isEmpty());
    QVERIFY(!plants.filter(QRegularExpression("^ИП [А-ЯЁ]+ [А-ЯЁ]\\.[А-ЯЁ]\\.$")).isEmpty());
    QVERIFY(plants.contains("МУП ВОДОКАНАЛ"));
    QVERIFY(!plants.filter("Ё").isEmpty());
}

void TestMkdb::aLongerNumberingPlanGivesLongerNumbers() {
    const QString target =
        build("eight-digits.db", {"--private", "3000", "--plants", "100", "--phone-digits", "8"});
    QVERIFY(!target.isEmpty());
    const Connection db("QSQLITE", target);
    const QStringList phones =
        db.column("select phone from priv_phones union all select phone from plant_phones");
    // Counted as 3000 subscribers plus whatever plant_phones holds, because the number of phones
    // an organisation gets is not fixed by the command line.
    QCOMPARE(phones.size(), 3000 + db.number("select count(*) from plant_phones"));
    // The filter keeps the numbers that match, so equal sizes mean that all do: a first digit from
    // 2 to 9 and seven more, eight in all.
    QCOMPARE(phones.filter(QRegularExpression("^[2-9]\\d{7}$")).size(), phones.size());
    QCOMPARE(QSet<QString>(phones.begin(), phones.end()).size(), phones.size());
    // The columns declare what they hold.
    for (const char* table : {"priv_phones", "plant_phones"})
        QVERIFY(
            db.column(QStringLiteral("select sql from sqlite_master where name = '%1'").arg(table))
                .value(0)
                .contains("phone varchar(8)"));
}

void TestMkdb::phonesAreUniqueSevenDigitNumbers() {
    const Connection db("QSQLITE", m_demoPath);
    // The union must be "union all". A plain union removes duplicates, and a number given to both
    // a subscriber and an organisation would then vanish before the uniqueness check below.
    const QStringList phones =
        db.column("select phone from priv_phones union all select phone from plant_phones");
    QCOMPARE(phones.size(), 20000 + db.number("select count(*) from plant_phones"));
    const QRegularExpression shape(QStringLiteral("^[2-9]\\d{6}$"));
    for (const QString& phone : phones)
        QVERIFY2(shape.match(phone).hasMatch(), qPrintable(phone));
    QCOMPARE(QSet<QString>(phones.begin(), phones.end()).size(), phones.size());
    // A city's numbers share a few exchanges (the first three digits).
    QSet<QString> exchanges;
    for (const QString& phone : phones)
        exchanges.insert(phone.left(3));
    // Three leading digits leave four, so an exchange holds 10000 numbers. The demo has 25000 to
    // 27000 numbers and so needs at least three exchanges. The upper bound keeps them from being
    // scattered over the whole range.
    QVERIFY(exchanges.size() >= 4 && exchanges.size() <= 40);
}

void TestMkdb::statementJoinsFindEveryRow() {
    const Connection db("QSQLITE", m_demoPath);
    // An inner join drops a row whose street is missing and repeats one whose str_id occurs twice
    // in streets. An exact count therefore rules out a plain loss as well as a plain repetition.
    QCOMPARE(db.column(PrivateJoin).size(), 20000);
    QCOMPARE(db.column(PlantsJoin).size(), db.number("select count(*) from plant_phones"));
    // The row count above could hide an organisation that dropped out while another gained rows.
    // Counting distinct abon_id shows that all 2000 are reached.
    QCOMPARE(db.number("select count(distinct a.abon_id) from plant_address a, plant_phones b, "
                       "streets c where a.str_id = c.str_id and a.abon_id = b.abon_id"),
             2000);
}

void TestMkdb::replacesAnExistingFileWholesale() {
    const QString target = path("replaced.db");
    {
        QFile old(target);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("not a database, and longer than nothing");
    }
    // A file under the name that builds used to write is not the build's: it stays.
    QFile stale(target + ".part");
    QVERIFY(stale.open(QIODevice::WriteOnly));
    stale.write("left over from an interrupted build");
    // Closing writes out what QFile still buffers. Without it the digest taken after the build
    // could be that of an incomplete file.
    stale.close();

    const ToolRun run = runTool({"--private", "30", "--plants", "3", target});
    QCOMPARE(run.exitCode, 0);
    QVERIFY(run.output.contains(target));
    QCOMPARE(temporaryFilesOf(target), QStringList());
    QCOMPARE(fileDigest(target + ".part"), textDigest("left over from an interrupted build"));
    const Connection db("QSQLITE", target);
    QCOMPARE(db.number("select count(*) from priv_phones"), 30);
    QCOMPARE(db.number("select count(*) from plant_address"), 3);

    // An empty directory is a valid build too.
    const ToolRun empty = runTool({"--private", "0", "--plants", "0", path("empty.db")});
    QCOMPARE(empty.exitCode, 0);
    const Connection emptyDb("QSQLITE", path("empty.db"));
    QCOMPARE(emptyDb.number("select count(*) from priv_phones"), 0);
    // The streets do not depend on the two sizes, so they are filled in even when there is nobody
    // to live on them.
    QVERIFY(emptyDb.number("select count(*) from streets") > 0);
}

void TestMkdb::aFailedBuildLeavesTheOldFileAlone() {
    const QString target = build("kept.db", {"--private", "20", "--plants", "2"});
    QVERIFY(!target.isEmpty());
    const QByteArray before = fileDigest(target);
    // A file-size limit of about 100 KB makes the writes fail halfway (with the limit's
    // signal ignored, a write past it fails with EFBIG).
    const ToolRun run =
        runTool({"--private", "100000", "--plants", "5", target}, "trap '' XFSZ; ulimit -f 200");
    QCOMPARE(run.exitCode, 1);
    // The name of the temporary file starts with the target's name and a dot. Looking for that dot
    // checks that the message names the file whose write failed, not merely the target.
    QVERIFY2(run.errors.contains(target + "."), qPrintable(run.errors));
    QCOMPARE(fileDigest(target), before);
    QCOMPARE(temporaryFilesOf(target), QStringList());
}

void TestMkdb::aPlantedLinkIsNeverWrittenThrough() {
    const QString victim = path("victim.txt");
    const QByteArray victimText = "a file that somebody else owns\n";
    {
        QFile file(victim);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(victimText);
    }
    // A link under the old temporary name, and one dangling into a file that a
    // build would create.
    const QString target = path("planted.db");
    QVERIFY(QFile::link(victim, target + ".part"));
    // The link's destination does not exist. A program that opened the link for creation would
    // make that file, which is what the check for "created-by-the-link" would reveal.
    QVERIFY(QFile::link(path("created-by-the-link"), target + ".x.part"));
    const ToolRun run = runTool({"--private", "30", "--plants", "3", target});
    QVERIFY2(run.exitCode == 0, qPrintable(run.errors));
    QCOMPARE(fileDigest(victim), textDigest(victimText));
    QVERIFY(!QFile::exists(path("created-by-the-link")));
    // The link must also survive: it still has to point at the victim, neither removed nor
    // replaced by a regular file.
    QCOMPARE(QFileInfo(target + ".part").symLinkTarget(), victim);
    QVERIFY(!QFileInfo(target).isSymLink());
    const Connection db("QSQLITE", target);
    QCOMPARE(db.number("select count(*) from priv_phones"), 30);

    // A target that is itself a link is replaced by the new file, its old file untouched.
    const QString linkedTarget = path("linked.db");
    QVERIFY(QFile::link(victim, linkedTarget));
    const ToolRun linked = runTool({"--private", "10", "--plants", "1", linkedTarget});
    QVERIFY2(linked.exitCode == 0, qPrintable(linked.errors));
    QVERIFY(!QFileInfo(linkedTarget).isSymLink());
    QCOMPARE(fileDigest(victim), textDigest(victimText));
}

void TestMkdb::anInterruptedBuildLeavesNothingBehind_data() {
    // The type named here must be the one that QFETCH uses in the test, or Qt Test stops with a
    // type mismatch.
    QTest::addColumn<int>("signalNumber");
    QTest::newRow("SIGTERM") << int{SIGTERM};
    QTest::newRow("SIGINT") << int{SIGINT};
    QTest::newRow("SIGHUP") << int{SIGHUP};
}

void TestMkdb::anInterruptedBuildLeavesNothingBehind() {
    QFETCH(int, signalNumber);
    // The signal's number is part of the name, so each data row has an old file of its own and
    // leftovers of one row cannot affect the next.
    const QString target = build(QStringLiteral("interrupted-%1.db").arg(signalNumber),
                                 {"--private", "20", "--plants", "2"});
    QVERIFY(!target.isEmpty());
    const QByteArray before = fileDigest(target);

    // The largest build takes long enough to be interrupted while its file grows.
    QProcess process;
    // Started directly and not through runTool, which returns only when the tool has ended. No
    // shell stands in between, so processId() is the tool's and the signal reaches it.
    process.start(QStringLiteral(QUORVEX_MKDB_PATH),
                  {"--private", "5000000", "--plants", "500000", target});
    QVERIFY(process.waitForStarted());
    // The wait also ends when the process has stopped. A build that fails at once is then reported
    // by the next check and does not use up the whole minute.
    QTRY_VERIFY_WITH_TIMEOUT(
        !temporaryFilesOf(target).isEmpty() || process.state() == QProcess::NotRunning, 60000);
    QCOMPARE(process.state(), QProcess::Running);
    ::kill(static_cast<pid_t>(process.processId()), signalNumber);
    QVERIFY(process.waitForFinished(60000));
    // Ended by the signal, as the caller who sent it expects.
    QCOMPARE(process.exitStatus(), QProcess::CrashExit);
    QCOMPARE(temporaryFilesOf(target), QStringList());
    QCOMPARE(fileDigest(target), before);
}

void TestMkdb::aFileSizeLimitIsAnError() {
    const QString target = build("limited.db", {"--private", "20", "--plants", "2"});
    QVERIFY(!target.isEmpty());
    const QByteArray before = fileDigest(target);
    // ulimit -f alone, as an administrator's shell has it: the limit's signal is the
    // program's own to handle.
    const ToolRun run = runTool({"--private", "100000", "--plants", "5", target}, "ulimit -f 200");
    // Left to its default action, SIGXFSZ would kill the process. Exit code 1 shows that the tool
    // outlived the signal and reported the error itself.
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.errors.contains("File too large"), qPrintable(run.errors));
    QCOMPARE(fileDigest(target), before);
    QCOMPARE(temporaryFilesOf(target), QStringList());
}

namespace {

// Changes many rows of the database in a child process that dies inside the transaction,
// as a writer that crashed: its rollback journal stays, hot, beside the file.
bool leaveHotJournal(const QString& database) {
    // The crash has to be that of a whole process: SQLite treats a journal as hot only when no
    // living writer holds the lock, and the kernel drops the child's locks when it dies.
    const pid_t child = ::fork();
    if (child == 0) {
        sqlite3* handle = nullptr;
        // With a cache of one page, changed pages do not fit in memory and are written to the
        // database file before any commit. The journal must then be on disk first, which gives a
        // file with half a transaction and the journal needed to undo it.
        if (sqlite3_open(database.toUtf8().constData(), &handle) != SQLITE_OK ||
            sqlite3_exec(handle,
                         "pragma cache_size = 1; begin; update priv_phones set fio = fio || 'x'; "
                         "delete from streets;",
                         nullptr, nullptr, nullptr) != SQLITE_OK)
            ::_exit(1);
        ::_exit(0); // no commit, no rollback, no close
    }
    int status = 0;
    // A failed fork gives -1, and waitpid would take that as any child, so the sign is tested
    // first. The journal must be there and not empty, or the test that relies on it would prove
    // nothing.
    return child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) &&
           WEXITSTATUS(status) == 0 && QFileInfo(database + "-journal").size() > 0;
}

} // namespace

void TestMkdb::aDeadWritersJournalNeverReachesTheNewFile() {
    const QString target = build("journalled.db", {"--private", "3000", "--plants", "10"});
    QVERIFY(!target.isEmpty());
    QVERIFY(leaveHotJournal(target));

    const ToolRun run = runTool({"--private", "40", "--plants", "3", target});
    QVERIFY2(run.exitCode == 0, qPrintable(run.errors));
    // Had the journal stayed, the next program to open the new database would have found it under
    // the matching name and copied old pages over the new ones. The tool must also tell the user
    // that it removed the file.
    QVERIFY2(run.errors.contains("removed " + target + "-journal"), qPrintable(run.errors));
    QVERIFY(!QFile::exists(target + "-journal"));
    const Connection db("QSQLITE", target);
    QCOMPARE(db.column("pragma integrity_check"), QStringList{"ok"});
    QCOMPARE(db.number("select count(*) from priv_phones"), 40);
    QVERIFY(db.number("select count(*) from streets") > 0);
}

void TestMkdb::aDatabaseInUseIsNotReplaced() {
    const QString target = build("in-use.db", {"--private", "3000", "--plants", "10"});
    QVERIFY(!target.isEmpty());
    // A writer in the middle of its transaction, alive: its journal is not stale. It runs
    // in a process of its own, since any file of this one closed on the database would
    // drop its locks.
    int ready[2];
    // The pipe tells the parent when the transaction is really open. A fixed delay could let the
    // tool start before the writer holds its lock.
    QCOMPARE(::pipe(ready), 0);
    const pid_t writer = ::fork();
    if (writer == 0) {
        sqlite3* handle = nullptr;
        const bool inTransaction =
            sqlite3_open(target.toUtf8().constData(), &handle) == SQLITE_OK &&
            sqlite3_exec(handle,
                         "pragma cache_size = 1; begin; update priv_phones set fio = fio || 'x'",
                         nullptr, nullptr, nullptr) == SQLITE_OK;
        const char answer = inTransaction ? 'y' : 'n';
        // The answer is sent in either case, since the write is evaluated first, so a writer that
        // failed reports 'n'. After a 'y' the child sleeps with its transaction open until the
        // parent kills it.
        if (::write(ready[1], &answer, 1) != 1 || !inTransaction)
            ::_exit(1);
        ::pause();
        ::_exit(0);
    }
    ::close(ready[1]);
    char answer = 0;
    // The parent has closed its own writing end by now. If the child dies without a word, read
    // therefore returns 0 and fails the check, where an open end would leave it waiting.
    QCOMPARE(::read(ready[0], &answer, 1), ssize_t(1));
    ::close(ready[0]);
    QCOMPARE(answer, 'y');
    QVERIFY(QFile::exists(target + "-journal"));
    // Taken with the transaction under way, so the file may already hold some of the writer's
    // changed pages. What matters is that the refused build does not alter it further.
    const QByteArray before = fileDigest(target);

    const ToolRun run = runTool({"--private", "40", "--plants", "3", target});
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.errors.contains(target + " is in use by another program"), qPrintable(run.errors));
    QCOMPARE(fileDigest(target), before);
    QVERIFY(QFile::exists(target + "-journal"));
    QCOMPARE(temporaryFilesOf(target), QStringList());
    // The writer dies; the next opener rolls its journal back onto the file it belongs to.
    ::kill(writer, SIGKILL);
    int status = 0;
    // Waiting for the child makes sure that it is gone and its locks with it before the database
    // is opened below.
    QCOMPARE(::waitpid(writer, &status, 0), writer);
    const Connection db("QSQLITE", target);
    QCOMPARE(db.column("pragma integrity_check"), QStringList{"ok"});
    // 3000 is the size of the old database and 40 that of the refused build, so the count tells
    // which of the two is in place.
    QCOMPARE(db.number("select count(*) from priv_phones"), 3000);
}

void TestMkdb::aRebuildKeepsModeOwnerAndGroup_data() {
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("otherGroup"); // a group other than the user's own (as root only)
    QTest::newRow("private") << 0600 << false;
    QTest::newRow("a group's, read-only") << 0640 << true;
    QTest::newRow("world-readable") << 0644 << false;
}

void TestMkdb::aRebuildKeepsModeOwnerAndGroup() {
    QFETCH(int, mode);
    QFETCH(bool, otherGroup);
    const QString target = build(QStringLiteral("access-%1.db").arg(QTest::currentDataTag()),
                                 {"--private", "20", "--plants", "2"});
    QVERIFY(!target.isEmpty());
    const QByteArray file = target.toUtf8();
    QCOMPARE(::chmod(file.constData(), mode_t(mode)), 0);
    // The group expected when the test does not change it: a new file normally takes the effective
    // group of the process that creates it.
    gid_t group = ::getegid();
    if (otherGroup) {
        if (::geteuid() != 0)
            QSKIP("giving a file another group needs root");
        group = 65534; // nogroup
        QCOMPARE(::chown(file.constData(), 0, group), 0);
    }
    struct stat before {};
    // Recorded after chmod and chown, so that it describes the file as the rebuild finds it.
    QCOMPARE(::stat(file.constData(), &before), 0);

    const ToolRun run = runTool({"--private", "30", "--plants", "3", target});
    QVERIFY2(run.exitCode == 0, qPrintable(run.errors));
    struct stat after {};
    QCOMPARE(::stat(file.constData(), &after), 0);
    QVERIFY(after.st_ino != before.st_ino); // a new file, not the old one rewritten
    // st_mode also holds the file's type. The mask keeps the permission bits: 0100640 & 07777 is
    // 0640.
    QCOMPARE(int(after.st_mode & 07777), mode);
    QCOMPARE(after.st_uid, before.st_uid);
    QCOMPARE(after.st_gid, group);
}

void TestMkdb::filesOfDeadBuildsAreRemoved() {
    const QString target = path("dead-builds.db");
    // A build killed outright (SIGKILL) leaves its file; nothing in it can remove it.
    QProcess killed;
    killed.start(mkdbProgram(), {"--private", "5000000", "--plants", "500000", target});
    QVERIFY(killed.waitForStarted());
    // The kill must come after the temporary file has appeared, or there would be no leftover for
    // the later build to remove.
    QTRY_VERIFY_WITH_TIMEOUT(!temporaryFilesOf(target).isEmpty(), 60000);
    ::kill(pid_t(killed.processId()), SIGKILL);
    QVERIFY(killed.waitForFinished(60000));
    const QStringList left = temporaryFilesOf(target);
    QCOMPARE(left.size(), 1);

    // A build that runs still (its lock held), and files that no build of ours named.
    const QString running = target + QStringLiteral(".%1.runningx.part").arg(::getpid());
    QVERIFY(writeFileBytes(running, "a build in progress"));
    // A flock lock belongs to the open file, and an inherited descriptor would share it. O_CLOEXEC
    // keeps this one out of the tool, so the tool meets the lock as a stranger's.
    const int runningLock = ::open(running.toUtf8().constData(), O_RDONLY | O_CLOEXEC);
    QVERIFY(runningLock >= 0);
    // LOCK_NB makes a lock that cannot be had an immediate failure and not a wait without end.
    QCOMPARE(::flock(runningLock, LOCK_EX | LOCK_NB), 0);
    // Each comes close to a build's name without matching it: the first has no process number, the
    // second has neither part, and the third has five letters where the running build's file has
    // eight.
    const QStringList others = {target + ".abcdefgh.part", target + ".part",
                                target + ".12.short.part"};
    for (const QString& other : others)
        QVERIFY(writeFileBytes(other, "not a build of this version"));

    const ToolRun run = runTool({"--private", "30", "--plants", "3", target});
    QVERIFY2(run.exitCode == 0, qPrintable(run.errors));
    QVERIFY2(run.errors.contains("removed " + path(left.first())), qPrintable(run.errors));
    QVERIFY(!QFile::exists(path(left.first())));
    QVERIFY(QFile::exists(running));
    for (const QString& other : others)
        QVERIFY2(QFile::exists(other), qPrintable(other));
    ::close(runningLock);
}

void TestMkdb::badCommandLinesExitWithTwo_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("message");
    // One path serves all rows, because none of these command lines may get as far as creating it.
    // The test checks after each row that it does not exist.
    const QString target = QStringLiteral("/tmp/never-built.db");
    QTest::newRow("nothing") << QStringList{} << "missing option '--private'";
    QTest::newRow("no target") << QStringList{"--private", "5", "--plants", "5"}
                               << "missing TARGET";
    QTest::newRow("no plants") << QStringList{"--private", "5", target}
                               << "missing option '--plants'";
    QTest::newRow("two targets") << QStringList{"--private", "5", "--plants", "5", target, "b.db"}
                                 << "more than one TARGET";
    QTest::newRow("not a number") << QStringList{"--private", "12x", "--plants", "5", target}
                                  << "wants a whole number, not '12x'";
    QTest::newRow("negative") << QStringList{"--private", "-5", "--plants", "5", target}
                              << "wants a whole number";
    // The option comes last, so there is nothing after it to take as its value.
    QTest::newRow("value missing")
        << QStringList{"--plants", "5", target, "--private"} << "requires a number";
    // One more than the limit, so the boundary itself is tested. The value is attached with "=",
    // which covers the other way of writing an option.
    QTest::newRow("too many") << QStringList{"--private=5000001", "--plants", "5", target}
                              << "at most 5000000";
    QTest::newRow("10 M on 7 digits")
        << QStringList{"--private", "10000000", "--plants", "5", target}
        << "at most 5000000 with numbers of 7 digits (--phone-digits 8 gives room";
    QTest::newRow("too many on 8 digits")
        << QStringList{"--private", "50000001", "--plants", "5", "--phone-digits=8", target}
        << "at most 50000000 with numbers of 8 digits";
    QTest::newRow("a plan too short")
        << QStringList{"--private", "5", "--plants", "5", "--phone-digits", "6", target}
        << "'--phone-digits' is at least 7";
    QTest::newRow("a plan too long")
        << QStringList{"--private", "5", "--plants", "5", "--phone-digits", "11", target}
        << "'--phone-digits' is at most 10";
    // This is 2 to the power 64, one more than the largest unsigned 64-bit number. It must be
    // refused and not wrapped round to 0.
    QTest::newRow("seed overflow")
        << QStringList{"--private", "5", "--plants", "5", "--seed", "18446744073709551616", target}
        << "wants a whole number";
    QTest::newRow("unknown option")
        << QStringList{"--private", "5", "--plants", "5", "--size", target}
        << "unrecognized option '--size'";
    QTest::newRow("empty target") << QStringList{"--private", "5", "--plants", "5", ""}
                                  << "empty TARGET";
    QTest::newRow("import and made-up sizes")
        << QStringList{"--import", "/tmp", "--private", "5", target}
        << "option '--private' makes data up; '--import' reads it";
    QTest::newRow("unknown warning kind")
        << QStringList{"--import", "/tmp", "--fail-on=length,typos", target}
        << "option '--fail-on' wants all or kinds among fields";
    QTest::newRow("unknown encoding")
        << QStringList{"--import", "/tmp", "--encoding", "koi8-r", target}
        << "option '--encoding' wants auto, utf-8 or windows-1251";
    QTest::newRow("import options without an import")
        << QStringList{"--private", "5", "--plants", "5", "--fail-on=all", target}
        << "go with '--import'";
    QTest::newRow("import without a source")
        << QStringList{target, "--import"} << "option '--import' requires a value";
}

void TestMkdb::badCommandLinesExitWithTwo() {
    QFETCH(QStringList, arguments);
    QFETCH(QString, message);
    const ToolRun run = runTool(arguments);
    // Code 2 stands for a command line that makes no sense, and 1 for a sensible one that could
    // not be carried out, as in unreachableTargetsExitWithOne.
    QCOMPARE(run.exitCode, 2);
    QVERIFY2(run.errors.contains(message), qPrintable(run.errors));
    QVERIFY(run.errors.contains("Try 'quorvex-mkdb --help'"));
    // Complaints belong on standard error. A script that reads the tool's output must get nothing
    // from a refused command.
    QVERIFY(run.output.isEmpty());
    QVERIFY(!QFile::exists("/tmp/never-built.db"));
}

void TestMkdb::unreachableTargetsExitWithOne_data() {
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("message");
    QTest::newRow("missing folder") << path("no/such/folder/x.db") << "No such file or directory";
    QTest::newRow("a directory") << m_folder.path() << "is a directory";
    // The socket folder does not exist, so the connection fails at once whether or not a
    // PostgreSQL server runs on the machine.
    QTest::newRow("no server") << QStringLiteral(
                                      "postgresql://clerk:secret@/directory?host=%1&port=1")
                                      .arg(path("nosocket"))
                               << "cannot connect to postgresql://clerk:***@";
    // libpq takes "?" into the password and quotes a bad percent-encoding back.
    QTest::newRow("a password with ? and a bad %")
        << QStringLiteral("postgresql://clerk:sec?ret%zz@/directory?host=%1&port=1")
               .arg(path("nosocket"))
        << "cannot connect to postgresql://clerk:***@/directory?host=";
    // %77 is the encoded letter w, so the key reads "password" once decoded. The value has to be
    // hidden even though the key is not spelled plainly, while the rest of the query is shown as
    // given.
    QTest::newRow("a password in the query")
        << QStringLiteral("postgresql:///directory?host=%1&port=1&pass%77ord=secret")
               .arg(path("nosocket"))
        << "&pass%77ord=***";
}

void TestMkdb::unreachableTargetsExitWithOne() {
    QFETCH(QString, target);
    QFETCH(QString, message);
    const ToolRun run = runTool({"--private", "5", "--plants", "5", target});
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.errors.contains(message), qPrintable(run.errors));
    // A password in a URI is never shown.
    QVERIFY(!run.errors.contains("secret") && !run.errors.contains("sec?ret"));
    QVERIFY(!QFile::exists(target + ".part"));
}

void TestMkdb::helpIsPrintedOnStandardOutput() {
    const ToolRun run = runTool({"--help"});
    QCOMPARE(run.exitCode, 0);
    QVERIFY(run.output.startsWith("Usage: quorvex-mkdb --private N --plants M [--seed S] TARGET"));
    for (const char* option : {"--private", "--plants", "--seed", "--help", "postgresql://"})
        QVERIFY2(run.output.contains(QLatin1String(option)), option);
    // Help that was asked for is a result, not an error, so it goes to standard output with exit
    // code 0 and leaves standard error empty.
    QVERIFY(run.errors.isEmpty());
}

void TestMkdb::postgresTargetHoldsTheSameRows() {
    // The server that the test run started (its socket folder), or one named by a URI.
    QString uri = qEnvironmentVariable("QUORVEX_TEST_PG_URI");
    const QString socketFolder = qEnvironmentVariable("QUORVEX_PG_DIR");
    // A URI that is set takes precedence; the socket folder is used only when there is none.
    if (uri.isEmpty() && !socketFolder.isEmpty())
        uri = QStringLiteral("postgresql:///postgres?host=%1&user=postgres").arg(socketFolder);
    if (uri.isEmpty())
        QSKIP("no PostgreSQL server: neither QUORVEX_PG_DIR nor QUORVEX_TEST_PG_URI is set");

    // The seed is given explicitly and the same list goes to both targets, so any difference
    // between the two databases comes from the engine and not from the data.
    const QStringList size{"--private", "500", "--plants", "50", "--seed", "5"};
    const QString sqlitePath = build("pg-twin.db", size);
    QVERIFY(!sqlitePath.isEmpty());
    // Twice: the second build replaces the tables of the first.
    for (int round = 0; round < 2; ++round) {
        const ToolRun run = runTool(QStringList(size) << uri);
        QVERIFY2(run.exitCode == 0, qPrintable(run.errors));
    }

    // The shipped file loads unchanged too; in a schema of its own, rolled back.
    const Schema parsed = parseSchema(schemaText().toStdString());
    QStringList postgresSchema;
    for (const std::string& statement : parsed.tableStatements)
        postgresSchema << QString::fromStdString(statement);
    for (const std::string& statement : parsed.indexStatementsFor(SchemaDialect::PostgreSQL))
        postgresSchema << QString::fromStdString(statement);
    // The new schema comes first in the search path, so the tables are created there and do not
    // clash with those just built in public. Public stays on the path for objects it may hold,
    // such as the trigram operators. "set local" ends with the transaction, and the rollback
    // removes the rest.
    const QString schemaCheck = "begin; create schema mkdb_schema_check; "
                                "set local search_path = mkdb_schema_check, public; " +
                                postgresSchema.join("; ") +
                                "; select count(*) from priv_phones; rollback";
    QCOMPARE(postgresRows(uri, schemaCheck), QStringList());

    const Connection sqlite("QSQLITE", sqlitePath);
    QStringList lines;
    for (const QString& table : Tables) {
        const QStringList rows = postgresRows(uri, "select * from " + table);
        for (const QString& row : rows)
            lines << table + "|" + row;
    }
    // Sorted by QString's comparison, as dump() does, so the server's collation has no part in the
    // result.
    lines.sort();
    QCOMPARE(lines, sqlite.dump());
    QCOMPARE(postgresRows(uri, "select count(*) from (" + PrivateJoin + ") j"), QStringList{"500"});
    QCOMPARE(postgresRows(uri, "select count(*) from (" + PlantsJoin + ") j"),
             QStringList{QString::number(sqlite.number("select count(*) from plant_phones"))});
}

namespace {

// What a directory built before the search indexes holds: its tables and rows only.
void dropIndexes(const Connection& db) {
    // The statements are all read into a list before the first is run, so the catalogue is not
    // changed while it is being read. Indexes that SQLite makes for a constraint have no sql and
    // cannot be dropped, hence the condition. Dropping a virtual table takes its hidden tables
    // with it.
    for (const QString& statement :
         db.column("select 'drop ' || type || ' ' || name from sqlite_master where "
                   "type in ('index', 'trigger') and sql is not null union all "
                   "select 'drop table ' || name from sqlite_master where sql like "
                   "'create virtual table%'")) {
        QSqlQuery query(db.database());
        // QVERIFY2 returns from this helper only, not from the test that called it. The failure is
        // still recorded, and the caller's check that no index is left comes next.
        QVERIFY2(query.exec(statement), qPrintable(statement + query.lastError().text()));
    }
}

QStringList schemaObjects(const Connection& db) {
    return db.column("select type || ' ' || name from sqlite_master order by 1");
}

} // namespace

void TestMkdb::addIndexesGivesAnOldDirectoryTheSearchIndexes() {
    const QStringList size{"--private", "300", "--plants", "30"};
    const QString fresh = build("fresh.db", size);
    const QString old = build("old.db", size);
    QVERIFY(!fresh.isEmpty() && !old.isEmpty());
    QStringList rows;
    {
        // The block closes the connection before the tool runs, so no handle of this process can
        // be in the way of its changes.
        const Connection db("QSQLITE", old);
        dropIndexes(db);
        QCOMPARE(db.column("select name from sqlite_master where type = 'index'"), QStringList());
        rows = db.dump();
    }
    // Twice: a directory that has them already keeps them.
    for (int round = 0; round < 2; ++round) {
        const ToolRun run = runTool({"--add-indexes", old});
        QVERIFY2(run.exitCode == 0, qPrintable(run.errors));
        QVERIFY(run.output.contains(old));
    }
    const Connection db("QSQLITE", old);
    const Connection freshDb("QSQLITE", fresh);
    QCOMPARE(schemaObjects(db), schemaObjects(freshDb));
    QCOMPARE(db.dump(), rows);
    // The trigram table holds every row: it finds what the like finds.
    QVERIFY(db.number("select count(*) from priv_phones where fio like '%ОВА%'") > 0);
    // The double quotes inside the literal make ОВА a single phrase for the match. It is three
    // letters long, the shortest text that a trigram index can look up.
    QCOMPARE(db.number("select count(*) from priv_phones_fio_trigrams "
                       "where priv_phones_fio_trigrams match '\"ОВА\"'"),
             db.number("select count(*) from priv_phones where fio like '%ОВА%'"));
    QCOMPARE(db.number("select count(*) from plant_phones_sub_name_trigrams "
                       "where plant_phones_sub_name_trigrams match '\"ОТД\"'"),
             db.number("select count(*) from plant_phones where sub_name like '%ОТД%'"));
}

void TestMkdb::addIndexesRefusesWhatIsNotADirectory() {
    const QString other = path("other.db");
    {
        // SQLite creates the file on the first write to it. The result is a valid database with a
        // foreign table, so the refusal has to come from its content and not from a damaged
        // format.
        const Connection db("QSQLITE", other);
        QSqlQuery query(db.database());
        QVERIFY(query.exec("create table notes (text varchar(10))"));
    }
    const QByteArray before = fileDigest(other);
    ToolRun run = runTool({"--add-indexes", other});
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.errors.contains("not a directory database"), qPrintable(run.errors));
    QCOMPARE(fileDigest(other), before);

    const QString missing = path("missing.db");
    run = runTool({"--add-indexes", missing});
    QCOMPARE(run.exitCode, 1);
    // SQLite creates a missing database when it is opened in the usual way. The tool must fail
    // here without leaving an empty file behind.
    QVERIFY(!QFile::exists(missing));

    // Combining the two options is a mistake in the command line, so the code is 2 where the
    // refusals above give 1.
    run = runTool({"--add-indexes", "--private", "5", other});
    QCOMPARE(run.exitCode, 2);
    QVERIFY2(run.errors.contains("--add-indexes"), qPrintable(run.errors));
}

void TestMkdb::postgresAddIndexesKeepsTheRows() {
    const QString socketFolder = qEnvironmentVariable("QUORVEX_PG_DIR");
    if (socketFolder.isEmpty())
        QSKIP("no PostgreSQL server: QUORVEX_PG_DIR is not set");
    const QString admin =
        QStringLiteral("postgresql:///postgres?host=%1&user=postgres").arg(socketFolder);
    // Clears what an earlier run may have left. The test has a database of its own because it
    // drops indexes and an extension, which would disturb the one that
    // postgresTargetHoldsTheSameRows uses.
    postgresRows(admin, "drop database if exists mkdb_add_indexes");
    // Sent by itself, since PostgreSQL does not allow create database inside a transaction block.
    QCOMPARE(postgresRows(admin, "create database mkdb_add_indexes"), QStringList());
    const QString uri =
        QStringLiteral("postgresql:///mkdb_add_indexes?host=%1&user=postgres").arg(socketFolder);
    ToolRun run = runTool({"--private", "200", "--plants", "20", uri});
    QVERIFY2(run.exitCode == 0, qPrintable(run.errors));
    // Indexes of primary keys are left out: they belong to their constraint, and drop index
    // refuses them.
    const QString searchIndexes =
        "select indexname from pg_indexes where schemaname = 'public' and indexname not like "
        "'%pkey' order by 1";
    const QStringList built = postgresRows(uri, searchIndexes);
    QVERIFY2(built.contains("priv_phones_fio_trigrams"), qPrintable(built.join(',')));
    QVERIFY(built.contains("priv_phones_fio_lower"));
    // No two subscribers share a number, so ordering by phone gives one fixed sequence and the
    // lists can be compared directly.
    const QStringList rowsBefore = postgresRows(uri, "select * from priv_phones order by phone");

    QStringList drops;
    for (const QString& index : built)
        drops << "drop index " + index;
    // The extension goes last. The trigram indexes depend on it, and without cascade PostgreSQL
    // refuses to drop it while they exist. The tool then has to bring back both.
    QCOMPARE(postgresRows(uri, drops.join("; ") + "; drop extension pg_trgm"), QStringList());
    QCOMPARE(postgresRows(uri, searchIndexes), QStringList());
    run = runTool({"--add-indexes", uri});
    QVERIFY2(run.exitCode == 0, qPrintable(run.errors));
    QCOMPARE(postgresRows(uri, searchIndexes), built);
    QCOMPARE(postgresRows(uri, "select * from priv_phones order by phone"), rowsBefore);
}

// Gives the program a QCoreApplication, which Qt needs to find its SQL drivers, but no display, so
// it runs on a server too. The moc file is included below because a class with Q_OBJECT declared
// in a .cpp has its generated code compiled there.
QTEST_GUILESS_MAIN(TestMkdb)
#include "test_mkdb.moc"
