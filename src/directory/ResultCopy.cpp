/*
 * Builds in-memory selections over a shared row store and derives sorted ones from them. Each
 * constructor ends in Selection with a store, an optional row order and the sort text. Sorting
 * computes only a new order, so several snapshots can read the same rows at once.
 */
#include "ResultCopy.h"

#include "ResultOrder.h"
#include "ResultRows.h"

ResultCopy::ResultCopy(const DirectoryDescription& directory)
    : ResultCopy(directory, std::make_shared<ResultRows>(int(directory.resultColumns.size()))) {}

// Rows that are null or have another column count are replaced by an empty store, so readers can
// rely on one cell for each result column.
ResultCopy::ResultCopy(const DirectoryDescription& directory,
                       std::shared_ptr<const ResultRows> rows)
    : Selection(directory,
                rows && rows->columnCount() == int(directory.resultColumns.size())
                    ? std::shared_ptr<const RowStore>(std::move(rows))
                    : std::make_shared<ResultRows>(int(directory.resultColumns.size())),
                nullptr, QString()) {}

ResultCopy::ResultCopy(const DirectoryDescription& directory, std::shared_ptr<const RowStore> rows,
                       std::shared_ptr<const RowOrder> order, QString orderBy)
    : Selection(directory, std::move(rows), std::move(order), std::move(orderBy)) {}

std::shared_ptr<const ResultCopy> ResultCopy::fromRecords(const DirectoryDescription& directory,
                                                          const QList<QStringList>& records) {
    auto rows = std::make_shared<ResultRows>(int(directory.resultColumns.size()));
    rows->reserveRows(records.size());
    for (const QStringList& record : records)
        rows->appendRow(record);
    // Filling ends here: from the next line on the store is reachable only as const, which is what
    // lets snapshots share it.
    rows->squeeze();
    return std::make_shared<ResultCopy>(directory, std::move(rows));
}

std::shared_ptr<const ResultCopy> ResultCopy::orderedBy(const QString& fieldList,
                                                        QString* error) const {
    QList<int> columns;
    // Pieces are not trimmed: "street;fio" gives columns 1 and 0 in Private, but "street; fio" is
    // refused because " fio" is no field.
    const QStringList names = fieldList.split(u';', Qt::SkipEmptyParts);
    for (const QString& name : names) {
        int column = -1;
        for (int c = 0; c < description().resultColumns.size(); ++c) {
            // Field names of a table are matched without regard to case.
            if (description().resultColumns[c].field.compare(name, Qt::CaseInsensitive) == 0)
                column = c;
        }
        if (column < 0) {
            if (error)
                *error = QStringLiteral("Нет поля \"%1\" в выборке").arg(name);
            return nullptr;
        }
        columns << column;
    }
    // The rows are sorted as stored; the store itself is shared and never touched.
    const auto& stored = static_cast<const ResultRows&>(*rows());
    auto order = columns.isEmpty()
                     ? std::shared_ptr<const RowOrder>()
                     : std::make_shared<const RowOrder>(sortedRowOrder(stored, columns));
    // Plain new is used because std::make_shared cannot reach the private constructor.
    return std::shared_ptr<const ResultCopy>(
        new ResultCopy(description(), rows(), std::move(order), fieldList));
}
