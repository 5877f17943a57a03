#pragma once

#include "SearchCondition.h"

#include <QStringList>
#include <QVariantList>

// How the server spells a case-insensitive like. SQLite gets a like of our own that folds
// Cyrillic case; PostgreSQL gets ILIKE; through ODBC the driver decides.
enum class SqlDialect { SQLite, PostgreSQL, Odbc };

struct Statement {
    // The statement's lines as the SQL window shows them: literals with doubled quotes,
    // the last line empty.
    QStringList lines;
    // The same statement for execution: every literal replaced by a placeholder '?', so that
    // no typed or received text can change what it does. Like forms stay like (ILIKE on
    // PostgreSQL, with the backslash made a plain character as elsewhere). The exact match,
    // shown as "=", runs as a like of the value with its "%", "_" and "!" escaped by "!":
    // it compares without regard to case on every server, as the design's Access did.
    QString executableSql;
    QVariantList parameters; // the patterns, in placeholder order

    QString displayText() const { return lines.join('\n'); }
};

Statement buildStatement(const DirectoryDescription& directory,
                         const ConditionSlots& conditionSlots,
                         SqlDialect dialect = SqlDialect::SQLite);
