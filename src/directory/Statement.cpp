#include "Statement.h"

#include "CaseFoldingLike.h"

#include <optional>

namespace {

// The exact match is executed as a like whose wildcards are escaped with this character,
// so that "=" ignores case the same way on every server (the design's Access driver
// compared text without regard to case). The display text keeps "=".
constexpr QChar ExactEscape = u'!';

// A trigram table finds text of three characters or more.
constexpr int TrigramLength = 3;

QString sqlLiteral(const QString& value) {
    QString quoted = value;
    quoted.replace(u'\'', QStringLiteral("''"));
    return u'\'' + quoted + u'\'';
}

bool isLikeWildcard(QChar c) {
    return c == u'%' || c == u'_';
}

QString fromCodePoints(const QList<uint>& codePoints, qsizetype from, qsizetype count) {
    return QString::fromUcs4(reinterpret_cast<const char32_t*>(codePoints.constData()) + from,
                             count);
}

// One condition of one slot, as the statement tests it.
struct Condition {
    const ConditionField* field = nullptr;
    QString value;   // the slot's text
    QString pattern; // the like pattern as shown (the value with its wildcards added)
    // For each character of the pattern, whether it is a wildcard there: the added ones, and
    // the value's own "%" and "_" as the operator typed them. The exact value has none; a
    // caller's number keeps only "_" (a digit the exchange did not tell).
    QList<bool> wildcards;
    bool exact = false; // "=": the value's "%" and "_" are plain characters
    bool negated = false;
    bool contains = false;

    Condition(const ConditionField& f, const QString& text, int matchType, bool percentIsText)
        : field(&f)
        , value(text) {
        bool before = false;
        bool after = false;
        if (f.hasMatchType) { // building, apartment: the text is the pattern
            switch (static_cast<MatchType>(matchType)) {
            case MatchType::NotBeginsWith:
                negated = true;
                after = true;
                break;
            case MatchType::NotContains:
                negated = true;
                [[fallthrough]];
            case MatchType::Contains:
                contains = true;
                before = after = true;
                break;
            case MatchType::Exact:
                exact = true;
                break;
            case MatchType::BeginsWith:
            default: // a code out of range from an edited settings file: the first item
                after = true;
                break;
            }
        }
        if (before) {
            pattern += u'%';
            wildcards << true;
        }
        pattern += text;
        for (QChar c : text)
            wildcards << (!exact && (c == u'_' || (c == u'%' && !percentIsText)));
        if (after) {
            pattern += u'%';
            wildcards << true;
        }
    }

    // Whether the like needs an escape character: a "%" or "_" of the pattern that is text.
    bool needsEscape() const {
        for (qsizetype i = 0; i < pattern.size(); ++i)
            if (!wildcards[i] && isLikeWildcard(pattern[i]))
                return true;
        return false;
    }

    // The pattern as the like is given it: with the escape character before each "%" or
    // "_" that is text (and before the escape character itself) when there is one.
    QString likePattern() const {
        if (!exact && !needsEscape())
            return pattern;
        QString escaped;
        escaped.reserve(pattern.size() + 4);
        for (qsizetype i = 0; i < pattern.size(); ++i) {
            if (!wildcards[i] && (isLikeWildcard(pattern[i]) || pattern[i] == ExactEscape))
                escaped += ExactEscape;
            escaped += pattern[i];
        }
        return escaped;
    }

    // The like's operator with its escape clause; the exact match always has one, so that
    // it reads the same for every value. `noEscape` is what the server needs to hear for
    // none (PostgreSQL's default escape is the backslash).
    QString likeOperator(const QString& like, const QString& placeholder,
                         const QString& noEscape) const {
        const QString op =
            (negated ? QStringLiteral(" not ") : QStringLiteral(" ")) + like + u' ' + placeholder;
        if (exact || needsEscape())
            return op + QStringLiteral(" escape '") + ExactEscape + u'\'';
        return op + noEscape;
    }

    qsizetype firstWildcard() const {
        const qsizetype at = wildcards.indexOf(true);
        return at < 0 ? pattern.size() : at;
    }

    QString alias() const { return field->sqlColumn.section(u'.', 0, 0); }
    QString displayOperator() const {
        return exact     ? QStringLiteral("=")
               : negated ? QStringLiteral("not like")
                         : QStringLiteral("like");
    }

    // The literal runs between the wildcards; the exact value is one run. A NUL ends a run
    // too: the search tables read their query as text that ends there.
    QStringList literalRuns() const {
        QStringList runs;
        QString run;
        for (qsizetype i = 0; i < pattern.size(); ++i) {
            if (wildcards[i] || pattern[i].isNull()) {
                runs << run;
                run.clear();
            } else {
                run += pattern[i];
            }
        }
        runs << run;
        return runs;
    }

    // The leading text that every match begins with byte for byte: the characters before
    // the first wildcard, up to the first one that has another case. Null when the match
    // may begin anywhere.
    QString caselessLead() const { return leadWhile(hasNoOtherCase); }

    // The values table's query that every match satisfies: its word begins with the text
    // before the first wildcard, up to the first character that would end the word there.
    // Empty when there is no such text (contains, not-like forms).
    QString valuesQuery() const {
        QString lead = leadWhile(staysInAWord);
        if (lead.isEmpty())
            return {};
        lead.replace(u'"', QStringLiteral("\"\""));
        return u'"' + lead + QStringLiteral("\"*");
    }

    // The text before the first wildcard, up to the first character that `keeps` refuses;
    // null for the forms whose match may begin anywhere (contains, not-like).
    QString leadWhile(bool (*keeps)(char32_t)) const {
        if (negated || contains)
            return {};
        const QList<uint> codePoints = QStringView(pattern).left(firstWildcard()).toUcs4();
        qsizetype length = 0;
        while (length < codePoints.size() && keeps(codePoints[length]))
            ++length;
        return fromCodePoints(codePoints, 0, length);
    }

    // The characters that the values table keeps inside a word (docs/schema.sql: letters
    // and digits, and the blank, dot, hyphen, apostrophe and double quote of its tokenchars).
    static bool staysInAWord(char32_t c) {
        if (c < 0x80)
            return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                   c == ' ' || c == '.' || c == '-' || c == '\'' || c == '"';
        if (c >= 0x00C0 && c <= 0x00FF)
            return c != 0x00D7 && c != 0x00F7;
        return c >= 0x0400 && c <= 0x045F;
    }

    // Counted in characters: a lone surrogate of the text is one replacement character in
    // the lead, as in the text the database is given.
    bool wholeTextCaseless() const {
        const qsizetype whole = pattern.toUcs4().size();
        return whole > 0 && caselessLead().toUcs4().size() == whole;
    }

    // The trigram table's query that every match satisfies: for each literal run of three
    // characters or more, its first and its last three characters. A few terms spread over
    // the text narrow it as well as all of them, and each term costs a walk of its rows.
    QString trigramQuery() const {
        if (negated)
            return {};
        QStringList terms;
        for (const QString& run : literalRuns()) {
            const QList<uint> codePoints = run.toUcs4();
            const qsizetype length = codePoints.size();
            if (length < TrigramLength)
                continue;
            for (qsizetype from : {qsizetype(0), length - TrigramLength}) {
                QString term = fromCodePoints(codePoints, from, TrigramLength);
                term.replace(u'"', QStringLiteral("\"\""));
                term = u'"' + term + u'"';
                if (!terms.contains(term))
                    terms << term;
            }
        }
        return terms.join(QStringLiteral(" AND "));
    }
};

// A lead of [lead, lead with its last character one higher): every text that begins with
// lead, in the byte order of UTF-8, which is the order of the code points.
std::optional<QString> upperBoundOf(const QString& lead) {
    QList<uint> codePoints = lead.toUcs4();
    while (!codePoints.isEmpty()) {
        uint& last = codePoints.last();
        if (last < 0x10FFFF) {
            last = last + 1 == 0xD800 ? 0xE000 : last + 1;
            return QString::fromUcs4(reinterpret_cast<const char32_t*>(codePoints.constData()),
                                     codePoints.size());
        }
        codePoints.removeLast();
    }
    return std::nullopt;
}

struct Predicate {
    QString executableLine;
    QVariantList parameters;
};

class StatementBuilder {
public:
    StatementBuilder(const DirectoryDescription& directory, const StatementTarget& target)
        : m_directory(directory)
        , m_target(target) {}

    bool offers(const QString& table) const {
        return !table.isEmpty() && m_target.searchTables.contains(table);
    }

    // The search table that finds the condition's candidate rows and its query, or nothing.
    // Whole values answer begins-with and exact at the cost of the rows they hold; trigrams
    // answer the rest.
    std::optional<std::pair<QString, QString>> searchTableQuery(const Condition& condition) const {
        const ConditionField& field = *condition.field;
        if (offers(field.valuesTable)) {
            if (const QString query = condition.valuesQuery(); !query.isEmpty())
                return std::make_pair(field.valuesTable, query);
        }
        if (offers(field.trigramTable)) {
            if (const QString query = condition.trigramQuery(); !query.isEmpty())
                return std::make_pair(field.trigramTable, query);
        }
        return std::nullopt;
    }

    // Whether the rows that meet the condition can be found without reading its whole table.
    bool findable(const Condition& condition, bool smallTable) const {
        if (condition.negated)
            return false;
        // A text of one or two letters keeps many of even a few rows (a street that begins
        // with "П"), and each of them brings its many subscribers through an index, which
        // costs more than reading the subscribers through once.
        if (smallTable)
            return condition.exact || !condition.trigramQuery().isEmpty();
        if (condition.field->rangeIndex == RangeIndex::OwnIndex &&
            !m_target.columnsNotText.contains(condition.field->sqlColumn) &&
            !condition.caselessLead().isEmpty())
            return true;
        return searchTableQuery(condition).has_value();
    }

    // The join order of the first table that a whole field group can lead from, else the
    // order that reads the rows' table through.
    const JoinOrder* chooseJoinOrder(const QList<QList<Condition>>& groups) const {
        const QList<JoinOrder>& orders = m_directory.sqliteJoinOrders;
        if (orders.isEmpty())
            return nullptr;
        for (const JoinOrder& order : orders) {
            for (const QList<Condition>& group : groups) {
                if (group.first().alias() != order.leadingAlias)
                    continue;
                if (std::all_of(group.begin(), group.end(), [&](const Condition& condition) {
                        return findable(condition, order.smallTable);
                    }))
                    return &order;
            }
        }
        return &orders.first();
    }

    Predicate sqlitePredicate(const Condition& condition, const QString& leadingAlias) const {
        const QString& column = condition.field->sqlColumn;
        const QString like =
            column + condition.likeOperator(QStringLiteral("like"), QStringLiteral("?"), {});
        // A search table only helps the table that leads: elsewhere each row is at hand.
        std::optional<std::pair<QString, QString>> search;
        if (condition.alias() == leadingAlias)
            search = searchTableQuery(condition);
        // The like with what narrows it: a range of the column when there is one (`range`
        // names the column as `%1`, its bounds as the next parameters), the search table.
        const auto narrowed = [&](const QString& range, const QVariantList& bounds) {
            Predicate part;
            QStringList tests{like};
            part.parameters << condition.likePattern();
            if (!range.isEmpty()) {
                tests << range.arg(column);
                part.parameters << bounds;
            }
            if (search) {
                const QString& table = search->first;
                tests << condition.alias() + QStringLiteral(".rowid in (select rowid from ") +
                             table + QStringLiteral(" where ") + table +
                             QStringLiteral(" match ?)");
                part.parameters << search->second;
            }
            part.executableLine = tests.size() == 1
                                      ? tests.first()
                                      : u'(' + tests.join(QStringLiteral(" and ")) + u')';
            return part;
        };
        // A range is right whether an index serves it or not; it costs one comparison.
        if (condition.field->rangeIndex == RangeIndex::None ||
            m_target.columnsNotText.contains(column))
            return narrowed({}, {});
        const QString lead = condition.caselessLead();
        QString textRange, blobRange;
        QVariantList bounds;
        if (condition.wholeTextCaseless()) {
            textRange = QStringLiteral("%1 = ?");
            blobRange = QStringLiteral("%1 = cast(? as blob)");
            bounds << lead;
        } else if (const auto upper = lead.isEmpty() ? std::nullopt : upperBoundOf(lead)) {
            textRange = QStringLiteral("%1 >= ? and %1 < ?");
            blobRange = QStringLiteral("%1 >= cast(? as blob) and %1 < cast(? as blob)");
            bounds << lead << *upper;
        } else {
            return narrowed({}, {});
        }
        // A value that another program stored as a blob sorts after all text: the same
        // range is taken among the blobs (their bytes compare as UTF-8 text does). Two
        // alternatives side by side, so that one index serves both, also beside the
        // alternatives of other slots.
        Predicate text = narrowed(textRange, bounds);
        const Predicate blob = narrowed(blobRange, bounds);
        text.executableLine =
            u'(' + text.executableLine + QStringLiteral(" or ") + blob.executableLine + u')';
        text.parameters << blob.parameters;
        return text;
    }

    static Predicate postgresPredicate(const Condition& condition) {
        const QString& column = condition.field->sqlColumn;
        // ILIKE compares the lower case of both sides; written on lower() the same test can
        // use an index on lower(column). The backslash is a plain character, as elsewhere.
        if (condition.exact)
            return {QStringLiteral("lower(") + column + QStringLiteral(") = lower(?)"),
                    {condition.value}};
        const QString noEscape = QStringLiteral(" escape ''");
        if (condition.field->hasMatchType && !condition.negated && !condition.contains)
            return {QStringLiteral("lower(") + column + u')' +
                        condition.likeOperator(QStringLiteral("like"), QStringLiteral("lower(?)"),
                                               noEscape),
                    {condition.likePattern()}};
        return {column +
                    condition.likeOperator(QStringLiteral("ilike"), QStringLiteral("?"), noEscape),
                {condition.likePattern()}};
    }

    static Predicate plainPredicate(const Condition& condition) {
        return {condition.field->sqlColumn +
                    condition.likeOperator(QStringLiteral("like"), QStringLiteral("?"), {}),
                {condition.likePattern()}};
    }

    Predicate predicate(const Condition& condition, const QString& leadingAlias) const {
        switch (m_target.dialect) {
        case SqlDialect::SQLite:
            return sqlitePredicate(condition, leadingAlias);
        case SqlDialect::PostgreSQL:
            return postgresPredicate(condition);
        case SqlDialect::Odbc:
            break;
        }
        return plainPredicate(condition);
    }

    Statement build(const ConditionSlots& conditionSlots) const {
        // The conditions of each field, slots in order: alternatives joined by or.
        QList<QList<Condition>> groups;
        const auto& fields = m_directory.conditionFields;
        for (int f = 0; f < fields.size() && f < SearchCondition::FieldCount; ++f) {
            QList<Condition> group;
            for (const SearchCondition& slot : conditionSlots) {
                if (slot.active && !slot.texts[f].isEmpty())
                    group << Condition(fields[f], slot.texts[f], slot.matchTypes[f],
                                       slot.percentIsText[f]);
            }
            if (!group.isEmpty())
                groups << group;
        }

        QStringList columns;
        for (const ResultColumn& column : m_directory.resultColumns)
            columns << column.sqlColumn;
        const QString selectPart = QStringLiteral("select ") + columns.join(QStringLiteral(", ")) +
                                   QStringLiteral(" from ");

        QString fromClause = m_directory.fromClause;
        QString leadingAlias;
        if (m_target.dialect == SqlDialect::SQLite) {
            if (const JoinOrder* order = chooseJoinOrder(groups)) {
                fromClause = order->fromClause;
                leadingAlias = order->leadingAlias;
            }
        }

        QStringList display;
        QStringList executable;
        QVariantList parameters;
        auto addLine = [&](const QString& line) {
            display << line;
            executable << line;
        };
        display << selectPart + m_directory.fromClause;
        executable << selectPart + fromClause;
        addLine(QStringLiteral("where ") + m_directory.joinCondition);
        addLine(QStringLiteral("and"));
        for (const QList<Condition>& group : groups) {
            bool first = true;
            for (const Condition& condition : group) {
                addLine(first ? QStringLiteral("(") : QStringLiteral("or"));
                first = false;
                display << condition.field->sqlColumn + u' ' + condition.displayOperator() + u' ' +
                               sqlLiteral(condition.pattern);
                const Predicate built = predicate(condition, leadingAlias);
                executable << built.executableLine;
                parameters << built.parameters;
            }
            addLine(QStringLiteral(")"));
            addLine(QStringLiteral("and"));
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

private:
    const DirectoryDescription& m_directory;
    const StatementTarget& m_target;
};

} // namespace

Statement buildStatement(const DirectoryDescription& directory,
                         const ConditionSlots& conditionSlots, const StatementTarget& target) {
    return StatementBuilder(directory, target).build(conditionSlots);
}

Statement buildStatement(const DirectoryDescription& directory,
                         const ConditionSlots& conditionSlots, SqlDialect dialect) {
    StatementTarget target;
    target.dialect = dialect;
    return buildStatement(directory, conditionSlots, target);
}
