// The texts of the condition slots come from the operator and from a caller's modem. Whatever
// they hold, in any slot and with any match type: the statement executes with bound values and
// returns rows or none, never an error; what is executed does not depend on the texts, only on
// which slots and fields have one and on the kinds of their characters (wildcards, characters
// with and without case, how many in a run); through the search indexes it finds the same rows
// as without them; and the statement the SQL window shows, run as it stands, finds the same
// rows (where it compares the same way: "=" is shown, a case-blind like is run).
#include "CaseFoldingLike.h"
#include "DatabaseConnection.h"
#include "DirectoryFixture.h"
#include "FuzzCheck.h"
#include "Statement.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <QCoreApplication>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

namespace {

const QString ConnectionName = QStringLiteral("fuzz");

// Fragments of the fixture's values, so that conditions also find rows.
const QStringList& fixtureFragments() {
    static const QStringList fragments{
        QStringLiteral("ЛЕНИНА"), QStringLiteral("О'"),     QStringLiteral("ё"),
        QStringLiteral("Ё"),      QStringLiteral("12"),     QStringLiteral("%"),
        QStringLiteral("_"),      QStringLiteral("!"),      QStringLiteral("100%"),
        QStringLiteral("ПОД_"),   QStringLiteral("\"ЗАРЯ"), QStringLiteral("smith"),
        QStringLiteral("3/1"),    QStringLiteral("А"),      QStringLiteral("''"),
    };
    return fragments;
}

QString consumeText(FuzzedDataProvider& input) {
    switch (input.ConsumeIntegralInRange(0, 3)) {
    case 0:
        return {};
    case 1: {
        // Raw UTF-16 code units: lone surrogates and NUL included.
        const std::string bytes = input.ConsumeRandomLengthString(24);
        return QString(reinterpret_cast<const QChar*>(bytes.data()),
                       static_cast<qsizetype>(bytes.size() / 2));
    }
    case 2: {
        const QStringList& fragments = fixtureFragments();
        QString text = fragments[input.ConsumeIntegralInRange<int>(0, fragments.size() - 1)];
        return text + QString::fromUtf8(input.ConsumeRandomLengthString(4));
    }
    default:
        return QString::fromUtf8(input.ConsumeRandomLengthString(32));
    }
}

struct Rows {
    bool ok = false;
    QString error;
    QStringList rows;
};

Rows run(const QString& sql, const QVariantList& parameters, int columnCount) {
    QSqlQuery query(QSqlDatabase::database(ConnectionName));
    query.setForwardOnly(true);
    Rows result;
    if (!query.prepare(sql)) {
        result.error = query.lastError().text();
        return result;
    }
    for (const QVariant& parameter : parameters)
        query.addBindValue(parameter);
    if (!query.exec()) {
        result.error = query.lastError().text();
        return result;
    }
    FUZZ_CHECK(query.record().count() == columnCount);
    while (query.next()) {
        QStringList values;
        for (int column = 0; column < columnCount; ++column)
            values << query.value(column).toString();
        result.rows << values.join(u'\x1f');
    }
    result.ok = query.lastError().type() == QSqlError::NoError;
    if (!result.ok)
        result.error = query.lastError().text();
    result.rows.sort();
    return result;
}

void failWith(const char* what, const Statement& statement, const QString& error) {
    std::fprintf(stderr, "%s\n%s\n%s\n", what, qPrintable(statement.displayText()),
                 qPrintable(error));
    std::abort();
}

// The kind of a character, as the statement builder tells them apart: a wildcard stays, a
// letter with another case becomes x, a character without one that a word may hold (digits,
// blank, dot, hyphen, quotes) 1, any other character #.
// The highest code point stays (no range of text ends after it), and so does NUL (it ends
// a search table's query).
char32_t kindOf(char32_t c) {
    if (c == U'%' || c == U'_' || c == 0x10FFFF || c == 0)
        return c;
    if (!hasNoOtherCase(c))
        return U'x';
    const bool inWord = (c >= U'0' && c <= U'9') || c == U' ' || c == U'.' || c == U'-' ||
                        c == U'\'' || c == U'"' || c == 0x00DF || c == 0x00FF;
    return inWord ? U'1' : U'#';
}

// Same slots and fields in use, every character of every text replaced by its kind.
ConditionSlots shapeOf(const ConditionSlots& conditionSlots) {
    ConditionSlots shape = conditionSlots;
    for (SearchCondition& slot : shape) {
        for (QString& text : slot.texts) {
            std::u32string kinds;
            for (const char32_t c : text.toUcs4())
                kinds += kindOf(c);
            if (!text.isEmpty())
                text = QString::fromUcs4(kinds.data(), qsizetype(kinds.size()));
        }
    }
    return shape;
}

bool comparesAsShown(const DirectoryDescription& directory, const ConditionSlots& conditionSlots) {
    for (const SearchCondition& slot : conditionSlots) {
        if (!slot.active)
            continue;
        for (int f = 0; f < directory.conditionFields.size(); ++f) {
            const QString& text = slot.texts[f];
            if (text.isEmpty())
                continue;
            if (directory.conditionFields[f].hasMatchType &&
                slot.matchTypes[f] == static_cast<int>(MatchType::Exact))
                return false;
            // SQL text ends at a NUL and holds no lone surrogate; a bound value may.
            for (QChar c : text)
                if (c.isNull() || c.isSurrogate())
                    return false;
        }
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    static QCoreApplication application(*argc, *argv);
    static QTemporaryDir folder;
    FUZZ_CHECK(folder.isValid());
    qputenv("QUORVEX_SOURCE_DIR", QUORVEX_SOURCE_DIR);
    const QString path = folder.filePath(QStringLiteral("qvrx7.db"));
    const QString fixtureError = DirectoryFixture::createSqliteFile(path);
    if (!fixtureError.isEmpty()) {
        std::fprintf(stderr, "fixture: %s\n", qPrintable(fixtureError));
        std::abort();
    }
    ConnectionSetting setting;
    setting.databaseName = path;
    QString error;
    if (!openConnection(setting, ConnectionName, &error)) {
        std::fprintf(stderr, "open: %s\n", qPrintable(error));
        std::abort();
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    const DirectoryDescription& directory =
        directoryDescription(input.ConsumeBool() ? DirectoryId::Plants : DirectoryId::Private);
    ConditionSlots conditionSlots;
    for (SearchCondition& slot : conditionSlots) {
        for (int f = 0; f < SearchCondition::FieldCount; ++f) {
            // Codes out of range come from a hand-edited settings file.
            slot.matchTypes[f] = input.ConsumeIntegralInRange(-1, 6);
            slot.setText(f, consumeText(input));
        }
    }

    // The fixture has every search index; the statement uses them where they can answer.
    ConnectionSetting setting;
    const StatementTarget indexed = statementTargetOf(setting, ConnectionName, directory);
    FUZZ_CHECK(!indexed.searchTables.isEmpty());
    const Statement statement = buildStatement(directory, conditionSlots);
    const Statement throughIndexes = buildStatement(directory, conditionSlots, indexed);
    FUZZ_CHECK(throughIndexes.lines == statement.lines);
    FUZZ_CHECK(throughIndexes.executableSql == buildStatement(directory, shapeOf(conditionSlots), indexed).executableSql);
    FUZZ_CHECK(statement.lines.size() >= 3 && statement.lines.last().isEmpty());
    FUZZ_CHECK(statement.executableSql.count(u'?') == statement.parameters.size());
    for (SqlDialect dialect : {SqlDialect::SQLite, SqlDialect::PostgreSQL, SqlDialect::Odbc}) {
        const Statement built = buildStatement(directory, conditionSlots, dialect);
        const Statement shape = buildStatement(directory, shapeOf(conditionSlots), dialect);
        FUZZ_CHECK(built.executableSql == shape.executableSql);
        FUZZ_CHECK(built.lines.size() == shape.lines.size());
        FUZZ_CHECK(built.parameters.size() == shape.parameters.size());
    }

    const int columnCount = static_cast<int>(directory.resultColumns.size());
    const Rows bound = run(statement.executableSql, statement.parameters, columnCount);
    if (!bound.ok)
        failWith("the bound statement failed", statement, bound.error);
    // Another way to the same rows: it must run, and find what the bound statement finds.
    const auto sameRows = [&](const char* way, const QString& sql, const QVariantList& values) {
        const Rows rows = run(sql, values, columnCount);
        if (!rows.ok)
            failWith(way, statement, QStringLiteral("failed: ") + rows.error);
        if (rows.rows != bound.rows)
            failWith(way, statement,
                     QStringLiteral("finds other rows:\n") + rows.rows.join(u'\n') +
                         QStringLiteral("\n--- bound:\n") + bound.rows.join(u'\n'));
    };
    sameRows("through the indexes", throughIndexes.executableSql, throughIndexes.parameters);
    if (comparesAsShown(directory, conditionSlots))
        sameRows("the shown statement", statement.displayText(), {});
    return 0;
}
