#include "Statement.h"

namespace {

// The exact match is executed as a like whose wildcards are escaped with this character,
// so that "=" ignores case the same way on every server (the design's Access driver
// compared text without regard to case). The display text keeps "=".
constexpr QChar ExactEscape = u'!';

QString sqlLiteral(const QString& value) {
    QString quoted = value;
    quoted.replace(u'\'', QStringLiteral("''"));
    return u'\'' + quoted + u'\'';
}

QString escapedForExactLike(const QString& value) {
    QString escaped;
    escaped.reserve(value.size() + 4);
    for (QChar c : value) {
        if (c == u'%' || c == u'_' || c == ExactEscape)
            escaped += ExactEscape;
        escaped += c;
    }
    return escaped;
}

struct Predicate {
    QString displayLine;
    QString executableLine;
    QString parameter;
};

Predicate makePredicate(const ConditionField& field, const QString& value, int matchType,
                        SqlDialect dialect) {
    const bool postgres = dialect == SqlDialect::PostgreSQL;
    const QString like = postgres ? QStringLiteral("ilike") : QStringLiteral("like");
    const QString notLike = postgres ? QStringLiteral("not ilike") : QStringLiteral("not like");

    QString displayOperator = QStringLiteral("like");
    QString executableOperator = like;
    QString pattern = value;
    QString parameter;
    if (field.hasMatchType) {
        switch (static_cast<MatchType>(matchType)) {
        case MatchType::NotBeginsWith:
            displayOperator = QStringLiteral("not like");
            executableOperator = notLike;
            [[fallthrough]];
        case MatchType::BeginsWith:
            pattern = value + u'%';
            break;
        case MatchType::NotContains:
            displayOperator = QStringLiteral("not like");
            executableOperator = notLike;
            [[fallthrough]];
        case MatchType::Contains:
            pattern = u'%' + value + u'%';
            break;
        case MatchType::Exact:
            displayOperator = QStringLiteral("=");
            executableOperator = like + QStringLiteral(" ? escape '") + ExactEscape + u'\'';
            parameter = escapedForExactLike(value);
            break;
        default: // a code out of range from an edited settings file: the first item
            pattern = value + u'%';
            break;
        }
    }
    Predicate predicate;
    predicate.displayLine = field.sqlColumn + u' ' + displayOperator + u' ' + sqlLiteral(pattern);
    if (parameter.isNull()) {
        predicate.executableLine =
            field.sqlColumn + u' ' + executableOperator + QStringLiteral(" ?");
        // PostgreSQL treats a backslash in a pattern as an escape unless told otherwise;
        // the other servers, like the design's, take it as a plain character.
        if (postgres)
            predicate.executableLine += QStringLiteral(" escape ''");
        predicate.parameter = pattern;
    } else {
        predicate.executableLine = field.sqlColumn + u' ' + executableOperator;
        predicate.parameter = parameter;
    }
    return predicate;
}

} // namespace

Statement buildStatement(const DirectoryDescription& directory,
                         const ConditionSlots& conditionSlots, SqlDialect dialect) {
    QStringList columns;
    for (const ResultColumn& column : directory.resultColumns)
        columns << column.sqlColumn;

    QStringList display;
    QStringList executable;
    QVariantList parameters;
    auto addLine = [&](const QString& line) {
        display << line;
        executable << line;
    };

    const QString selectPart = QStringLiteral("select ") + columns.join(QStringLiteral(", ")) +
                               QStringLiteral(" from ");
    display << selectPart + directory.fromClause;
    executable << selectPart + (dialect == SqlDialect::SQLite ? directory.sqliteFromClause
                                                              : directory.fromClause);
    addLine(QStringLiteral("where ") + directory.joinCondition);
    addLine(QStringLiteral("and"));

    for (int f = 0; f < directory.conditionFields.size() && f < SearchCondition::FieldCount; ++f) {
        const ConditionField& field = directory.conditionFields[f];
        bool first = true;
        for (const SearchCondition& slot : conditionSlots) {
            if (!slot.active || slot.texts[f].isEmpty())
                continue;
            addLine(first ? QStringLiteral("(") : QStringLiteral("or"));
            first = false;
            const Predicate predicate =
                makePredicate(field, slot.texts[f], slot.matchTypes[f], dialect);
            display << predicate.displayLine;
            executable << predicate.executableLine;
            parameters << predicate.parameter;
        }
        if (!first) {
            addLine(QStringLiteral(")"));
            addLine(QStringLiteral("and"));
        }
    }
    // The last line is always a lone "and"; it becomes an empty line.
    display.last().clear();
    executable.last().clear();

    Statement statement;
    statement.lines = display;
    statement.executableSql = executable.join(u'\n');
    statement.parameters = parameters;
    return statement;
}
