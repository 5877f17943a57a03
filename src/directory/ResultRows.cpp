/*
 * Builds each row in a pending buffer, then copies it whole into the last text block, so a row
 * never spans two blocks. Rows are filled cell by cell and closed by endRow, which alone makes
 * them visible to the readers.
 */
#include "ResultRows.h"

#include <algorithm>
#include <cstring>

ResultRows::ResultRows(int columnCount)
    : m_columnCount(columnCount) {}

// Only the two index vectors are reserved; text blocks are still allocated as rows arrive.
void ResultRows::reserveRows(qint64 rows) {
    m_rowStart.reserve(std::size_t(rows));
    m_cellEnd.reserve(std::size_t(rows) * std::size_t(m_columnCount));
}

void ResultRows::appendCell(std::string_view utf8) {
    m_pendingRow.append(utf8.data(), utf8.size());
    m_pendingEnds.push_back(std::uint32_t(m_pendingRow.size()));
}

// Rows stay whole: with 1048000 bytes used of a 1048576-byte block, a row of 1000 bytes opens a
// new block and the tail stays unused. A row larger than BlockSize gets a block of its own size.
void ResultRows::placeRow(std::size_t bytes) {
    if (m_blocks.empty() || m_blockUsed + bytes > m_blockSizes.back()) {
        const std::size_t size = std::max(BlockSize, bytes);
        m_blocks.emplace_back(new char[size]);
        m_blockSizes.push_back(size);
        m_blockUsed = 0;
    }
}

void ResultRows::endRow() {
    // A short row is padded with empty cells, a long one cut, so every row has all columns.
    while (int(m_pendingEnds.size()) < m_columnCount)
        m_pendingEnds.push_back(std::uint32_t(m_pendingRow.size()));
    m_pendingEnds.resize(std::size_t(m_columnCount));
    // The last kept end leaves out the text of surplus cells: with two columns, ends 2, 3, 6
    // become 2, 3 and three bytes are copied.
    const std::size_t bytes = m_columnCount > 0 ? m_pendingEnds.back() : 0;

    // Called even for an empty row, so that its start names an existing block.
    placeRow(bytes);
    if (bytes > 0)
        std::memcpy(m_blocks.back().get() + m_blockUsed, m_pendingRow.data(), bytes);
    // Block 2 at offset 100 gives 8589934692; cell() splits it again by shift and mask.
    m_rowStart.push_back((std::uint64_t(m_blocks.size() - 1) << 32) | m_blockUsed);
    m_cellEnd.insert(m_cellEnd.end(), m_pendingEnds.begin(), m_pendingEnds.end());
    m_blockUsed += bytes;
    m_textBytes += qint64(bytes);
    m_pendingRow.clear();
    m_pendingEnds.clear();
}

void ResultRows::appendRow(const QStringList& values) {
    for (int c = 0; c < m_columnCount; ++c) {
        const QByteArray utf8 = c < values.size() ? values[c].toUtf8() : QByteArray();
        appendCell(std::string_view(utf8.constData(), std::size_t(utf8.size())));
    }
    endRow();
}

QString ResultRows::text(qint64 row, int column) const {
    const std::string_view bytes = cell(row, column);
    return QString::fromUtf8(bytes.data(), qsizetype(bytes.size()));
}

QStringList ResultRows::rowTexts(qint64 row) const {
    QStringList values;
    values.reserve(m_columnCount);
    for (int c = 0; c < m_columnCount; ++c)
        values << text(row, c);
    return values;
}

void ResultRows::squeeze() {
    m_rowStart.shrink_to_fit();
    m_cellEnd.shrink_to_fit();
    m_pendingRow.shrink_to_fit();
}

// Counts whole blocks and vector capacities rather than the bytes in use.
qint64 ResultRows::memoryBytes() const {
    qint64 bytes = 0;
    for (std::size_t size : m_blockSizes)
        bytes += qint64(size);
    bytes += qint64(m_rowStart.capacity() * sizeof(std::uint64_t));
    bytes += qint64(m_cellEnd.capacity() * sizeof(std::uint32_t));
    bytes +=
        qint64(m_blocks.capacity() * sizeof(void*) + m_blockSizes.capacity() * sizeof(std::size_t));
    return bytes;
}
