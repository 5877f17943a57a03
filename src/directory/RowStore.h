#pragma once

#include <QtGlobal>
#include <string_view>

// Rows of text that no longer change once they are handed out (a row, once arrived): the cells'
// UTF-8 bytes by row and column, readable from any thread at the same time.
class RowStore {
public:
    virtual ~RowStore() = default;
    virtual int columnCount() const = 0;
    virtual qint64 rowCount() const = 0;
    // Empty for a row or column out of range. Valid as long as the store lives.
    virtual std::string_view cell(qint64 row, int column) const = 0;
    // Bytes the store holds in the process's own memory (a mapped file counts nothing).
    virtual qint64 memoryBytes() const = 0;

    // A store still being filled by its search (FillingRows) has fewer rows so far than its
    // count; every other store has them all from the start.
    virtual qint64 arrivedRows() const { return rowCount(); }
    // Waits until that many rows have arrived; false when the filling was cut short first.
    virtual bool waitForRows(qint64 rows) const { return rows <= rowCount(); }
    // The filling stopped before the count was reached: the rows beyond never come.
    virtual bool isCut() const { return false; }
};
