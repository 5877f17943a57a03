#pragma once

#include "Selection.h"

#include <QList>
#include <memory>

class ResultRows;

// The in-memory copy of a result: rows held compactly in memory, sortable by a list of
// field names with Russian collation ("Ё" after "Е", before "Ж"), stable for equal keys.
// Sorting makes a new snapshot over the same rows; the one being read stays as it was.
class ResultCopy : public Selection {
public:
    // An empty copy.
    explicit ResultCopy(const DirectoryDescription& directory);
    // Takes rows that a search filled; they must have the directory's column count.
    ResultCopy(const DirectoryDescription& directory, std::shared_ptr<const ResultRows> rows);
    // Rows given as texts in result-column order (small copies: tests, benchmarks).
    static std::shared_ptr<const ResultCopy> fromRecords(const DirectoryDescription& directory,
                                                         const QList<QStringList>& records);

    bool isResultCopy() const override { return true; }

    // The same rows ordered by the given ";"-separated field names (empty pieces skipped;
    // none: the order of arrival). A name that is not a field is refused: nothing is
    // returned and *error says why.
    std::shared_ptr<const ResultCopy> orderedBy(const QString& fieldList, QString* error) const;

private:
    ResultCopy(const DirectoryDescription& directory, std::shared_ptr<const RowStore> rows,
               std::shared_ptr<const RowOrder> order, QString orderBy);
};
