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
    // The same statement for execution: every literal replaced by a placeholder '?'.
    QString executableSql;
    QVariantList parameters; // the patterns, in placeholder order

    QString displayText() const { return lines.join('\n'); }
};

Statement buildStatement(const DirectoryDescription& directory,
                         const ConditionSlots& conditionSlots,
                         SqlDialect dialect = SqlDialect::SQLite);
