#pragma once

#include "SearchCondition.h"

#include <QSet>
#include <QStringList>
#include <QVariantList>

// How the server spells a case-insensitive like. SQLite gets a like of our own that folds
// Cyrillic case; PostgreSQL gets ILIKE; through ODBC the driver decides.
enum class SqlDialect { SQLite, PostgreSQL, Odbc };

// The server a statement is executed on: its dialect and the search indexes found on it
// that the statement may name. Ordered indexes need no naming (a range condition that no
// index serves is still right), so only the SQLite FTS5 tables (the values and trigram
// tables of the names) are listed.
struct StatementTarget {
    SqlDialect dialect = SqlDialect::SQLite;
    QSet<QString> searchTables;
    // Columns ("a.phone") whose values do not compare as text on this database (SQLite: a
    // column declared without a text type, as a directory built elsewhere may have it): a
    // range of text would miss their rows, so none is added for them.
    QSet<QString> columnsNotText;
    // Search tables that are there but out of step with the rows they index (rowids
    // renumbered by a dump and restore, a trigger dropped, an emptied table): left out of
    // searchTables, so that the searches read the rows themselves.
    QStringList staleSearchTables;
};

struct Statement {
    // The statement's lines as the SQL window shows them: literals with doubled quotes,
    // the last line empty.
    QStringList lines;
    // The same statement for execution: every literal replaced by a placeholder '?', so that
    // no typed or received text can change what it does. It finds the same rows, through
    // the indexes that the target offers:
    // - SQLite: the like of our own, beside a range of an ordered index where the leading
    //   text has no case (phones, buildings), or beside the match of a names table (whole
    //   values for begins-with and exact, trigrams for contains); the table that such a
    //   condition can find leads the join.
    // - PostgreSQL: ILIKE (the backslash a plain character as elsewhere), with begins-with
    //   and exact written on lower() so that an index on lower(column) serves them.
    // - ODBC: the design's statement, the exact match as a like (below).
    // The exact match, shown as "=", runs as a like of the value with its "%", "_" and "!"
    // escaped by "!" (on PostgreSQL as equal lower case): it compares without regard to
    // case on every server, as the design's Access did.
    QString executableSql;
    QVariantList parameters; // in placeholder order

    QString displayText() const { return lines.join('\n'); }
};

Statement buildStatement(const DirectoryDescription& directory,
                         const ConditionSlots& conditionSlots, const StatementTarget& target);
// The same for a server without search tables.
Statement buildStatement(const DirectoryDescription& directory,
                         const ConditionSlots& conditionSlots,
                         SqlDialect dialect = SqlDialect::SQLite);
