#pragma once

#include <QtGlobal>
#include <string_view>

// Rows of text that no longer change once they are handed out: the cells' UTF-8 bytes by
// row and column, readable from any thread at the same time.
class RowStore {
public:
    virtual ~RowStore() = default;
    virtual int columnCount() const = 0;
    virtual qint64 rowCount() const = 0;
    // Empty for a row or column out of range. Valid as long as the store lives.
    virtual std::string_view cell(qint64 row, int column) const = 0;
    // Bytes the store holds in the process's own memory (a mapped file counts nothing).
    virtual qint64 memoryBytes() const = 0;
};
