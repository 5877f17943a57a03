#pragma once

#include "RowStore.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

// Rows of text held compactly: the cells' UTF-8 bytes in large blocks, one 64-bit start per
// row and one 32-bit end per cell. No QString per cell, and no block is ever moved, so a
// growing copy never needs twice its size. Filled by one thread, then read by any.
class ResultRows final : public RowStore {
public:
    explicit ResultRows(int columnCount);

    int columnCount() const override { return m_columnCount; }
    qint64 rowCount() const override { return qint64(m_rowStart.size()); }

    void reserveRows(qint64 rows);

    // Appending, one row at a time: appendCell exactly columnCount() times, then endRow.
    void appendCell(std::string_view utf8);
    void endRow();
    void appendRow(const QStringList& values);

    // Inline: the outputs read every cell of a copy through here.
    std::string_view cell(qint64 row, int column) const override {
        if (row < 0 || row >= rowCount() || column < 0 || column >= m_columnCount)
            return {};
        const std::uint64_t start = m_rowStart[std::size_t(row)];
        const char* base = m_blocks[std::size_t(start >> 32)].get() + (start & 0xffffffffu);
        const std::size_t first = std::size_t(row) * std::size_t(m_columnCount);
        const std::uint32_t begin = column == 0 ? 0 : m_cellEnd[first + std::size_t(column) - 1];
        return std::string_view(base + begin, m_cellEnd[first + std::size_t(column)] - begin);
    }
    // All cells of a row in one go, for the walks of the outputs: the row's block and start
    // are looked up once.
    void rowCells(qint64 row, std::string_view* cells) const {
        const std::uint64_t start = m_rowStart[std::size_t(row)];
        const char* base = m_blocks[std::size_t(start >> 32)].get() + (start & 0xffffffffu);
        const std::uint32_t* end = m_cellEnd.data() + std::size_t(row) * std::size_t(m_columnCount);
        std::uint32_t begin = 0;
        for (int c = 0; c < m_columnCount; ++c) {
            cells[c] = std::string_view(base + begin, end[c] - begin);
            begin = end[c];
        }
    }
    QString text(qint64 row, int column) const;
    QStringList rowTexts(qint64 row) const;

    // Gives unused capacity back once the filling is done.
    void squeeze();

    // Every row appended to another row store being filled (a spool writer).
    template <typename Rows> void appendTo(Rows& rows) const {
        for (qint64 r = 0; r < rowCount(); ++r) {
            for (int c = 0; c < m_columnCount; ++c)
                rows.appendCell(cell(r, c));
            rows.endRow();
        }
    }
    qint64 memoryBytes() const override;
    // Bytes of the values themselves, the figure a compact store is measured against.
    qint64 textBytes() const { return m_textBytes; }

private:
    static constexpr std::size_t BlockSize = 1 << 20;
    void placeRow(std::size_t bytes);

    int m_columnCount;
    std::vector<std::unique_ptr<char[]>> m_blocks;
    std::vector<std::size_t> m_blockSizes;
    std::size_t m_blockUsed = 0; // bytes used in the last block
    // The row being appended, kept apart until its size is known.
    std::string m_pendingRow;
    std::vector<std::uint32_t> m_pendingEnds;
    std::vector<std::uint64_t> m_rowStart; // block index << 32 | offset in block
    std::vector<std::uint32_t> m_cellEnd;  // per cell, relative to its row's start
    qint64 m_textBytes = 0;
};
