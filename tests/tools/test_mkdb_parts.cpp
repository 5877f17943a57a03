// The builder's parts whose faults the finished database would hide: a numbering
// plan that repeats a number, a surname put into the wrong form, a length counted in
// bytes, a password shown in a message.
#include "CsvReader.h"
#include "DirectoryWriter.h"
#include "ImportText.h"
#include "ImportWarnings.h"
#include "PersonNames.h"
#include "PhonePlan.h"
#include "PostgresDirectoryWriter.h"
#include "Schema.h"
#include "SeededRandom.h"

#include <QTest>

#include <array>
#include <vector>

// Qt Test runs the private slots in the order declared. A slot ending in _data fills a table for
// the slot of the same name, which then runs once per row and fetches the values by column name. A
// column's type in addColumn must therefore match the type in QFETCH.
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
    void csvRecordsAndTheirLines_data();
    void csvRecordsAndTheirLines();
    void codePagesToldApartPerFile_data();
    void codePagesToldApartPerFile();
    void aMixedFileIsReadLineByLine();
    void controlCharactersAreShownEscaped_data();
    void controlCharactersAreShownEscaped();
};

// Each record as "LINE:field|field", with "!" after the line for an unending quote; blank
// lines are left out as the importer leaves them out.
static QStringList readRecords(const QByteArray& bytes, char* separator = nullptr) {
    CsvReader reader(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
    // The separator is asked for before the first record is read, so the reader must know it as
    // soon as it is constructed.
    if (separator)
        *separator = reader.separator();
    QStringList records;
    CsvRecord record;
    while (reader.next(record)) {
        if (record.blank)
            continue;
        QStringList fields;
        // The fields are views, so each is copied into a QString before next() is called again on
        // the same record.
        for (const std::string_view field : record.fields)
            fields << QString::fromUtf8(field.data(), static_cast<qsizetype>(field.size()));
        records << QString::number(record.line) + (record.unterminatedQuote ? "!" : "") + ":" +
                       fields.join('|');
    }
    return records;
}

void TestMkdbParts::randomIsSplitmix64() {
    // The published first outputs of splitmix64 from state 0: the databases of a seed
    // depend on this sequence and nothing else.
    SeededRandom random(0);
    // The order of these two calls matters, since each next() moves the state on. A changed
    // constant or an extra draw in the constructor would show here.
    QCOMPARE(random.next(), 0xE220A8397B1DCDAFULL);
    QCOMPARE(random.next(), 0x6E789E6AA1B965F4ULL);
}

void TestMkdbParts::randomStaysInItsBounds() {
    SeededRandom random(42);
    bool sawLow = false, sawHigh = false;
    // The seed is fixed, so the 10000 draws are the same on each run and the test cannot fail by
    // chance. between() includes both its ends, while below() leaves its bound out: below(3) gives
    // 0, 1 or 2.
    for (int i = 0; i < 10000; ++i) {
        const int value = random.between(1, 6);
        QVERIFY(value >= 1 && value <= 6);
        sawLow = sawLow || value == 1;
        sawHigh = sawHigh || value == 6;
        QVERIFY(random.below(3) < 3);
    }
    QVERIFY(sawLow && sawHigh);
    // Only index 1 has any weight, so it must come out each time. An off-by-one in the running sum
    // would sooner or later pick a zero-weight neighbour.
    const unsigned weights[] = {0, 5, 0};
    for (int i = 0; i < 100; ++i)
        QCOMPARE(random.weighted(weights), std::size_t{1});
}

void TestMkdbParts::phonePlanNeverRepeatsANumber_data() {
    QTest::addColumn<quint64>("numbersNeeded");
    QTest::newRow("a village") << quint64{1000};
    QTest::newRow("a city") << quint64{1250000};
    // At this size the two capacity checks in the test meet: the capacity must be neither below
    // nor above LargestCapacity, so it must equal it.
    QTest::newRow("every exchange") << quint64{PhonePlan::LargestCapacity};
}

void TestMkdbParts::phonePlanNeverRepeatsANumber() {
    QFETCH(quint64, numbersNeeded);
    const PhonePlan plan(7, numbersNeeded);
    // The plan may hold more numbers than were asked for, which is why the loop below runs to
    // capacity() and not to numbersNeeded.
    QVERIFY(plan.capacity() >= numbersNeeded);
    QVERIFY(plan.capacity() <= PhonePlan::LargestCapacity);
    // Every index of the plan, not a sample: a repeat anywhere is a fault.
    std::vector<bool> used(10000000);
    for (std::uint64_t index = 0; index < plan.capacity(); ++index) {
        const std::string number = plan.number(index);
        // This check also guards the lookup below. Seven digits give at most 9999999, the last
        // index of the vector, and a failed QVERIFY leaves the function before a longer number
        // could index past the end.
        QVERIFY(number.size() == 7 && number[0] >= '2');
        const auto value = std::stoul(number);
        QVERIFY2(!used[value], number.c_str());
        used[value] = true;
    }
}

void TestMkdbParts::phonePlanRefusesMoreThanSevenDigitsHold() {
    // One number over the limit is the smallest request that must fail, and it must fail in the
    // constructor, before any number is handed out.
    QVERIFY_THROWS_EXCEPTION(std::invalid_argument, PhonePlan(1, PhonePlan::LargestCapacity + 1));
    // A longer plan holds ten times as many per digit, as long numbers.
    const PhonePlan longer(1, PhonePlan::LargestCapacity + 1, 8);
    QVERIFY(longer.capacity() > PhonePlan::LargestCapacity);
    // Even index 0 must fill the full eight digits, so a number may not come out shortened.
    QCOMPARE(longer.number(0).size(), std::size_t{8});
    QVERIFY_THROWS_EXCEPTION(std::invalid_argument,
                             PhonePlan(1, PhonePlan::largestCapacity(8) + 1, 8));
    const PhonePlan plan(1, 10);
    // Valid indexes run from 0 to capacity() - 1, so capacity() itself is the first one refused.
    // Ten would not do as the index here, because the plan may hold more than the ten numbers
    // asked for.
    QVERIFY_THROWS_EXCEPTION(std::out_of_range, plan.number(plan.capacity()));
}

void TestMkdbParts::feminineSurnames_data() {
    QTest::addColumn<QString>("male");
    QTest::addColumn<QString>("female");
    QTest::newRow("-ов") << "ИВАНОВ"
                         << "ИВАНОВА";
    // Ё is a letter of its own in UTF-8, so this ending has to be matched apart from -ЕВ.
    QTest::newRow("-ёв") << "СОЛОВЬЁВ"
                         << "СОЛОВЬЁВА";
    QTest::newRow("-ин") << "НИКИТИН"
                         << "НИКИТИНА";
    // The adjective endings are replaced, not added to: ОСТРОВСКИЙ loses ИЙ and takes АЯ. The ОВ
    // in the middle of the name must not count.
    QTest::newRow("-ский") << "ОСТРОВСКИЙ"
                           << "ОСТРОВСКАЯ";
    QTest::newRow("-цкий") << "ВЫСОЦКИЙ"
                           << "ВЫСОЦКАЯ";
    QTest::newRow("-ой") << "ТОЛСТОЙ"
                         << "ТОЛСТАЯ";
    QTest::newRow("-ый") << "БЕЛЫЙ"
                         << "БЕЛАЯ";
    // From here on the female form equals the male one: these endings do not change.
    QTest::newRow("-енко") << "ШЕВЧЕНКО"
                           << "ШЕВЧЕНКО";
    QTest::newRow("-ых") << "ЧЕРНЫХ"
                         << "ЧЕРНЫХ";
    QTest::newRow("-ук") << "ПОЛИЩУК"
                         << "ПОЛИЩУК";
    // КЛЕЙН ends in ЙН, not ИН. Treating Й as И would wrongly give КЛЕЙНА.
    QTest::newRow("-йн") << "КЛЕЙН"
                         << "КЛЕЙН";
}

void TestMkdbParts::feminineSurnames() {
    QFETCH(QString, male);
    QFETCH(QString, female);
    QCOMPARE(QString::fromStdString(feminineSurname(male.toStdString())), female);
}

void TestMkdbParts::lengthsCountCharactersNotBytes() {
    // Seven Cyrillic letters take fourteen bytes in UTF-8, so a byte count would give 14.
    QCOMPARE(characterCount("ЁЛОЧНАЯ"), std::size_t{7});
    QCOMPARE(characterCount("3/1"), std::size_t{3});
    const std::string twenty = QString(20, QChar(0x0416)).toStdString(); // Ж, two bytes each
    const std::string twentyOne = twenty + "Ж";
    const std::array<FieldValue, 2> fits{std::int64_t{1}, twenty};
    // A good row passes by not throwing. The twenty letters take forty bytes, so a limit of twenty
    // checked in bytes would refuse them; the twenty-first letter below is what must break it.
    checkRow(streetsLayout(), fits);
    const std::array<FieldValue, 2> tooLong{std::int64_t{1}, twentyOne};
    QVERIFY_THROWS_EXCEPTION(std::logic_error, checkRow(streetsLayout(), tooLong));
    // Both values would be acceptable in the other column, so this row can be refused only for the
    // types being in the wrong order.
    const std::array<FieldValue, 2> swapped{twenty, std::int64_t{1}};
    QVERIFY_THROWS_EXCEPTION(std::logic_error, checkRow(streetsLayout(), swapped));
}

void TestMkdbParts::schemaSplitsTablesFromIndexes() {
    // The text gathers the places where a plain split at semicolons goes wrong: in a comment, in a
    // quoted string, in a trigger's body, and a last statement that has no semicolon at all.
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
    // Unmarked statements and those after @all go to both dialects, and the source order is kept
    // across the sections. The trigger stays one statement up to its own end: neither the
    // semicolons in its body nor the quoted 'end;' may cut it short.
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
    // The count is exact, so adding a table to the shipped schema means changing this number too.
    QCOMPARE(shipped.tableStatements.size(), std::size_t{4});
    QVERIFY(shipped.indexStatementsFor(SchemaDialect::SQLite).size() >= 3);
    QVERIFY(shipped.indexStatementsFor(SchemaDialect::PostgreSQL).size() >= 3);
    // starts_with minds case, so the shipped file must write "create table" in lower case, and no
    // comment or space may be left in front of a statement.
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
    // The encoded "@" (%40) belongs to the password, which ends at the real "@". User, host and
    // port stay readable.
    QTest::newRow("user and password") << "postgresql://clerk:s3cr%40t@db:5432/dir"
                                       << "postgresql://clerk:***@db:5432/dir";
    QTest::newRow("in the query") << "postgresql://db/dir?user=clerk&password=s3cr&sslmode=disable"
                                  << "postgresql://db/dir?user=clerk&password=***&sslmode=disable";
    // This "@" comes after the "/" and so marks no user part; the text must come back unchanged.
    QTest::newRow("at in the query") << "postgresql://db/dir?application_name=a@b"
                                     << "postgresql://db/dir?application_name=a@b";
    // libpq takes everything up to the "@" before the first "/" for the user part.
    QTest::newRow("question mark in the password") << "postgresql://clerk:pa?ss@db/dir"
                                                   << "postgresql://clerk:***@db/dir";
    // The first colon ends the user name, so the password is "a#b:c" and its second colon must not
    // leave "a#b" showing.
    QTest::newRow("hash and colon in the password") << "postgres://clerk:a#b:c@db:5432/dir?x=1"
                                                    << "postgres://clerk:***@db:5432/dir?x=1";
    // %77 is "w", so the name decodes to "password". The name has to be decoded for the comparison
    // but is shown as it was written.
    QTest::newRow("percent-encoded name in the query")
        << "postgresql:///dir?host=/tmp&pass%77ord=s3cr"
        << "postgresql:///dir?host=/tmp&pass%77ord=***";
    // The quoted value holds a space and an escaped quote; stopping at either would leave the end
    // of the password in view.
    QTest::newRow("keyword string") << "host=/run/postgresql password='a b\\' c' dbname=dir"
                                    << "host=/run/postgresql password=*** dbname=dir";
    QTest::newRow("keyword string, spaces around =") << "dbname=dir password = s3cr"
                                                     << "dbname=dir password = ***";
}

void TestMkdbParts::passwordsAreHiddenInUris() {
    QFETCH(QString, uri);
    QFETCH(QString, shown);
    QCOMPARE(QString::fromStdString(withoutPassword(uri.toStdString())), shown);
}

void TestMkdbParts::csvRecordsAndTheirLines_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("records");
    QTest::addColumn<char>("separator");
    // Inside quotes a doubled quote stands for one, so the three at the end of the last value are
    // one quote mark and the closing quote.
    QTest::newRow("mdb-export") << QByteArray("a,b\n1,\"x\"\n2,\"y, \"\"z\"\"\"\n")
                                << QStringList{"1:a|b", "2:1|x", "3:2|y, \"z\""} << ',';
    QTest::newRow("line breaks inside quotes move the lines on")
        << QByteArray("a,b\n1,\"two\nlines\"\n2,\"\"\n")
        << QStringList{"1:a|b", "2:1|two\nlines", "4:2|"} << ',';
    // The mark must not become part of the first field. It is a literal of its own because the "a"
    // after it would be read as another hex digit of \xBF.
    QTest::newRow("spreadsheet: BOM, semicolons, CRLF, empty last field")
        << QByteArray("\xEF\xBB\xBF"
                      "a;b;c\r\n1;\"p;q\";\r\n\r\n2;;x\r\n")
        << QStringList{"1:a|b|c", "2:1|p;q|", "4:2||x"} << ';';
    QTest::newRow("a comma in the header's quotes does not count")
        << QByteArray("\"a,b\";c;d\n") << QStringList{"1:a,b|c|d"} << ';';
    QTest::newRow("tabs") << QByteArray("a\tb\n1\t2") << QStringList{"1:a|b", "2:1|2"} << '\t';
    QTest::newRow("text after a closing quote stays with the value")
        << QByteArray("a,b\n\"x\"y,2\n") << QStringList{"1:a|b", "2:xy|2"} << ',';
    // The open quote takes in the rest of the input, so no record follows. The record keeps its
    // line, is flagged, and its unfinished value comes out empty.
    QTest::newRow("a quote that never ends")
        << QByteArray("a,b\n1,\"open\n2,3\n") << QStringList{"1:a|b", "2!:1|"} << ',';
    QTest::newRow("CR inside a value is kept")
        << QByteArray("a\n\"x\ry\"\n") << QStringList{"1:a", "2:x\ry"} << ',';
}

void TestMkdbParts::csvRecordsAndTheirLines() {
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, records);
    QFETCH(char, separator);
    char found = 0;
    QCOMPARE(readRecords(bytes, &found), records);
    QCOMPARE(found, separator);
}

void TestMkdbParts::codePagesToldApartPerFile_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("byteOrderMark");
    QTest::addColumn<int>("option");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("repaired");
    const int detect = int(SourceEncoding::Detect), utf8 = int(SourceEncoding::Utf8),
              cp1251 = int(SourceEncoding::Windows1251);
    QTest::newRow("UTF-8") << QByteArray("ЁЛКА") << false << detect << "ЁЛКА" << false;
    QTest::newRow("Windows-1251") << QByteArray("\xa8\xcb\xca\xc0") << false << detect << "ЁЛКА"
                                  << false;
    QTest::newRow("0x98 has no character")
        << QByteArray("\xc0\x98") << false << detect << "А?" << true;
    // The byte order mark settles the file as UTF-8, so the stray 0xFF is replaced by "?" and does
    // not turn the whole text into Windows-1251.
    QTest::newRow("marked UTF-8 with a stray byte")
        << QByteArray("\xd0\x81\xff") << true << detect << "Ё?" << true;
    QTest::newRow("a cut sequence") << QByteArray("\xd0") << false << utf8 << "?" << true;
    // The length is given because a NUL would otherwise end the array after "A".
    QTest::newRow("NUL is no text") << QByteArray("A\0B", 3) << false << detect << "A?B" << true;
    // These two bytes are also valid UTF-8 for "а". The explicit option must win over what the
    // bytes look like, giving two characters.
    QTest::newRow("told Windows-1251")
        << QByteArray("\xd0\xb0") << false << cp1251 << "Р°" << false;
}

void TestMkdbParts::codePagesToldApartPerFile() {
    QFETCH(QByteArray, bytes);
    QFETCH(bool, byteOrderMark);
    QFETCH(int, option);
    QFETCH(QString, text);
    QFETCH(bool, repaired);
    const std::string_view content(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    const FileText fileText(content, byteOrderMark, SourceEncoding(option));
    // The decoded view may point into storage, so storage has to live as long as the view is used.
    std::string storage;
    bool wasRepaired = false;
    const std::string_view decoded = fileText.decode(content, storage, wasRepaired);
    QCOMPARE(QString::fromUtf8(decoded.data(), static_cast<qsizetype>(decoded.size())), text);
    QCOMPARE(wasRepaired, repaired);
}

void TestMkdbParts::aMixedFileIsReadLineByLine() {
    // UTF-8 lines with one line of Windows-1251 ("ЁЛКА"), and the other way round.
    const QByteArray mostlyUtf8 = "ЁЖИК\n\xa8\xcb\xca\xc0\nСЕМЁН\n";
    const QByteArray mostly1251 = "\xa8\xcb\xca\xc0\n\xc5\xcb\xdc\nЁЖИК\n";
    for (const QByteArray& bytes : {mostlyUtf8, mostly1251}) {
        const std::string_view content(bytes.constData(), std::size_t(bytes.size()));
        FileText text(content, false, SourceEncoding::Detect);
        QStringList decoded, warned;
        // The split leaves an empty piece after the last line end, which is no record and is
        // skipped.
        for (const QByteArray& line : bytes.split('\n')) {
            if (line.isEmpty())
                continue;
            const std::string_view record(line.constData(), std::size_t(line.size()));
            // beginRecord comes before decode for each line, because it judges how this line is to
            // be read. It returns null when the line agrees with the rest of the file.
            const char* warning = text.beginRecord(record);
            std::string storage;
            bool repaired = false;
            const std::string_view value = text.decode(record, storage, repaired);
            decoded << QString::fromUtf8(value.data(), qsizetype(value.size()));
            // A line in the other encoding is read in full, so nothing in it may count as
            // repaired.
            QVERIFY(!repaired);
            // Only the words before the first semicolon are compared, so the rest of the warning
            // can be reworded without breaking the test.
            warned << (warning ? QString::fromUtf8(warning).section(';', 0, 0) : QString());
        }
        if (bytes == mostlyUtf8) {
            QCOMPARE(decoded, QStringList({"ЁЖИК", "ЁЛКА", "СЕМЁН"}));
            QCOMPARE(warned,
                     QStringList({"", "this line is not UTF-8 as the rest of the file is", ""}));
        } else {
            QCOMPARE(decoded, QStringList({"ЁЛКА", "ЕЛЬ", "ЁЖИК"}));
            QCOMPARE(
                warned,
                QStringList({"", "", "this line is UTF-8, the rest of the file Windows-1251"}));
        }
    }
}

void TestMkdbParts::controlCharactersAreShownEscaped_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("shown");
    QTest::newRow("letters stay") << QByteArray("ЁЛКА \"№ 5\"") << "ЁЛКА \"№ 5\"";
    QTest::newRow("line ends and tabs") << QByteArray("a\nb\r\tc") << "a\\nb\\r\\tc";
    QTest::newRow("escape sequences and the bell")
        << QByteArray("\x1b]0;title\x07\x1b[2J") << "\\x1B]0;title\\x07\\x1B[2J";
    QTest::newRow("DEL and NUL") << QByteArray("a\x7f\0b", 4) << "a\\x7F\\x00b";
    // C2 9B is one character, U+009B, so it is shown by its code point and not as two bytes. The
    // literal is split because the "2" would otherwise join the hex escape.
    QTest::newRow("C1 control (CSI)") << QByteArray("\xc2\x9b"
                                                    "2J")
                                      << "\\u009B2J";
}

void TestMkdbParts::controlCharactersAreShownEscaped() {
    QFETCH(QByteArray, text);
    QFETCH(QString, shown);
    // The view is built with its size, so a NUL in the text is escaped and does not end it.
    const std::string escaped =
        escapedText(std::string_view(text.constData(), std::size_t(text.size())));
    QCOMPARE(QString::fromStdString(escaped), shown);
}

QTEST_GUILESS_MAIN(TestMkdbParts)
#include "test_mkdb_parts.moc"
