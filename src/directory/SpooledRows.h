#pragma once

#include "RowStore.h"

#include <QString>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// Rows kept in a temporary file of our own instead of in memory: written once, row after
// row, then mapped read-only. The file has no name (it is unlinked at once, or made without
// one), so nothing is left behind whatever ends the program, and no other user can open it.
//
// Layout: for every row its cells, each a 32-bit length then the UTF-8 bytes; after the
// last row one 64-bit start offset per row, so that any row is found at once.
class SpooledRows final : public RowStore {
public:
    ~SpooledRows() override;

    int columnCount() const override { return m_columnCount; }
    qint64 rowCount() const override { return m_rowCount; }
    std::string_view cell(qint64 row, int column) const override;
    qint64 memoryBytes() const override { return 0; }
    // Size of the file, for the figures.
    qint64 fileBytes() const { return qint64(m_size); }

    class Writer;

private:
    SpooledRows() = default;

    int m_columnCount = 0;
    qint64 m_rowCount = 0;
    const char* m_base = nullptr;
    std::size_t m_size = 0;
    const char* m_index = nullptr; // the row starts, after the rows
};

// Fills one spool file on one thread; finish() hands out the read-only rows.
class SpooledRows::Writer {
public:
    explicit Writer(int columnCount);
    ~Writer();
    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;

    // False, with errorText(), when the temporary file could not be made.
    bool open();
    bool isOpen() const { return m_fd >= 0; }

    // appendCell exactly columnCount times, then endRow; a short row gets empty cells.
    void appendCell(std::string_view utf8);
    void endRow();
    qint64 rowCount() const { return qint64(m_rowStarts.size()); }

    // Writes the index, maps the file and gives the rows; nothing on a write failure.
    std::shared_ptr<const SpooledRows> finish();
    bool failed() const { return !m_errorText.isEmpty(); }
    QString errorText() const { return m_errorText; }

private:
    bool writeOut(const char* data, std::size_t size);
    void fail(const QString& what);

    int m_columnCount;
    int m_fd = -1;
    std::string m_buffer;
    std::uint64_t m_written = 0; // bytes in the file and the buffer
    int m_cellsInRow = 0;
    std::vector<std::uint64_t> m_rowStarts;
    QString m_errorText;
};
