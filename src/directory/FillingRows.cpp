/*
 * Serves rows by position while one thread is still adding them chunk by chunk. The constructor
 * fixes the chunk plan, so a row number alone gives its chunk and offset. addChunk fills the next
 * slot and then publishes the new row count, which cell awaits through waitForRows; cut releases
 * waiters whose rows will not come.
 */
#include "FillingRows.h"

#include "SpooledRows.h"

#include <algorithm>

FillingRows::FillingRows(int columnCount, qint64 finalCount, qint64 firstChunkRows)
    : m_columnCount(columnCount)
    , m_finalCount(std::max<qint64>(0, finalCount))
    , m_firstChunkRows(std::max<qint64>(1, firstChunkRows)) {
    // Rounds up: 40000 rows with a first chunk of 100 give 1 + (39900 + 16383) / 16384 = 4 chunks,
    // the last holding 7132.
    const qint64 chunks = m_finalCount <= m_firstChunkRows
                              ? (m_finalCount > 0 ? 1 : 0)
                              : 1 + (m_finalCount - m_firstChunkRows + ChunkRows - 1) / ChunkRows;
    m_chunks.resize(std::size_t(chunks));
}

qint64 FillingRows::chunkOfRow(qint64 row) const {
    return row < m_firstChunkRows ? 0 : 1 + (row - m_firstChunkRows) / ChunkRows;
}

qint64 FillingRows::firstRowOfChunk(qint64 chunk) const {
    return chunk == 0 ? 0 : m_firstChunkRows + (chunk - 1) * ChunkRows;
}

qint64 FillingRows::rowsOfChunk(qint64 chunk) const {
    if (chunk < 0 || chunk >= chunkCount())
        return 0;
    const qint64 first = firstRowOfChunk(chunk);
    const qint64 end = chunk == 0 ? m_firstChunkRows : first + ChunkRows;
    return std::min(end, m_finalCount) - first;
}

bool FillingRows::waitForRows(qint64 rows) const {
    rows = std::min(rows, m_finalCount);
    if (arrivedRows() >= rows)
        return true;
    std::unique_lock lock(m_mutex);
    // A cut also ends the wait, so the count is tested again for the return value.
    m_changed.wait(lock, [&] { return arrivedRows() >= rows || isCut(); });
    return arrivedRows() >= rows;
}

bool FillingRows::isCut() const {
    return m_cut.load(std::memory_order_acquire);
}

std::string_view FillingRows::cell(qint64 row, int column) const {
    if (row < 0 || row >= m_finalCount || !waitForRows(row + 1))
        return {};
    const qint64 chunk = chunkOfRow(row);
    // Needs no lock: the acquire load of m_arrived makes the slot written before its release store
    // visible.
    return m_chunks[std::size_t(chunk)]->cell(row - firstRowOfChunk(chunk), column);
}

void FillingRows::addChunk(std::shared_ptr<const SpooledRows> chunk) {
    const qint64 index = m_chunksArrived.load(std::memory_order_relaxed);
    if (!chunk || index >= chunkCount() || isCut())
        return;
    const qint64 rows = std::min(chunk->rowCount(), rowsOfChunk(index));
    m_chunks[std::size_t(index)] = std::move(chunk);
    {
        // Under the lock, so that a reader between its test and its wait sees it.
        std::lock_guard lock(m_mutex);
        m_chunksArrived.store(index + 1, std::memory_order_relaxed);
        m_arrived.store(firstRowOfChunk(index) + rows, std::memory_order_release);
        // Later chunks start at planned rows, so a short one would leave a gap; filling ends here.
        if (rows < rowsOfChunk(index))
            m_cut.store(true, std::memory_order_release);
    }
    m_changed.notify_all();
}

void FillingRows::cut() {
    {
        std::lock_guard lock(m_mutex);
        // A complete result is never marked cut.
        if (arrivedRows() >= m_finalCount)
            return;
        m_cut.store(true, std::memory_order_release);
    }
    m_changed.notify_all();
}
