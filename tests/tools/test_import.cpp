// quorvex-mkdb --import as an administrator runs it: CSV files written here from a small
// directory, in the dialects that mdb-export and spreadsheets write, imported into real
// SQLite files and the test run's PostgreSQL server, then searched with the shell's own
// search library. What the searches must find is computed from the rows written, never
// read back from the database.
#include "CodePage.h"
#include "DirectoryDatabase.h"
#include "DirectoryFixture.h"
#include "MkdbRun.h"
#include "SearchTestHost.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <pty.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// POSIX leaves this declaration to the program. progressLineOnATerminalOnly passes it to
// posix_spawn, so that the child gets the test's own environment.
extern char** environ;

namespace {

// ---- The directory that the CSV files hold -------------------------------------------

struct Street {
    // The key that strId of subscribers and organisations points to; privateRows and plantsRows
    // join on it.
    int id;
    QString name;
};
struct Subscriber {
    // Text, not numbers: buildings such as "12А" and "3/1" and empty apartments have to survive
    // the import unchanged.
    QString fio, phone, bldg, aprt;
    int strId;
};
struct Organisation {
    // Joins an organisation to its departments. The sample uses 1, 3, 4, 7 and 9, so a key such as
    // 5 is free for the case of an unknown organisation.
    int abonId;
    QString plant, bldg;
    int strId;
};
struct Department {
    // Not unique here: in the sample two departments share key 1, two share 3 and two share 9, and
    // each gives a result row of its own.
    int abonId;
    QString subName, phone;
};

struct Directory {
    QList<Street> streets;
    QList<Subscriber> subscribers;
    QList<Organisation> organisations;
    QList<Department> departments;
};

// A few dozen rows with what breaks CSV and code pages: Ё, apostrophes, double quotes,
// commas, semicolons and line breaks inside values. Every text is Windows-1251 text.
Directory sampleDirectory() {
    Directory d;
    d.streets = {{1, "ЛЕНИНА"},       {2, "Д'АРТАНЬЯНА"},    {3, "ОЗЁРНАЯ"},  {4, "\"НОВАЯ\" УЛ."},
                 {5, "МИРА, ПРОЕЗД"}, {6, "ЁЛОЧНАЯ; ТУПИК"}, {7, "СОВЕТСКАЯ"}};
    const QStringList surnames = {"ИВАНОВ",   "ПЕТРОВА", "СОЛОВЬЁВ", "О'НИЛ",    "КУЗНЕЦОВ",
                                  "СЕМЁНОВА", "ОРЛОВ",   "ЛЕБЕДЕВ",  "ФЁДОРОВА", "ВОЛКОВ"};
    // The row numbers drive the values, so they can be worked out by hand: i = 1 gives "ПЕТРОВА
    // Б.П.", phone 2000037, building 2, apartment 3, street 2. Rows whose i divides by 4 have no
    // apartment. The phones run from 2000000 to 2001073, so the prefix "2000" finds i = 0 to 27
    // and leaves out the last two.
    for (int i = 0; i < 30; ++i)
        d.subscribers.append({surnames[i % surnames.size()] + " " + QChar(0x0410 + i % 20) + ".П.",
                              QString::number(2000000 + i * 37), QString::number(1 + i % 12),
                              i % 4 == 0 ? QString() : QString::number(i * 3),
                              d.streets[i % d.streets.size()].id});
    // These two rows bring the subscribers to 32, the count that the summary and progress checks
    // expect; a row added here changes those numbers and the line numbers of rows after it.
    d.subscribers.append({"ЁЖИКОВ \"МЛ.\"", "3330001", "12А", "7", 3});
    d.subscribers.append({"ПЕТРОВ, ВАСИЛИЙ", "3330002", "3/1", "", 5});
    d.organisations = {{1, "ООО \"РОМАШКА\"", "5", 1},
                       {3, "МУП ВОДОКАНАЛ", "12", 3},
                       {4, "КАФЕ \"У ЁЛКИ\"; ЗАЛ", "1/2", 6},
                       {7, "ШКОЛА № 5\nКОРПУС 2", "7", 2},
                       {9, "АПТЕКА Д'АРТ, ФИЛИАЛ", "3", 5}};
    // Eight rows, as the summary check for plant_phones expects. One has an empty name and one a
    // line break, so this file has more lines than rows.
    d.departments = {{1, "ПРИЁМНАЯ", "4440001"},   {1, "БУХГАЛТЕРИЯ", "4440002"},
                     {3, "", "4440003"},           {3, "ДИСПЕТЧЕРСКАЯ \"24\"", "4440004"},
                     {4, "ЗАЛ, БАР", "4440005"},   {7, "УЧИТЕЛЬСКАЯ\nВТОРОЙ ЭТАЖ", "4440006"},
                     {9, "ЗАВЕДУЮЩАЯ", "4440007"}, {9, "ОТДЕЛ Ё'Ж", "4440008"}};
    return d;
}

// ---- CSV as mdb-export and spreadsheets write it --------------------------------------

struct Dialect {
    // The tests fill this struct by position, as in {"spreadsheet", ';', true, true}, so the order
    // of the fields matters. csvBytes does not read the name.
    QString name;
    char separator = ',';
    bool byteOrderMark = false;
    bool crlf = false;
    bool windows1251 = false;
    bool quoteAllText = true; // mdb-export quotes every text value
    bool reorder = false;     // columns in another order, with an extra one
};

using Columns = QList<QPair<QString, bool>>; // name, is text
using Rows = QList<QStringList>;

// Builds the whole file as Unicode text and encodes it once at the end. Columns and rows are taken
// by value because reordering changes them in place. A row must not have more fields than there
// are columns, since the column's flag is looked up by the field's index.
QByteArray csvBytes(const Dialect& dialect, Columns columns, Rows rows) {
    if (dialect.reorder) {
        // Header and rows are turned round alike, so str_id,street becomes street,str_id,remark.
        // An importer that went by position instead of by column name would then put names into
        // keys.
        std::reverse(columns.begin(), columns.end());
        for (QStringList& row : rows) {
            std::reverse(row.begin(), row.end());
            // The extra value holds a comma and quotes on purpose: a column that is ignored must
            // still be parsed correctly to find the end of the row.
            row.append(QStringLiteral("ignored, \"extra\""));
        }
        columns.append({QStringLiteral("remark"), true});
    }
    // This applies to the ends of rows. A line break inside a value stays a bare \n, so a file
    // with CRLF can hold both.
    const QString lineEnd = dialect.crlf ? "\r\n" : "\n";
    const auto quoted = [&](const QString& value, bool text) {
        // What forces quotes in a dialect that otherwise leaves them out: the separator in use, a
        // quote or a line break. "ЗАЛ, БАР" needs them with a comma as separator but not with a
        // semicolon.
        const bool needs = value.contains(QLatin1Char(dialect.separator)) || value.contains('"') ||
                           value.contains('\n');
        // Keys go out bare in all dialects, because the text flag is checked first.
        if (!text || (!dialect.quoteAllText && !needs))
            return value;
        // A quote inside a value is doubled, so ООО "РОМАШКА" is written as "ООО ""РОМАШКА""". The
        // copy is needed because replace() changes the string it is called on.
        return "\"" + QString(value).replace("\"", "\"\"") + "\"";
    };
    QStringList header;
    for (const auto& column : columns)
        header << column.first;
    QString text = header.join(QLatin1Char(dialect.separator)) + lineEnd;
    for (const QStringList& row : rows) {
        QStringList fields;
        for (int i = 0; i < row.size(); ++i)
            fields << quoted(row[i], columns[i].second);
        text += fields.join(QLatin1Char(dialect.separator)) + lineEnd;
    }
    const std::string utf8 = text.toStdString();
    // The mark is put in front as bytes, not as part of the text, so it does not pass through the
    // code page conversion.
    QByteArray bytes = dialect.byteOrderMark ? QByteArray("\xEF\xBB\xBF") : QByteArray();
    if (dialect.windows1251)
        bytes += QByteArray::fromStdString(CodePage::fromUtf8(utf8, CodePage::Page::Windows1251));
    else
        bytes += QByteArray::fromStdString(utf8);
    return bytes;
}

// The four files of a directory, keyed by table.
QMap<QString, QByteArray> csvFiles(const Directory& d, const Dialect& dialect) {
    // The fields of each row must be listed in the order of the column names given to csvBytes
    // below; the flag beside a name says whether its values are text and so may be quoted.
    Rows streets, subscribers, organisations, departments;
    for (const Street& s : d.streets)
        streets << QStringList{QString::number(s.id), s.name};
    for (const Subscriber& s : d.subscribers)
        subscribers << QStringList{s.fio, s.phone, s.bldg, s.aprt, QString::number(s.strId)};
    for (const Organisation& o : d.organisations)
        organisations << QStringList{QString::number(o.abonId), o.plant, o.bldg,
                                     QString::number(o.strId)};
    for (const Department& p : d.departments)
        departments << QStringList{QString::number(p.abonId), p.subName, p.phone};
    // The keys serve twice: writeFolder makes the file names from them, and the tests use them to
    // swap or drop a table.
    return {
        {"streets", csvBytes(dialect, {{"str_id", false}, {"street", true}}, streets)},
        {"priv_phones",
         csvBytes(
             dialect,
             {{"fio", true}, {"phone", true}, {"bldg", true}, {"aprt", true}, {"str_id", false}},
             subscribers)},
        {"plant_address",
         csvBytes(dialect, {{"abon_id", false}, {"plant", true}, {"bldg", true}, {"str_id", false}},
                  organisations)},
        {"plant_phones",
         csvBytes(dialect, {{"abon_id", false}, {"sub_name", true}, {"phone", true}}, departments)},
    };
}

bool writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    // A short write counts as a failure. The file is closed when it goes out of scope, so its
    // bytes are on hand for the program that the test starts next.
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(bytes) == bytes.size();
}

bool writeFolder(const QString& folder, const QMap<QString, QByteArray>& files) {
    QDir().mkpath(folder);
    // Stops at the first file that fails. Files already in the folder but not in the map stay, so
    // a test that needs a table missing has to use a fresh folder.
    for (auto it = files.begin(); it != files.end(); ++it)
        if (!writeFile(folder + "/" + it.key() + ".csv", it.value()))
            return false;
    return true;
}

// ---- The searches, and what they must find --------------------------------------------

struct Search {
    // Names the search in the message of a mismatch, since one call of checkSearches runs the
    // whole list.
    const char* name;
    DirectoryId directory;
    const char* field;
    // Unlike the field name, which is Latin-1, the text holds Cyrillic and is therefore a QString.
    QString text;
    MatchType type;
    // Whether a row of the directory (subscriber, or department with its organisation and
    // street) matches; the joins are applied by the caller.
    std::function<bool(const QStringList& values)> matches;
};

// The result rows that the joins give, in the directories' field names.
QList<QStringList> privateRows(const Directory& d) {
    // An inner join done by hand: a subscriber whose key has no street gives no row. The phone
    // lands at index 1, which expectedPhones relies on.
    QList<QStringList> rows;
    for (const Subscriber& s : d.subscribers)
        for (const Street& street : d.streets)
            if (street.id == s.strId)
                rows << QStringList{s.fio, s.phone, street.name, s.bldg, s.aprt};
    return rows;
}

QList<QStringList> plantsRows(const Directory& d) {
    // Joins three tables, so an organisation without departments gives no row, and one with two
    // departments, such as key 1, gives two. The phone lands at index 4.
    QList<QStringList> rows;
    for (const Organisation& o : d.organisations)
        for (const Department& p : d.departments)
            for (const Street& street : d.streets)
                if (p.abonId == o.abonId && street.id == o.strId)
                    rows << QStringList{o.plant, street.name, o.bldg, p.subName, p.phone};
    return rows;
}

QList<Search> searches() {
    using M = MatchType;
    // In each entry the lambda repeats in C++ the condition that field, text and match type put to
    // the database; change one and the other has to follow. The search for "%" in aprt expects
    // rows with an empty apartment as well.
    const auto P = DirectoryId::Private;
    const auto L = DirectoryId::Plants;
    // Private values: fio, phone, street, bldg, aprt; Plants: plant, street, bldg, sub_name,
    // phone.
    return {
        {"fio contains Ё", P, "fio", "Ё", M::Contains, [](auto& v) { return v[0].contains("Ё"); }},
        {"fio with an apostrophe", P, "fio", "О'НИЛ", M::BeginsWith,
         [](auto& v) { return v[0].startsWith("О'НИЛ"); }},
        {"fio with a comma", P, "fio", "ПЕТРОВ, ВАСИЛИЙ", M::Exact,
         [](auto& v) { return v[0] == "ПЕТРОВ, ВАСИЛИЙ"; }},
        {"fio with quotes", P, "fio", "\"МЛ.\"", M::Contains,
         [](auto& v) { return v[0].contains("\"МЛ.\""); }},
        {"street with an apostrophe", P, "street", "Д'АРТАНЬЯНА", M::Exact,
         [](auto& v) { return v[2] == "Д'АРТАНЬЯНА"; }},
        {"street with a semicolon", P, "street", "ЁЛОЧНАЯ;", M::BeginsWith,
         [](auto& v) { return v[2].startsWith("ЁЛОЧНАЯ;"); }},
        {"street in quotes", P, "street", "\"НОВАЯ\"", M::BeginsWith,
         [](auto& v) { return v[2].startsWith("\"НОВАЯ\""); }},
        {"phone prefix", P, "phone", "2000", M::BeginsWith,
         [](auto& v) { return v[1].startsWith("2000"); }},
        {"empty apartments stay searchable", P, "aprt", "%", M::BeginsWith,
         [](auto&) { return true; }},
        {"plant in quotes", L, "plant", "\"РОМАШКА\"", M::Contains,
         [](auto& v) { return v[0].contains("\"РОМАШКА\""); }},
        {"plant with a line break", L, "plant", "ШКОЛА", M::BeginsWith,
         [](auto& v) { return v[0].startsWith("ШКОЛА"); }},
        {"plant with a semicolon and Ё", L, "plant", "ЁЛКИ\"; ЗАЛ", M::Contains,
         [](auto& v) { return v[0].contains("ЁЛКИ\"; ЗАЛ"); }},
        {"department with a comma", L, "sub_name", "ЗАЛ, БАР", M::Exact,
         [](auto& v) { return v[3] == "ЗАЛ, БАР"; }},
        {"department with Ё and an apostrophe", L, "sub_name", "Ё'Ж", M::Contains,
         [](auto& v) { return v[3].contains("Ё'Ж"); }},
        {"street of organisations", L, "street", "МИРА, ПРОЕЗД", M::Exact,
         [](auto& v) { return v[1] == "МИРА, ПРОЕЗД"; }},
    };
}

// Applies the search's own test to the joined rows and keeps their phones, which stand for the
// rows. Repeated phones are kept, so a row found twice by the database shows as a difference.
QStringList expectedPhones(const Directory& d, const Search& search) {
    const bool isPrivate = search.directory == DirectoryId::Private;
    QStringList phones;
    for (const QStringList& row : isPrivate ? privateRows(d) : plantsRows(d))
        if (search.matches(row))
            phones << row[isPrivate ? 1 : 4];
    // Sorted as text, like sortedPhones, so that the order in which the database returns its rows
    // plays no part.
    phones.sort();
    return phones;
}

// Runs every search on a directory database; returns the first disagreement, empty when
// every search found exactly the expected rows.
QString checkSearches(const ConnectionSetting& setting, const Directory& d) {
    for (const Search& search : searches()) {
        const DirectoryDescription& directory = directoryDescription(search.directory);
        // A new database object for each search keeps one search's state out of the next.
        DirectoryDatabase database(directory, setting);
        ConditionSlots conditions;
        // Only slot 0 is filled, so the field under test alone decides which rows come back.
        setCondition(conditions, directory, 0, QString::fromLatin1(search.field), search.text,
                     search.type);
        SearchTestHost host;
        const SearchOutcome outcome = runSearchAndWait(database, conditions, true, host);
        // Checked before host.bound is dereferenced below: a search that was refused or timed out
        // may have bound no selection.
        if (outcome.kind != SearchOutcome::Kind::Completed)
            return QStringLiteral("%1: %2").arg(search.name, outcome.errorText);
        const QStringList found = sortedPhones(*host.bound);
        const QStringList expected = expectedPhones(d, search);
        // Without this an entry that matches nothing in the sample would pass whenever the
        // database also finds nothing, and so prove nothing.
        if (expected.isEmpty())
            return QStringLiteral("%1: the fixture has no such row").arg(search.name);
        if (found != expected)
            return QStringLiteral("%1: found %2, expected %3")
                .arg(search.name, found.join(','), expected.join(','));
    }
    return {};
}

// ---- Running the tool --------------------------------------------------------------

using ToolRun = MkdbRun;

// Runs the tool with a changed PATH, by which the tests choose the mdb-export it finds. The exit
// codes they expect are 0 for success, 1 for a target that cannot be written, 2 for a bad option
// value, 3 for a source that cannot be read and 4 for an import refused over its content or its
// target.
ToolRun runImport(const QStringList& arguments, const QString& pathPrefix = {},
                  bool noPath = false) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    if (!pathPrefix.isEmpty())
        environment.insert("PATH", pathPrefix + ":" + environment.value("PATH"));
    // Comes last and replaces the whole value, so noPath overrides a prefix.
    if (noPath)
        environment.insert("PATH", "/nonexistent");
    return runMkdb(arguments, environment);
}

qint64 count(const QString& file, const QString& statement) {
    const QString name = QStringLiteral("import-count");
    // Stays -1 when the file does not open or the statement fails, which no count(*) can return,
    // so a broken check is not taken for zero rows.
    qint64 value = -1;
    {
        // The inner block ends the life of the connection and query objects before removeDatabase;
        // Qt warns that the connection is still in use if they outlive that call.
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", name);
        db.setDatabaseName(file);
        if (db.open()) {
            QSqlQuery query(db);
            if (query.exec(statement) && query.next())
                value = query.value(0).toLongLong();
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return value;
}

QString summaryLine(const QString& table, int read, int written) {
    // The name is padded to 15 characters on the right and each number to 10 on the left, so
    // "priv_phones", 32, 32 gives two spaces, the name with 4 spaces, then each 32 behind 8
    // spaces. The tests compare this text exactly, so it has to follow the tool's table.
    return QStringLiteral("  %1%2%3").arg(table, -15).arg(read, 10).arg(written, 10);
}

} // namespace

class TestImport : public QObject {
    Q_OBJECT
private slots:
    // Qt Test runs this before the other slots, which need the folder and the sample.
    void initTestCase();
    void dialectsImportIntoSqlite_data();
    void dialectsImportIntoSqlite();
    void importsIntoPostgres();
    void everyCaseIsListedWithItsPlace_data();
    void everyCaseIsListedWithItsPlace();
    void missingTablesAndColumnsWriteNothing_data();
    void missingTablesAndColumnsWriteNothing();
    void aFailureHalfwayLeavesThePreviousDirectory();
    void accessFileThroughMdbExport();
    void missingMdbToolsIsNamed();
    void encodingOptionOverridesDetection();
    void progressLineOnATerminalOnly();
    void warningsComeInFileOrder();
    void aLongerNumberingPlanIsImported();
    void aSilentMdbExportEndsWithTheImport();

private:
    QString path(const QString& name) const { return m_folder.filePath(name); }
    QString postgresUri(const QString& database) const;
    // The sample directory as mdb-export writes it, with one table replaced by bytes.
    QString sourceWith(const QString& name, const QString& table = {},
                       const QByteArray& bytes = {});

    // Removed with everything in it when the test object goes.
    QTemporaryDir m_folder;
    // Filled once and then only read; a test that needs another row, such as importsIntoPostgres,
    // changes a copy.
    Directory m_directory;
};

void TestImport::initTestCase() {
    QVERIFY(m_folder.isValid());
    m_directory = sampleDirectory();
}

QString TestImport::postgresUri(const QString& database) const {
    // The host parameter is the folder of the server's socket, so the connection needs no port or
    // network.
    return QStringLiteral("postgresql:///%1?host=%2&user=postgres")
        .arg(database, qEnvironmentVariable("QUORVEX_PG_DIR"));
}

// With no table named the sample is written whole. Otherwise null bytes leave that table's file
// out, and other bytes, even none, replace it. Returns an empty string when a file could not be
// written.
QString TestImport::sourceWith(const QString& name, const QString& table, const QByteArray& bytes) {
    QMap<QString, QByteArray> files = csvFiles(m_directory, Dialect{"mdb-export"});
    if (!table.isEmpty()) {
        // isNull and not isEmpty: QByteArray() means no file, while QByteArray("") means a file of
        // zero bytes. The missing table and empty file cases differ in just this.
        if (bytes.isNull())
            files.remove(table);
        else
            files[table] = bytes;
    }
    const QString folder = path(name);
    return writeFolder(folder, files) ? folder : QString();
}

void TestImport::dialectsImportIntoSqlite_data() {
    // One dialect per table, in the order of the list named tables in the test.
    QTest::addColumn<QList<Dialect>>(
        "dialects"); // streets, priv_phones, plant_address, plant_phones
    const Dialect mdbExport{"mdb-export"};
    // By position: semicolon, byte-order mark, CRLF. The two lines below add quotes only where
    // needed and the changed column order.
    Dialect spreadsheet{"spreadsheet", ';', true, true};
    spreadsheet.quoteAllText = false;
    spreadsheet.reorder = true;
    Dialect windows1251{"windows-1251"};
    windows1251.windows1251 = true;
    // Copied after windows1251 is set, so it keeps the code page and differs in separator and
    // column order.
    Dialect windows1251Semicolon = windows1251;
    windows1251Semicolon.separator = ';';
    windows1251Semicolon.reorder = true;
    QTest::newRow("mdb-export") << QList<Dialect>(4, mdbExport);
    QTest::newRow("spreadsheet") << QList<Dialect>(4, spreadsheet);
    QTest::newRow("windows-1251") << QList<Dialect>(4, windows1251);
    // Neighbouring files differ in encoding, separator, line ends and column order, so a dialect
    // found once for the whole folder would misread the others.
    QTest::newRow("mixed per file")
        << QList<Dialect>{windows1251, spreadsheet, windows1251Semicolon, mdbExport};
}

void TestImport::dialectsImportIntoSqlite() {
    QFETCH(QList<Dialect>, dialects);
    const QStringList tables = {"streets", "priv_phones", "plant_address", "plant_phones"};
    QMap<QString, QByteArray> files;
    // Writes the whole directory in this table's dialect and keeps the one file, which lets the
    // four tables differ.
    for (int i = 0; i < tables.size(); ++i)
        files[tables[i]] = csvFiles(m_directory, dialects[i])[tables[i]];
    const QString source = path(QStringLiteral("dialect-%1").arg(QTest::currentDataTag()));
    QVERIFY(writeFolder(source, files));
    // Beside the source folder, not in it, so the target is not one of the files being imported.
    const QString target = source + ".db";

    const ToolRun run = runImport({"--import", source, target});
    QVERIFY2(run.exitCode == 0, qPrintable(run.errors));
    // Nothing to report, and no progress line when the output is not a terminal.
    QCOMPARE(run.errors, QString());
    // 30 generated subscribers and 2 written out make 32; read and written are equal because no
    // row was left out.
    QVERIFY2(run.output.contains(summaryLine("priv_phones", 32, 32)), qPrintable(run.output));
    QVERIFY(run.output.contains(summaryLine("plant_phones", 8, 8)));
    QVERIFY(run.output.contains("warnings: none"));
    QCOMPARE(temporaryFilesOf(target), QStringList());

    QString error;
    // The path given to the import also works as the shell's connection setting, so the search
    // opens the very file that was written.
    const auto setting = parseConnectionSetting(target, &error);
    QVERIFY2(setting, qPrintable(error));
    const QString mismatch = checkSearches(*setting, m_directory);
    QVERIFY2(mismatch.isEmpty(), qPrintable(mismatch));
    // The indexes of the searches came along.
    QVERIFY(count(target, "select count(*) from sqlite_master where type = 'index' and "
                          "name = 'priv_phones_phone'") == 1);
}

void TestImport::importsIntoPostgres() {
    const QString socketFolder = qEnvironmentVariable("QUORVEX_PG_DIR");
    if (socketFolder.isEmpty())
        QSKIP("no PostgreSQL server: QUORVEX_PG_DIR is not set");
    // Starts from a database that was dropped and made again without the fixture, so rows left by
    // an earlier run cannot pass for imported ones.
    QCOMPARE(DirectoryFixture::createPostgresDatabase(socketFolder, "imported", false), QString());
    const QString uri = postgresUri("imported");

    Dialect spreadsheet{"spreadsheet", ';', true, true};
    // The changed order is why the warning below names field 5: the file's columns are str_id,
    // aprt, bldg, phone, fio, remark.
    spreadsheet.reorder = true;
    QMap<QString, QByteArray> files = csvFiles(m_directory, spreadsheet);
    // A name longer than its column goes in whole: the column is widened, not the value cut.
    Directory withLong = m_directory;
    withLong.subscribers.append({"КОНСТАНТИНОПОЛЬСКИЙ-ПЕРЕСВЕТОВ К.К.", "3330003", "1", "", 1});
    files = csvFiles(withLong, spreadsheet);
    const QString source = path("postgres-source");
    QVERIFY(writeFolder(source, files));

    // Twice: the second import replaces the tables of the first.
    for (int round = 0; round < 2; ++round) {
        const ToolRun run = runImport({"--import", source, uri});
        QVERIFY2(run.exitCode == 0, qPrintable(run.errors));
        // Expected in both rounds: the column widened by the first import must not hide the
        // warning in the second.
        QVERIFY2(run.errors.contains("priv_phones.csv:34:5: warning: fio: 35 characters, longer "
                                     "than the declared 20; kept whole"),
                 qPrintable(run.errors));
    }
    QString error;
    const auto setting = parseConnectionSetting(uri, &error);
    QVERIFY2(setting, qPrintable(error));
    const QString mismatch = checkSearches(*setting, withLong);
    QVERIFY2(mismatch.isEmpty(), qPrintable(mismatch));

    // A failed import leaves the directory as the last one made it.
    const QString broken = sourceWith("postgres-broken", "plant_phones",
                                      "abon_id,sub_name,phone\n1,\"X\",1\n99,\"Y\",2\n");
    // The row with key 99 is the last of the last table, and this option turns its warning into an
    // error, so the import has to give up after reading nearly everything.
    const ToolRun failed = runImport({"--import", broken, "--fail-on=reference", uri});
    QCOMPARE(failed.exitCode, 4);
    QVERIFY2(failed.errors.contains("plant_phones.csv:3:1: error: abon_id: no organisation has "
                                    "the key 99"),
             qPrintable(failed.errors));
    // Searches for the rows of withLong again: finding the sample without the long name would also
    // be a mismatch.
    const QString again = checkSearches(*setting, withLong);
    QVERIFY2(again.isEmpty(), qPrintable(again));

    // A number shared across the directories, found without reading the rows back.
    const QString shared = sourceWith("postgres-shared", "plant_phones",
                                      "abon_id,sub_name,phone\n1,\"X\",\"2000037\"\n");
    const ToolRun sharedRun = runImport({"--import", shared, uri});
    QVERIFY2(sharedRun.exitCode == 0, qPrintable(sharedRun.errors));
    QVERIFY2(sharedRun.errors.contains("plant_phones.csv:2:3: warning: phone: the number "
                                       "\"2000037\" is also on " +
                                       shared + "/priv_phones.csv:3; kept"),
             qPrintable(sharedRun.errors));
}

void TestImport::everyCaseIsListedWithItsPlace_data() {
    // The table whose file is replaced by the bytes; the other three keep the sample rows, so
    // references and duplicates are judged against those.
    QTest::addColumn<QString>("table");
    QTest::addColumn<QByteArray>("bytes");
    // Begins with the file name, since the folder differs from case to case. It may stop short of
    // the line's end, as the test looks for it inside the output.
    QTest::addColumn<QString>("listed"); // the line's text after "quorvex-mkdb: "
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("stored"); // a check on the imported rows: statement|value

    const QByteArray subscribers =
        "fio,phone,bldg,aprt,str_id\n\"ИВАНОВ И.И.\",\"1111111\",\"1\",\"2\",1\n";
    // The place has no field number here, because it is the row as a whole that does not fit.
    QTest::newRow("wrong number of fields")
        << "priv_phones" << subscribers + "\"ПЕТРОВ\",\"2222222\",\"1\",1\n"
        << "priv_phones.csv:3: warning: 4 fields where the header has 5; row left out"
        << "fields"
        << "select count(*) from priv_phones|1";
    QTest::newRow("unterminated quote")
        << "priv_phones" << subscribers + "\"ПЕТРОВ,2222222,1,,1\nСИДОРОВ,3,1,,1\n"
        << "priv_phones.csv:3:1: warning: a quoted value begins here and never ends"
        << "quote"
        << "select count(*) from priv_phones|1";
    // The mark settles the file as UTF-8, so the stray byte is replaced by "?". Without a mark
    // such a line is read as Windows-1251, as a later case shows.
    QTest::newRow("bad UTF-8 after a byte-order mark")
        << "priv_phones"
        << "\xEF\xBB\xBF" + subscribers + "\"ПЕТ\xFFРОВ\",\"2222222\",\"1\",\"\",1\n"
        << "priv_phones.csv:3:1: warning: fio: bytes that are no UTF-8 text, written as \"?\": "
           "\"ПЕТ?РОВ\""
        << "encoding"
        << "select fio from priv_phones where phone = '2222222'|ПЕТ?РОВ";
    // Byte 0x98 has no character in Windows-1251. The check looks at the other street, to show
    // that the file was still read in that code page.
    QTest::newRow("byte without a Windows-1251 character")
        << "streets" << QByteArray("str_id,street\n1,\"\xcb\xc5\xcd\xc8\xcd\xc0\"\n2,\"\x98\"\n")
        << "streets.csv:3:2: warning: street: bytes that are no Windows-1251 text"
        << "encoding"
        << "select street from streets where str_id = 1|ЛЕНИНА";
    // Eight digits against the declared seven. SQLite does not enforce a declared length, so the
    // query can find the whole number.
    QTest::newRow("too long, kept whole")
        << "priv_phones" << subscribers + "\"ПЕТРОВ\",\"22222229\",\"1\",\"\",1\n"
        << "priv_phones.csv:3:2: warning: phone: 8 characters, longer than the declared 7; kept "
           "whole: \"22222229\""
        << "length"
        << "select count(*) from priv_phones where phone = '22222229'|1";
    // The sample's streets end at 7. The row is stored with its key as it came, although the join
    // with streets cannot find it.
    QTest::newRow("unknown street")
        << "priv_phones" << subscribers + "\"ПЕТРОВ\",\"2222222\",\"1\",\"\",77\n"
        << "priv_phones.csv:3:5: warning: str_id: no street has the key 77; kept"
        << "reference"
        << "select count(*) from priv_phones where str_id = 77|1";
    // Nothing follows the last comma, and the empty key must be stored as null, not as 0.
    QTest::newRow("no street") << "priv_phones"
                               << subscribers + "\"ПЕТРОВ\",\"2222222\",\"1\",\"\",\n"
                               << "priv_phones.csv:3:5: warning: str_id: no street given; kept"
                               << "reference"
                               << "select count(*) from priv_phones where str_id is null|1";
    // The first row refers to the sample's organisation 1 and is sound; the second is the case. A
    // count of 2 shows that both were kept.
    QTest::newRow("unknown organisation")
        << "plant_phones"
        << QByteArray("abon_id,sub_name,phone\n1,\"\",\"4440001\"\n5,\"Х\",\"4440009\"\n")
        << "plant_phones.csv:3:1: warning: abon_id: no organisation has the key 5; kept"
        << "reference"
        << "select count(*) from plant_phones|2";
    // With just organisations 1 and 3 in this file, the sample's departments of 4, 7 and 9 lose
    // theirs too. The test therefore looks for its own line and does not compare the whole output.
    QTest::newRow("unknown street of an organisation")
        << "plant_address"
        << QByteArray("abon_id,plant,bldg,str_id\n1,\"ООО\",\"1\",1\n3,\"МУП\",\"1\",70\n")
        << "plant_address.csv:3:4: warning: str_id: no street has the key 70; kept"
        << "reference"
        << "select count(*) from plant_address|2";
    // The number is that of the sample's second subscriber. The expected text stops before the
    // other place, because that contains the path of the case's folder.
    QTest::newRow("duplicate phone across the directories")
        << "plant_phones" << QByteArray("abon_id,sub_name,phone\n1,\"\",\"2000037\"\n")
        << "plant_phones.csv:2:3: warning: phone: the number \"2000037\" is also on "
        << "duplicate-phone"
        << "select count(*) from plant_phones where phone = '2000037'|1";
    // A key in words is stored as null, so the row stays but is joined to no street.
    QTest::newRow("key not a number")
        << "priv_phones" << subscribers + "\"ПЕТРОВ\",\"2222222\",\"1\",\"\",\"один\"\n"
        << "priv_phones.csv:3:5: warning: str_id: \"один\" is not a whole number; written as no "
           "value"
        << "number"
        << "select count(*) from priv_phones where str_id is null|1";
    // The first row with a key wins: ЛЕНИНА stays and МИРА is left out, which the query shows by
    // returning a single name.
    QTest::newRow("duplicate street key")
        << "streets" << QByteArray("str_id,street\n1,\"ЛЕНИНА\"\n1,\"МИРА\"\n")
        << "streets.csv:3:1: warning: str_id: the key 1 is given again (first on line 2); row "
           "left out"
        << "duplicate-key"
        << "select street from streets|ЛЕНИНА";
    // One line of an old program's code page in a UTF-8 file: that line alone is read as
    // Windows-1251 and named; the UTF-8 lines keep their letters.
    QTest::newRow("a Windows-1251 line in a UTF-8 file")
        << "priv_phones"
        << subscribers + "\"\xcf\xc5\xd2\xd0\xce\xc2\",\"2222222\",\"1\",\"\",1\n" +
               "\"СЕМЁНОВА\",\"3333333\",\"1\",\"\",1\n"
        << "priv_phones.csv:3: warning: this line is not UTF-8 as the rest of the file is; read "
           "as Windows-1251"
        << "encoding"
        << "select fio from priv_phones order by phone|ИВАНОВ И.И.,ПЕТРОВ,СЕМЁНОВА";
    // Rows that no search reaches as they stand: kept, and each named.
    QTest::newRow("a number with dashes")
        << "priv_phones" << subscribers + "\"ПЕТРОВ\",\"55-12-3\",\"1\",\"\",1\n"
        << "priv_phones.csv:3:2: warning: phone: \"55-12-3\" is not a number of digits; kept"
        << "phone"
        << "select count(*) from priv_phones where phone = '55-12-3'|1";
    // An empty number falls under the kind "empty", not "phone", which is for text that is not
    // made of digits.
    QTest::newRow("no number") << "plant_phones"
                               << QByteArray("abon_id,sub_name,phone\n1,\"ПРИЁМНАЯ\",\"\"\n")
                               << "plant_phones.csv:2:3: warning: phone: no number; kept"
                               << "empty"
                               << "select count(*) from plant_phones|1";
    // Two spaces count as no text, just as an empty value does. The row is kept, so the count is
    // 2.
    QTest::newRow("no name") << "priv_phones" << subscribers + "\"  \",\"2222222\",\"1\",\"\",1\n"
                             << "priv_phones.csv:3:1: warning: fio: no text; kept"
                             << "empty"
                             << "select count(*) from priv_phones|2";
    // The name is reported but its key 2 remains in the table, so rows that refer to it still have
    // a street.
    QTest::newRow("no street name")
        << "streets" << QByteArray("str_id,street\n1,\"ЛЕНИНА\"\n2,\"\"\n")
        << "streets.csv:3:2: warning: street: no text; kept"
        << "empty"
        << "select count(*) from streets|2";
    // The doubled quotes in the file are the quotes of the value. They and the spaces do not count
    // as letters, so a name of question marks is recognised despite them.
    QTest::newRow("question marks for letters")
        << "plant_address"
        << QByteArray("abon_id,plant,bldg,str_id\n1,\"??? \"\"???????\"\"\",\"5\",1\n")
        << "plant_address.csv:2:2: warning: plant: \"??? \"???????\"\" has \"?\" for every "
           "letter"
        << "unreadable"
        << "select plant from plant_address|??? \"???????\"";
    // A stray quote joined two rows into one name; the listing shows the line break as \n,
    // so that the value cannot forge a line of its own.
    QTest::newRow("a line break in a name")
        << "priv_phones"
        << subscribers + "\"ПЕТРОВ\nquorvex-mkdb: forged\",\"2222222\",\"1\",\"\",1\n"
        << "priv_phones.csv:3:1: warning: fio: \"ПЕТРОВ\\nquorvex-mkdb: forged\" holds a line "
           "break"
        << "line-break"
        << "select count(*) from priv_phones where fio like '%forged'|1";
    // The first control sequence has 10 characters, the second 4 and the name 24, which makes the
    // 38 in the message. The controls are listed as \x1B and \x07, so the terminal shows them
    // instead of obeying them, while the stored value keeps its text.
    QTest::newRow("terminal controls in a value")
        << "priv_phones"
        << subscribers +
               "\"\x1b]0;owned\x07\x1b[2JПЕТРОВ-ВОДКИН-СЕРЕБРЯКОВ\",\"2222222\",\"1\",\"\",1\n"
        << "priv_phones.csv:3:1: warning: fio: 38 characters, longer than the declared 20; kept "
           "whole: \"\\x1B]0;owned\\x07\\x1B[2JПЕТРОВ-ВОДКИН-СЕРЕБРЯКОВ\""
        << "length"
        << "select count(*) from priv_phones where fio like '%СЕРЕБРЯКОВ'|1";
}

void TestImport::everyCaseIsListedWithItsPlace() {
    QFETCH(QString, table);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, listed);
    QFETCH(QString, kind);
    QFETCH(QString, stored);
    // The row's tag goes into the folder name, so tags must differ; their spaces also give the
    // tool paths with blanks in them.
    const QString source =
        sourceWith(QStringLiteral("case-%1").arg(QTest::currentDataTag()), table, bytes);
    QVERIFY(!source.isEmpty());

    // A warning: listed with file, line and field; the import goes on.
    const QString target = source + ".db";
    const ToolRun run = runImport({"--import", source, target});
    QVERIFY2(run.exitCode == 0, qPrintable(run.errors));
    QVERIFY2(run.errors.contains("quorvex-mkdb: " + source + "/" + listed), qPrintable(run.errors));
    QVERIFY2(run.errors.contains("[" + kind + "]"), qPrintable(run.errors));
    // The summary must count this kind at least once: [1-9] rules out a zero, and the leading .*
    // allows other kinds to stand before it.
    QVERIFY2(run.output.contains(QRegularExpression("warnings: .*\\b[1-9]\\d* " + kind)),
             qPrintable(run.output));
    // The part before the bar is the statement and the part after it the value, so neither may
    // contain a bar itself.
    const QStringList check = stored.split('|');
    const QString name = QStringLiteral("case-check");
    {
        // In a block of its own for the same reason as in count(): the connection and query
        // objects must be gone before removeDatabase.
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", name);
        db.setDatabaseName(target);
        QVERIFY(db.open());
        QSqlQuery query(db);
        QVERIFY(query.exec(check[0]));
        QStringList values;
        while (query.next())
            values << query.value(0).toString();
        // Rows are joined by commas in the order of the query, so the case with three names needs
        // its "order by phone" to compare reliably.
        QCOMPARE(values.join(','), check[1]);
        db.close();
    }
    QSqlDatabase::removeDatabase(name);

    // The same case made an error: nothing written, the place named.
    const QString refused = source + "-refused.db";
    // The option and its value are two arguments here and one with "=" further down, so both
    // spellings are covered.
    const ToolRun strict = runImport({"--import", source, "--fail-on", kind, refused});
    QCOMPARE(strict.exitCode, 4);
    // The place and wording must be the same as in the warning, with just the severity changed.
    // The copy keeps listed itself unchanged.
    QVERIFY2(strict.errors.contains(QString(listed).replace(": warning: ", ": error: ")),
             qPrintable(strict.errors));
    // The target did not exist before, so a refused import must leave neither it nor a temporary
    // file beside it.
    QVERIFY(!QFile::exists(refused));
    QCOMPARE(temporaryFilesOf(refused), QStringList());
    // --fail-on=all fails on it too.
    QCOMPARE(runImport({"--import", source, "--fail-on=all", refused}).exitCode, 4);
}

void TestImport::missingTablesAndColumnsWriteNothing_data() {
    QTest::addColumn<QString>("table");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("message");
    // The null bytes make sourceWith leave the file out of the folder.
    QTest::newRow("missing table") << "plant_phones" << QByteArray()
                                   << "plant_phones.csv: error: the table plant_phones is missing";
    // The extra column note is no fault in itself; it appears because the message lists the header
    // as found, which helps to spot a misspelt name.
    QTest::newRow("missing column")
        << "priv_phones" << QByteArray("fio,phone,bldg,str_id,note\n\"A\",\"1\",\"1\",1,\"\"\n")
        << "priv_phones.csv:1: error: the table priv_phones lacks the column aprt (its header "
           "names fio, phone, bldg, str_id, note)";
    // The file exists with no bytes in it, which must be told apart from a table that is missing.
    QTest::newRow("empty file") << "streets" << QByteArray("")
                                << "streets.csv:1: error: no header row";
    // The header name holds an escape sequence and a line break inside quotes. Both must come out
    // as visible text, as they do for values.
    QTest::newRow("controls in a header name")
        << "priv_phones" << QByteArray("fio,phone,bldg,str_id,\"\x1b[31mred\nx\"\n")
        << "lacks the column aprt (its header names fio, phone, bldg, str_id, \\x1B[31mred\\nx)";
}

void TestImport::missingTablesAndColumnsWriteNothing() {
    QFETCH(QString, table);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, message);
    const QString source =
        sourceWith(QStringLiteral("refused-%1").arg(QTest::currentDataTag()), table, bytes);
    const QString target = source + ".db";
    // Plain text and not a database, so the test also shows that the tool leaves an existing
    // target alone before it knows that the source is usable.
    QVERIFY(writeFile(target, "the previous directory"));
    const ToolRun run = runImport({"--import", source, target});
    QCOMPARE(run.exitCode, 4);
    QVERIFY2(run.errors.contains(message), qPrintable(run.errors));
    QVERIFY(run.errors.contains("nothing imported"));
    // Comparing digests shows that the bytes are the same, not merely that a file is still there.
    QCOMPARE(fileDigest(target), textDigest("the previous directory"));
    QCOMPARE(temporaryFilesOf(target), QStringList());
}

void TestImport::aFailureHalfwayLeavesThePreviousDirectory() {
    const QString good = sourceWith("halfway-good");
    const QString target = path("halfway.db");
    QCOMPARE(runImport({"--import", good, target}).exitCode, 0);
    // Taken after a successful import, so the later comparison is with a real directory.
    const QByteArray before = fileDigest(target);

    // The last table holds a case that fails: the first three were already written.
    const QString broken =
        sourceWith("halfway-broken", "plant_phones",
                   "abon_id,sub_name,phone\n1,\"\",\"4440001\"\n1,\"\",\"4440001\"\n");
    const ToolRun run = runImport({"--import", broken, "--fail-on=duplicate-phone", target});
    QCOMPARE(run.exitCode, 4);
    QVERIFY2(run.errors.contains("plant_phones.csv:3:3: error: phone: the number \"4440001\""),
             qPrintable(run.errors));
    QCOMPARE(fileDigest(target), before);
    QCOMPARE(temporaryFilesOf(target), QStringList());

    // A target that cannot be written: the source was fine, the exit code says so.
    const ToolRun unwritable = runImport({"--import", good, path("no/such/folder/x.db")});
    QCOMPARE(unwritable.exitCode, 1);
}

void TestImport::accessFileThroughMdbExport() {
    // No real .mdb file can be made here: a stand-in mdb-export prints the tables as the
    // real one does, and refuses a table that the file lacks.
    const QString exports = sourceWith("mdb-tables");
    const QString bin = path("mdb-bin");
    QVERIFY(QDir().mkpath(bin));
    // The tool looks for mdb-export by name along PATH, so the script needs exactly this name.
    const QString script = bin + "/mdb-export";
    QVERIFY(writeFile(
        script, QStringLiteral("#!/bin/sh\n"
                               "[ \"$#\" -eq 2 ] || exit 2\n"
                               "[ -f \"$1\" ] || { echo \"File not found\" >&2; exit 1; }\n"
                               // Access 97 text is read as Windows-1251, not mdbtools' CP1252.
                               "[ \"$MDB_JET3_CHARSET\" = CP1251 ] || exit 3\n"
                               "f='%1'/\"$2\".csv\n"
                               "[ -f \"$f\" ] || { echo \"Error: Table $2 does not "
                               "exist in this database.\" >&2; exit 1; }\n"
                               "exec cat \"$f\"\n")
                    .arg(exports)
                    .toUtf8()));
    // Without the execute bit the script would be passed over in the search along PATH.
    QVERIFY(QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    // The space in the name shows whether the path arrives as one argument: the script exits with
    // 2 unless it gets exactly two.
    const QString access = path("desk qvrx7.mdb");
    QVERIFY(writeFile(access, "Standard Jet DB"));

    const QString target = path("from-access.db");
    const ToolRun run = runImport({"--import", access, target}, bin);
    QVERIFY2(run.exitCode == 0, qPrintable(run.errors));
    QVERIFY(run.output.contains(summaryLine("priv_phones", 32, 32)));
    QString error;
    const QString mismatch = checkSearches(*parseConnectionSetting(target, &error), m_directory);
    QVERIFY2(mismatch.isEmpty(), qPrintable(mismatch));

    // The Access file itself, or one of the folder's files, is never replaced.
    const ToolRun over = runImport({"--import", access, access}, bin);
    QCOMPARE(over.exitCode, 4);
    QVERIFY2(over.errors.contains("the target is the source"), qPrintable(over.errors));
    QCOMPARE(fileDigest(access), textDigest("Standard Jet DB"));
    const QString folder = sourceWith("over-itself");
    const QByteArray streets = fileDigest(folder + "/streets.csv");
    // The target here is a file inside the source folder rather than the source itself, which
    // calls for a check of its own.
    QCOMPARE(runImport({"--import", folder, folder + "/streets.csv"}).exitCode, 4);
    QCOMPARE(fileDigest(folder + "/streets.csv"), streets);

    // A table that the file lacks: mdb-export's own words.
    QVERIFY(QFile::remove(exports + "/plant_phones.csv"));
    const ToolRun missing = runImport({"--import", access, path("partial.db")}, bin);
    // Code 3 and not 4: the table could not be exported at all, whereas a CSV folder that lacks a
    // table gives 4.
    QCOMPARE(missing.exitCode, 3);
    QVERIFY2(missing.errors.contains("plant_phones") &&
                 missing.errors.contains("Table plant_phones does not exist"),
             qPrintable(missing.errors));
    QVERIFY(!QFile::exists(path("partial.db")));
}

void TestImport::missingMdbToolsIsNamed() {
    const QString access = path("desk.accdb");
    QVERIFY(writeFile(access, "Standard ACE DB"));
    // The last argument sets PATH to a folder that does not exist, so an mdb-export installed on
    // the machine cannot be found either.
    const ToolRun run = runImport({"--import", access, path("never.db")}, {}, true);
    QCOMPARE(run.exitCode, 3);
    QVERIFY2(run.errors.contains("mdb-export is not installed") && run.errors.contains("mdbtools"),
             qPrintable(run.errors));
    // Neither a folder nor an Access file.
    const ToolRun other = runImport({"--import", path("desk.accdb.txt"), path("never.db")});
    QCOMPARE(other.exitCode, 3);
    QVERIFY(!QFile::exists(path("never.db")));
}

void TestImport::encodingOptionOverridesDetection() {
    // Windows-1251 bytes that happen to be valid UTF-8 are read as UTF-8 unless told.
    const QByteArray streets = "str_id,street\n1,\"\xd0\xb0\"\n"; // "Р°" in 1251, "а" in UTF-8
    const QString source = sourceWith("encoding-option", "streets", streets);
    const QString detected = source + "-detected.db", told = source + "-told.db";
    // The two imports share the source and differ in the option alone, so a difference in the
    // stored street comes from it.
    QCOMPARE(runImport({"--import", source, detected}).exitCode, 0);
    QCOMPARE(runImport({"--import", source, "--encoding=windows-1251", told}).exitCode, 0);
    QCOMPARE(count(detected, "select count(*) from streets where street = 'а'"), 1);
    QCOMPARE(count(told, "select count(*) from streets where street = 'Р°'"), 1);
    // An encoding that the tool does not offer is an error of usage, with exit code 2, and is not
    // replaced by detection.
    const ToolRun bad = runImport({"--import", source, "--encoding=koi8-r", told});
    QCOMPARE(bad.exitCode, 2);
}

void TestImport::progressLineOnATerminalOnly() {
    const QString source = sourceWith("progress");
    const QString target = path("progress.db");
    int terminal = -1, device = -1;
    // A pseudo-terminal makes the child's stderr a terminal, which QProcess with its pipes does
    // not, and the test reads from the other end what would be on the screen.
    QCOMPARE(::openpty(&terminal, &device, nullptr, nullptr, nullptr), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, device, STDERR_FILENO);
    // The summary goes to stdout; sent elsewhere, it cannot mix with the progress text or stand at
    // its end.
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addclose(&actions, terminal);
    // Kept in variables because argv points into their bytes, which must live until posix_spawn
    // has returned.
    const QByteArray program = mkdbProgram().toUtf8(), sourceBytes = source.toUtf8(),
                     targetBytes = target.toUtf8();
    char* argv[] = {const_cast<char*>(program.constData()), const_cast<char*>("--import"),
                    const_cast<char*>(sourceBytes.constData()),
                    const_cast<char*>(targetBytes.constData()), nullptr};
    pid_t child = 0;
    const int spawned =
        ::posix_spawn(&child, program.constData(), &actions, nullptr, argv, environ);
    // The test's own copy of the device is closed right after this. While it stayed open, the
    // reading below would not end when the child exits.
    posix_spawn_file_actions_destroy(&actions);
    ::close(device);
    QCOMPARE(spawned, 0);
    // Everything the terminal shows, until the program has closed it (EIO).
    QByteArray shown;
    char buffer[4096];
    for (ssize_t got; (got = ::read(terminal, buffer, sizeof buffer)) != 0;) {
        if (got < 0 && errno == EINTR)
            continue;
        // On Linux a read fails with EIO once the last descriptor of the terminal's device side is
        // closed, so an error is the normal end here.
        if (got < 0)
            break;
        shown.append(buffer, got);
    }
    ::close(terminal);
    int status = 0;
    // Waiting comes after the reading: a child that fills the terminal's buffer blocks until
    // somebody reads, and the two would wait for each other.
    QCOMPARE(::waitpid(child, &status, 0), child);
    QVERIFY(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    const QString text = QString::fromUtf8(shown);
    // A carriage return and the sequence that clears the line come first, so each progress text
    // overwrites the one before. The count of 32 is the whole table.
    QVERIFY2(text.contains(QRegularExpression("\\r\\x1b\\[Kpriv_phones: 32 rows, \\d+%, \\d+ "
                                              "rows/s")),
             qPrintable(text));
    // The index phase has a line of its own, so the line never stands still for long.
    QVERIFY2(text.contains(QRegularExpression("\\r\\x1b\\[Kbuilding the search indexes: step "
                                              "\\d+ of \\d+")),
             qPrintable(text));
    // The line is cleared at the end, and a pipe never gets it (see the other tests).
    QVERIFY(text.endsWith("\r\x1b[K"));
}

void TestImport::warningsComeInFileOrder() {
    // A number given twice is only known once every table is read; its line still comes
    // between those of the rows around it.
    const QString source =
        sourceWith("file-order", "priv_phones",
                   "fio,phone,bldg,aprt,str_id\n\"ИВАНОВ\",\"1111111\",\"1\",\"\",1\n"
                   "\"ПЕТРОВ\",\"1111111\",\"1\",\"\",1\n"
                   "\"КОНСТАНТИНОПОЛЬСКИЙ К.К.\",\"2222222\",\"1\",\"\",1\n"
                   "\"СИДОРОВ\",\"333\",\"1\",\"\",99\n");
    const ToolRun run = runImport({"--import", source, source + ".db"});
    QVERIFY2(run.exitCode == 0, qPrintable(run.errors));
    QStringList places;
    // Turns "quorvex-mkdb: /folder/priv_phones.csv:3:2: warning: ..." into "priv_phones.csv:3:2":
    // fields 1 to 3 between the colons, then what follows the last slash. This needs a folder path
    // without colons.
    for (const QString& line : run.errors.split('\n', Qt::SkipEmptyParts))
        places << line.section(':', 1, 3).section('/', -1);
    // The whole list is compared, so an additional warning for these rows or for the sample's
    // other tables would fail the test as well.
    QCOMPARE(places,
             QStringList({"priv_phones.csv:3:2", "priv_phones.csv:4:1", "priv_phones.csv:5:5"}));
}

void TestImport::aLongerNumberingPlanIsImported() {
    const QString source =
        sourceWith("eight-digits", "priv_phones",
                   "fio,phone,bldg,aprt,str_id\n\"ИВАНОВ\",\"12345678\",\"1\",\"\",1\n"
                   "\"ПЕТРОВ\",\"123456789\",\"1\",\"\",1\n");
    const QString target = source + ".db";
    const ToolRun run = runImport({"--import", source, "--phone-digits=8", target});
    QVERIFY2(run.exitCode == 0, qPrintable(run.errors));
    // Eight digits are the plan's; nine are not.
    QCOMPARE(run.errors.count("[length]"), 1);
    QVERIFY2(run.errors.contains("priv_phones.csv:3:2: warning: phone: 9 characters, longer than "
                                 "the declared 8"),
             qPrintable(run.errors));
    // The option changes the table as well as the check: SQLite keeps the text of the create
    // statement, where the new length can be read.
    QCOMPARE(count(target, "select count(*) from sqlite_master where name = 'priv_phones' and "
                           "sql like '%phone varchar(8)%'"),
             1);
}

void TestImport::aSilentMdbExportEndsWithTheImport() {
    // A stand-in mdb-export that hangs without a word, as a damaged file can make it.
    const QString bin = path("hanging-bin");
    QVERIFY(QDir().mkpath(bin));
    const QString pidFile = path("hanging.pid");
    const QString script = bin + "/mdb-export";
    // The shell writes its own process number and then becomes sleep through exec, so the number
    // in the file is that of the process that hangs.
    QVERIFY(writeFile(
        script,
        QStringLiteral("#!/bin/sh\necho $$ > '%1'\nexec sleep 600\n").arg(pidFile).toUtf8()));
    QVERIFY(QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    const QString access = path("hanging.mdb");
    QVERIFY(writeFile(access, "Standard Jet DB"));
    const QString target = path("hanging.db");
    // Gives 0 while the file is missing or still empty, which lets the waiting below tell "not
    // started yet" from a real process number.
    const auto childPid = [&pidFile]() -> pid_t {
        QFile file(pidFile);
        return file.open(QIODevice::ReadOnly) ? pid_t(file.readAll().trimmed().toInt()) : 0;
    };
    // Gone, or a zombie that its new parent has not collected yet.
    const auto isEnded = [](pid_t pid) {
        // The file reads like "812 (sleep) Z 1 ...": what follows the closing bracket begins with
        // the state, and Z marks a zombie. A file that cannot be opened means that the process is
        // gone.
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            return true;
        return stat.readAll().split(')').value(1).trimmed().startsWith('Z');
    };

    // No output for the time-out: the child is ended, the source refused as unreadable.
    const ToolRun run = runImport({"--import", access, "--export-timeout=1", target}, bin);
    QCOMPARE(run.exitCode, 3);
    QVERIFY2(run.errors.contains("mdb-export sent nothing for 1 s while exporting the table "
                                 "streets"),
             qPrintable(run.errors));
    // Needed before the next check: if the script had not run, childPid() would be 0, which has no
    // entry under /proc, and isEnded would be true for nothing.
    QVERIFY(childPid() > 0);
    QTRY_VERIFY_WITH_TIMEOUT(isEnded(childPid()), 10000);
    QVERIFY(!QFile::exists(target));

    // The import ended by SIGTERM, or killed outright: the child goes with it.
    for (const int signalNumber : {SIGTERM, SIGKILL}) {
        // Removes the number of the previous child, so the waiting below cannot be satisfied by a
        // process that has already ended.
        QFile::remove(pidFile);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("PATH", bin + ":" + environment.value("PATH"));
        // Started directly, not through runImport, because the signal has to reach the program
        // while it is still running.
        QProcess import;
        import.setProcessEnvironment(environment);
        import.start(mkdbProgram(), {"--import", access, target});
        QVERIFY(import.waitForStarted());
        // The signal must not be sent before the child exists, or there would be nothing to show
        // that it ends along with the import.
        QTRY_VERIFY_WITH_TIMEOUT(childPid() > 0, 30000);
        const pid_t child = childPid();
        ::kill(pid_t(import.processId()), signalNumber);
        QVERIFY(import.waitForFinished(30000));
        // Qt reports an end by a signal as CrashExit, so this also shows that SIGTERM ends the
        // program as a signal does and not through an ordinary exit.
        QCOMPARE(import.exitStatus(), QProcess::CrashExit);
        // After SIGKILL the import had no chance to clean up, so the child's end cannot depend on
        // code that the import runs on its way out.
        QTRY_VERIFY_WITH_TIMEOUT(isEnded(child), 10000);
    }
}

// Uses a QCoreApplication, so the test runs without a display. The .moc file is included below
// because the class with Q_OBJECT is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestImport)
#include "test_import.moc"
