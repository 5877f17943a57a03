// The statement text the SQL window shows, and the executable form with bound parameters.
#include "Statement.h"

#include <QTest>

namespace {

const DirectoryDescription& privateDirectory() {
    return directoryDescription(DirectoryId::Private);
}

const DirectoryDescription& plantsDirectory() {
    return directoryDescription(DirectoryId::Plants);
}

// The index holds only for the directory it was looked up in, so the slot and the statement have
// to use that same directory.
int field(const DirectoryDescription& directory, const char* name) {
    return directory.conditionFieldIndex(QString::fromLatin1(name));
}

// Goes through setText because that also makes the slot active; text written straight into texts
// is ignored, as inactiveSlotsAddNothing shows. The match type is stored separately, under the
// same field index.
void put(ConditionSlots& conditions, int slot, const DirectoryDescription& directory,
         const char* name, const QString& text, MatchType type = MatchType::BeginsWith) {
    conditions[slot].setText(field(directory, name), text);
    conditions[slot].matchTypes[field(directory, name)] = int(type);
}

} // namespace

class TestStatement : public QObject {
    Q_OBJECT
private slots:
    void privateExampleLineByLine();
    void plantsJoinsAndApostrophe();
    void matchTypesGiveOperatorsAndPatterns_data();
    void matchTypesGiveOperatorsAndPatterns();
    void buildingAndApartmentArePlainPatterns();
    void inactiveSlotsAddNothing();
    void postgresUsesIlike();
    void hostileValuesStayParameters();
    void sqliteFindsThroughItsIndexes_data();
    void sqliteFindsThroughItsIndexes();
    void theTableThatAnIndexServesLeads_data();
    void theTableThatAnIndexServesLeads();
};

namespace {

// A begins-with whose text is a caller's number (a row of the tables below).
constexpr int CallerBeginsWith = 100;

// Collects the names of all word and trigram tables of both directories, as if the file had every
// one of them. A field without such a table has an empty name, which must not get into the set.
// With this target a condition on fio gains a rowid lookup; without it the same condition stays a
// plain "a.fio like ?".
StatementTarget everySearchTable() {
    StatementTarget target;
    for (DirectoryId id : {DirectoryId::Private, DirectoryId::Plants})
        for (const ConditionField& field : directoryDescription(id).conditionFields)
            for (const QString& table : {field.valuesTable, field.trigramTable})
                if (!table.isEmpty())
                    target.searchTables.insert(table);
    return target;
}

// The second closing parenthesis ends the one that the test rows open before the like. The lookup
// only narrows the rows; the like beside it still decides which of them match.
const QString FioValues =
    QStringLiteral(" and a.rowid in (select rowid from priv_phones_fio_values where "
                   "priv_phones_fio_values match ?))");
// The same shape for contains, where the match looks for trigrams anywhere in the name and not for
// words from its beginning.
const QString FioTrigrams = QStringLiteral(
    " and a.rowid in (select rowid from priv_phones_fio_trigrams where priv_phones_fio_trigrams "
    "match ?))");

} // namespace

// Conditions on one field from different slots are joined by "or" in one group, and the groups of
// different fields by "and". So the phones of slots 0 and 2 stand together, ahead of the street of
// slot 1.
void TestStatement::privateExampleLineByLine() {
    const auto& d = privateDirectory();
    ConditionSlots conditions;
    put(conditions, 0, d, "phone", QStringLiteral("12"), MatchType::BeginsWith);
    put(conditions, 1, d, "street", QStringLiteral("ЛЕНИНА"), MatchType::BeginsWith);
    put(conditions, 2, d, "phone", QStringLiteral("34"), MatchType::Contains);

    const Statement statement = buildStatement(d, conditions);
    const QStringList expected{
        QStringLiteral(
            "select a.fio, a.phone, b.street, a.bldg, a.aprt from priv_phones a, streets b"),
        QStringLiteral("where a.str_id = b.str_id"),
        QStringLiteral("and"),
        QStringLiteral("("),
        QStringLiteral("a.phone like '12%'"),
        QStringLiteral("or"),
        QStringLiteral("a.phone like '%34%'"),
        QStringLiteral(")"),
        QStringLiteral("and"),
        QStringLiteral("("),
        QStringLiteral("b.street like 'ЛЕНИНА%'"),
        QStringLiteral(")"),
        QString(),
    };
    QCOMPARE(statement.lines, expected);
    // The last line is empty, so the joined text ends with a line break.
    QCOMPARE(statement.displayText(), expected.join(u'\n'));

    // Starts from the shown lines and replaces only those that differ, which also checks that both
    // forms keep the same line structure.
    QStringList executable = expected;
    // A contains of the phone needs the whole table; the street begins-with keeps a few of
    // the few streets, so they lead and each subscriber is found by its street. The digits
    // of a begins-with are a range of the phone index as well, among text and among blobs.
    executable[0] = QStringLiteral(
        "select a.fio, a.phone, b.street, a.bldg, a.aprt from streets b cross join priv_phones a");
    // "12" becomes the range from "12" up to, but not including, "13". SQLite never treats a text
    // and a blob as equal and sorts them apart, so one range cannot cover both; each branch
    // repeats the like and has its own three parameters.
    executable[4] = QStringLiteral("((a.phone like ? and a.phone >= ? and a.phone < ?) or "
                                   "(a.phone like ? and a.phone >= cast(? as blob) and a.phone < "
                                   "cast(? as blob)))");
    // A contains has no fixed beginning, so there is no range to add.
    executable[6] = QStringLiteral("a.phone like ?");
    executable[10] = QStringLiteral("b.street like ?");
    QCOMPARE(statement.executableSql, executable.join(u'\n'));
    // One entry for each "?" in the order of the text: three for the text range, three for the
    // blob range, one for the contains and one for the street, eight in all.
    QCOMPARE(statement.parameters,
             (QVariantList{QStringLiteral("12%"), QStringLiteral("12"), QStringLiteral("13"),
                           QStringLiteral("12%"), QStringLiteral("12"), QStringLiteral("13"),
                           QStringLiteral("%34%"), QStringLiteral("ЛЕНИНА%")}));
}

void TestStatement::plantsJoinsAndApostrophe() {
    const auto& d = plantsDirectory();
    ConditionSlots conditions;
    // Holds both kinds of quote. In the shown literal the apostrophe is doubled, О'ХАРЫ to
    // О''ХАРЫ, and the double quotes stay as they are.
    put(conditions, 0, d, "plant", QStringLiteral("КАФЕ \"У О'ХАРЫ\""), MatchType::Exact);
    // In the same slot as the plant, and still a group of its own joined by "and". The building
    // gets no "%" added.
    put(conditions, 0, d, "bldg", QStringLiteral("12А"));

    const Statement statement = buildStatement(d, conditions);
    const QStringList expected{
        QStringLiteral(
            "select a.plant, c.street, a.bldg, b.sub_name, b.phone from plant_address a, "
            "plant_phones b, streets c"),
        QStringLiteral("where a.str_id = c.str_id and a.abon_id = b.abon_id"),
        QStringLiteral("and"),
        QStringLiteral("("),
        QStringLiteral("a.plant = 'КАФЕ \"У О''ХАРЫ\"'"),
        QStringLiteral(")"),
        QStringLiteral("and"),
        QStringLiteral("("),
        QStringLiteral("a.bldg like '12А'"),
        QStringLiteral(")"),
        QString(),
    };
    QCOMPARE(statement.lines, expected);
    // The value reaches the server unchanged, as a parameter.
    QCOMPARE(statement.parameters.first().toString(), QStringLiteral("КАФЕ \"У О'ХАРЫ\""));
}

// The numbers 0 to 4 are the values of MatchType, so these rows also fix the order of the
// enumeration. In the four like forms a typed "_" stays a wildcard and reaches the parameter
// unescaped.
void TestStatement::matchTypesGiveOperatorsAndPatterns_data() {
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("executable");
    QTest::addColumn<QString>("parameter");
    QTest::newRow("begins") << 0 << "a.fio like 'ИВ_%'"
                            << "a.fio like ?"
                            << "ИВ_%";
    QTest::newRow("not begins") << 1 << "a.fio not like 'ИВ_%'"
                                << "a.fio not like ?"
                                << "ИВ_%";
    QTest::newRow("contains") << 2 << "a.fio like '%ИВ_%'"
                              << "a.fio like ?"
                              << "%ИВ_%";
    QTest::newRow("not contains") << 3 << "a.fio not like '%ИВ_%'"
                                  << "a.fio not like ?"
                                  << "%ИВ_%";
    // Exact keeps "=" on screen; it runs as a like with its wildcards escaped, so that it
    // ignores case like the other forms and a typed "_" is literal.
    QTest::newRow("exact") << 4 << "a.fio = 'ИВ_'"
                           << "a.fio like ? escape '!'"
                           << "ИВ!_";
}

void TestStatement::matchTypesGiveOperatorsAndPatterns() {
    QFETCH(int, type);
    QFETCH(QString, line);
    QFETCH(QString, executable);
    QFETCH(QString, parameter);
    const auto& d = privateDirectory();
    ConditionSlots conditions;
    put(conditions, 0, d, "fio", QStringLiteral("ИВ_"), MatchType(type));
    // No search tables are given here, so the executable line is the bare operator without any
    // lookup.
    const Statement statement = buildStatement(d, conditions);
    QCOMPARE(statement.lines.at(4), line);
    // The executable text has the same line breaks as the shown one, so index 4 is the same
    // condition in both.
    QCOMPARE(statement.executableSql.split(u'\n').at(4), executable);
    QCOMPARE(statement.parameters, QVariantList{parameter});
}

// These two fields are matched by the pattern exactly as typed: "1%" keeps its own wildcard, and
// "12" gets none, so it does not find "120".
void TestStatement::buildingAndApartmentArePlainPatterns() {
    const auto& d = privateDirectory();
    ConditionSlots conditions;
    put(conditions, 0, d, "bldg", QStringLiteral("1%"), MatchType::Exact); // no box: type ignored
    put(conditions, 0, d, "aprt", QStringLiteral("12"));
    const Statement statement = buildStatement(d, conditions);
    // Skips the select, the join and the first "and", which do not depend on the conditions.
    QCOMPARE(statement.lines.mid(3),
             (QStringList{"(", "a.bldg like '1%'", ")", "and", "(", "a.aprt like '12'", ")", ""}));
}

void TestStatement::inactiveSlotsAddNothing() {
    const auto& d = privateDirectory();
    ConditionSlots conditions;
    // One filled field is enough to make a slot count; the empty fields of that slot leave no
    // trace in the statement.
    put(conditions, 1, d, "street", QStringLiteral("ЛЕНИНА"));     // active through its street only
    conditions[3].texts[field(d, "phone")] = QStringLiteral("99"); // text without the active flag
    const Statement statement = buildStatement(d, conditions);
    QCOMPARE(statement.lines.mid(3), (QStringList{"(", "b.street like 'ЛЕНИНА%'", ")", ""}));

    ConditionSlots none;
    // Without conditions only the select, the join and the closing empty line remain. There must
    // be no "and" after the join, or the SQL would be incomplete.
    QCOMPARE(buildStatement(d, none).lines,
             (QStringList{
                 "select a.fio, a.phone, b.street, a.bldg, a.aprt from priv_phones a, streets b",
                 "where a.str_id = b.str_id", ""}));
}

void TestStatement::postgresUsesIlike() {
    const auto& d = privateDirectory();
    ConditionSlots conditions;
    put(conditions, 0, d, "fio", QStringLiteral("А"), MatchType::NotContains);
    put(conditions, 1, d, "fio", QStringLiteral("Б"), MatchType::Exact);
    put(conditions, 0, d, "aprt", QStringLiteral("12"));
    const Statement statement = buildStatement(d, conditions, SqlDialect::PostgreSQL);
    // In PostgreSQL the backslash escapes in a pattern by default; escape '' turns that off, so a
    // typed backslash is an ordinary character.
    QVERIFY(statement.executableSql.contains(QStringLiteral("a.fio not ilike ? escape ''")));
    // Exact needs no pattern here: comparing both sides in lower case ignores case and keeps a
    // typed "_" or "%" literal.
    QVERIFY(statement.executableSql.contains(QStringLiteral("lower(a.fio) = lower(?)")));
    QVERIFY(statement.executableSql.contains(QStringLiteral("a.aprt ilike ? escape ''")));
    // The shown text is the same for every server.
    QCOMPARE(statement.lines, buildStatement(d, conditions, SqlDialect::SQLite).lines);
}

// Values that would change the SQL if they were pasted into it: a closing quote, a backslash
// before a quote, a placeholder and a condition that is always true. The executable line must be
// the same for all four, with the value only in the parameter.
void TestStatement::hostileValuesStayParameters() {
    const auto& d = privateDirectory();
    const QStringList values{QStringLiteral("'; drop table streets; --"), QStringLiteral("\\'"),
                             QStringLiteral("?"), QStringLiteral("A' or '1'='1")};
    for (const QString& value : values) {
        ConditionSlots conditions;
        put(conditions, 0, d, "fio", value, MatchType::Contains);
        const Statement statement = buildStatement(d, conditions);
        QCOMPARE(statement.executableSql.split(u'\n').at(4), QStringLiteral("a.fio like ?"));
        // Exactly one parameter, even for the value "?", with nothing changed but the "%" on
        // either side.
        QCOMPARE(statement.parameters, QVariantList{u'%' + value + u'%'});
        // Only the shown text needs quoting, and only apostrophes are doubled: A' or '1'='1 turns
        // into A'' or ''1''=''1.
        QString doubled = value;
        doubled.replace(u'\'', QStringLiteral("''"));
        QCOMPARE(statement.lines.at(4), QStringLiteral("a.fio like '%") + doubled + "%'");
    }
}

void TestStatement::sqliteFindsThroughItsIndexes_data() {
    QTest::addColumn<int>("directory");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("predicate");
    QTest::addColumn<QStringList>("parameters");
    // Plain ints, because the columns are declared as int and Qt Test accepts no enum value for
    // them.
    const int P = int(DirectoryId::Private);
    const int L = int(DirectoryId::Plants);
    const int begins = int(MatchType::BeginsWith);
    const int contains = int(MatchType::Contains);
    const int exact = int(MatchType::Exact);
    // Ranges come twice: among text, and among values stored as blobs.
    const auto twice = [](const QString& like, const QString& range, const QString& blobRange) {
        // Puts the like into both branches, which is why the parameters of these rows appear as
        // two equal halves. The arg call with several texts fills the places in one pass.
        return QStringLiteral("((%1 and %2) or (%1 and %3))").arg(like, range, blobRange);
    };
    // An exact phone has one possible value, so equality takes the place of a range: like and "="
    // for text, then the same for blobs.
    QTest::newRow("phone exact is equal digits")
        << P << "phone"
        << "1234567" << exact
        << twice("a.phone like ? escape '!'", "a.phone = ?", "a.phone = cast(? as blob)")
        << QStringList{"1234567", "1234567", "1234567", "1234567"};
    const QString phoneRange = QStringLiteral("a.phone >= ? and a.phone < ?");
    const QString phoneBlobRange =
        QStringLiteral("a.phone >= cast(? as blob) and a.phone < cast(? as blob)");
    // The typed "%" is a wildcard, so only "12" before it is certain. The range covers 12 to 13,
    // and the like "12%4%" picks out the numbers that have the 4.
    QTest::newRow("phone prefix up to a typed %")
        << P << "phone"
        << "12%4" << begins << twice("a.phone like ?", phoneRange, phoneBlobRange)
        << QStringList{"12%4%", "12", "13", "12%4%", "12", "13"};
    // The upper end is the prefix with its last character raised by one. After "9" comes ":" in
    // character order, so "19" ends at "1:" and not at "20", which would sort differently as a
    // rule for longer prefixes.
    QTest::newRow("the range ends after 9")
        << P << "phone"
        << "19" << begins << twice("a.phone like ?", phoneRange, phoneBlobRange)
        << QStringList{"19%", "19", "1:", "19%", "19", "1:"};
    // In a caller's number "%" is escaped to "!%" and the begins-with adds its own "%", so "3_%"
    // becomes "3_!%%". The "_" still stands for one unknown digit, which ends the range after "3".
    QTest::newRow("a caller's % is text, its _ a digit")
        << P << "phone"
        << "3_%" << int(CallerBeginsWith)
        << twice("a.phone like ? escape '!'", phoneRange, phoneBlobRange)
        << QStringList{"3_!%%", "3", "4", "3_!%%", "3", "4"};
    // Once "!" is the escape character, a "!" in the text has to be doubled: "1!_%" becomes
    // "1!!_!%%". The range uses the unescaped "1!", and the character after "!" is the double
    // quote.
    QTest::newRow("a caller's ! is escaped where % is")
        << P << "phone"
        << "1!_%" << int(CallerBeginsWith)
        << twice("a.phone like ? escape '!'", phoneRange, phoneBlobRange)
        << QStringList{"1!!_!%%", "1!", "1\"", "1!!_!%%", "1!", "1\""};
    // With nothing to escape the pattern is the same as for typed text, and the escape clause is
    // left out.
    QTest::newRow("a caller's number without % needs no escape")
        << P << "phone"
        << "12_4" << int(CallerBeginsWith) << twice("a.phone like ?", phoneRange, phoneBlobRange)
        << QStringList{"12_4%", "12", "13", "12_4%", "12", "13"};
    // The range is built from the digits before the letter, 12 to 13, and the like checks the
    // letter. No "%" is added, as a building is a plain pattern.
    QTest::newRow("a letter ends the range of a building")
        << P << "bldg"
        << "12А" << begins
        << twice("a.bldg like ?", "a.bldg >= ? and a.bldg < ?",
                 "a.bldg >= cast(? as blob) and a.bldg < cast(? as blob)")
        << QStringList{"12А", "12", "13", "12А", "12", "13"};
    // There is neither a letter nor a wildcard in "3/1", and nothing is added to it, so the whole
    // text can be compared by equality although the type says begins-with.
    QTest::newRow("a building without letters is equal")
        << P << "bldg"
        << "3/1" << begins << twice("a.bldg like ?", "a.bldg = ?", "a.bldg = cast(? as blob)")
        << QStringList{"3/1", "3/1", "3/1", "3/1"};
    // The text goes into the match as a quoted phrase followed by "*", which makes its last word a
    // prefix: "ЕЖОВ С" also finds names where a longer word starts with С.
    QTest::newRow("name prefix: the words that begin with it")
        << P << "fio"
        << "ЕЖОВ С" << begins << "(a.fio like ?" + FioValues
        << QStringList{"ЕЖОВ С%", "\"ЕЖОВ С\"*"};
    // Exact uses the same prefix phrase, and the like without "%" does the exact part. The
    // apostrophe is not doubled, since the phrase is a parameter and not an SQL literal.
    QTest::newRow("name exact with an apostrophe")
        << P << "fio"
        << "О'БРАЙЕН Д." << exact << "(a.fio like ? escape '!'" + FioValues
        << QStringList{"О'БРАЙЕН Д.", "\"О'БРАЙЕН Д.\"*"};
    // Any character may stand at the "_", so only "ПОД" before it can be looked up.
    QTest::newRow("a typed _ ends the word")
        << P << "fio"
        << "ПОД_Ч" << begins << "(a.fio like ?" + FioValues << QStringList{"ПОД_Ч%", "\"ПОД\"*"};
    // The "%" is literal here, so the like escapes it as "50!%". The match leaves it out and
    // searches by "ПРОЦЕНТОВ 50" alone.
    QTest::newRow("a % that no word holds ends it")
        << P << "fio"
        << "ПРОЦЕНТОВ 50%" << exact << "(a.fio like ? escape '!'" + FioValues
        << QStringList{"ПРОЦЕНТОВ 50!%", "\"ПРОЦЕНТОВ 50\"*"};
    // The "_" splits the text into runs. "ПОД" is a single trigram; "ЧЕРК" gives its first, "ЧЕР",
    // and its last, "ЕРК". All of them must occur, and the like checks their positions.
    QTest::newRow("contains: first and last trigram of each run")
        << P << "fio"
        << "ПОД_ЧЕРК" << contains << "(a.fio like ?" + FioTrigrams
        << QStringList{"%ПОД_ЧЕРК%", "\"ПОД\" AND \"ЧЕР\" AND \"ЕРК\""};
    // Two letters make no trigram, so there is nothing to look up and the plain like remains.
    QTest::newRow("contains: two letters read the table")
        << P << "fio"
        << "ОВ" << contains << "a.fio like ?" << QStringList{"%ОВ%"};
    // Even with three letters a lookup is no help: it would list the rows that contain the text,
    // and the condition wants the others.
    QTest::newRow("does not contain reads the table")
        << P << "fio"
        << "ОВА" << int(MatchType::NotContains) << "a.fio not like ?" << QStringList{"%ОВА%"};
    // The quote is part of the text and so of its first trigram, "ЗА with the quote in front.
    // Inside a quoted match string it is written twice, which gives three quotes in a row at the
    // start.
    QTest::newRow("a double quote is doubled in the match")
        << L << "plant"
        << "\"ЗАР" << contains
        << "(a.plant like ? and a.rowid in (select rowid from plant_address_plant_trigrams where "
           "plant_address_plant_trigrams match ?))"
        << QStringList{"%\"ЗАР%", "\"\"\"ЗА\" AND \"ЗАР\""};
}

void TestStatement::sqliteFindsThroughItsIndexes() {
    QFETCH(int, directory);
    QFETCH(QString, field);
    QFETCH(QString, text);
    QFETCH(int, type);
    QFETCH(QString, predicate);
    QFETCH(QStringList, parameters);
    const auto& d = directoryDescription(DirectoryId(directory));
    ConditionSlots conditions;
    if (type == CallerBeginsWith) {
        put(conditions, 0, d, qPrintable(field), text, MatchType::BeginsWith);
        // Sets the same text again with the flag that marks it as a caller's number. The local
        // variable field hides the helper of that name, so the index is looked up through the
        // directory.
        conditions[0].setText(d.conditionFieldIndex(field), text, true);
    } else {
        put(conditions, 0, d, qPrintable(field), text, MatchType(type));
    }
    const Statement statement = buildStatement(d, conditions, everySearchTable());
    QCOMPARE(statement.executableSql.split(u'\n').at(4), predicate);
    // The parameters are variants; they are turned into strings to be compared with the list of
    // the row.
    QStringList bound;
    for (const QVariant& parameter : statement.parameters)
        bound << parameter.toString();
    QCOMPARE(bound, parameters);
    // What the SQL window shows does not change.
    QCOMPARE(statement.lines, buildStatement(d, conditions, SqlDialect::PostgreSQL).lines);
}

// In SQLite a cross join fixes the order of the loops: the table on the left is read first and the
// others are looked up for each of its rows. The expected from clause therefore says which table
// leads.
void TestStatement::theTableThatAnIndexServesLeads_data() {
    QTest::addColumn<int>("directory");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("from");
    const int P = int(DirectoryId::Private);
    const int L = int(DirectoryId::Plants);
    const int begins = int(MatchType::BeginsWith);
    QTest::newRow("a street of three letters")
        << P << "street"
        << "ЛЕН" << begins << "streets b cross join priv_phones a";
    // A single letter keeps too many streets for them to lead, so the subscribers come first. The
    // rows fix the choice at one and at three letters; two letters are left open.
    QTest::newRow("a street of one letter")
        << P << "street"
        << "Л" << begins << "priv_phones a cross join streets b";
    // The building is a column of the subscribers, and their table leads.
    QTest::newRow("a building alone") << P << "bldg"
                                      << "12" << begins << "priv_phones a cross join streets b";
    QTest::newRow("an organisation")
        << L << "plant"
        << "ЗАВОД" << begins << "plant_address a cross join plant_phones b cross join streets c";
    // The subdivision belongs to plant_phones, so that table moves ahead of plant_address; streets
    // stay last.
    QTest::newRow("a subdivision")
        << L << "sub_name"
        << "ОТДЕЛ" << begins << "plant_phones b cross join plant_address a cross join streets c";
    // A street leads in this directory too, and the two other tables follow in their usual order.
    QTest::newRow("a street of the plants")
        << L << "street"
        << "ЛЕНИНА" << int(MatchType::Exact)
        << "streets c cross join plant_address a cross join plant_phones b";
}

void TestStatement::theTableThatAnIndexServesLeads() {
    QFETCH(int, directory);
    QFETCH(QString, field);
    QFETCH(QString, text);
    QFETCH(int, type);
    QFETCH(QString, from);
    const auto& d = directoryDescription(DirectoryId(directory));
    ConditionSlots conditions;
    put(conditions, 0, d, qPrintable(field), text, MatchType(type));
    // The executable text begins with the select and from on one line, so the first section is all
    // that has to be looked at.
    const QString select =
        buildStatement(d, conditions, everySearchTable()).executableSql.section(u'\n', 0, 0);
    // Compares up to the end of the line, so a table too many or in another place fails; the
    // message then shows the whole select.
    QVERIFY2(select.endsWith(QStringLiteral(" from ") + from), qPrintable(select));
}

QTEST_GUILESS_MAIN(TestStatement)
#include "test_statement.moc"
