#pragma once

#include "RowStore.h"

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

class SpooledRows;

// The rows of a live result while the search still spools them: the count is known from the
// start, the rows arrive in chunks (each a spool file of its own), and a chunk once arrived
// never changes. A reader off the GUI thread waits in cell() until its row has arrived; the
// grid asks arrivedRows() first and never waits. When the filling is cut short (an abort, a
// failure) the rows that arrived stay readable and the rest read as empty.
class FillingRows final : public RowStore {
public:
    // The first chunk holds firstChunkRows rows (the first screen), every further one
    // ChunkRows, the last the rest.
    FillingRows(int columnCount, qint64 finalCount, qint64 firstChunkRows);

    static constexpr qint64 ChunkRows = 16384;

    int columnCount() const override { return m_columnCount; }
    qint64 rowCount() const override { return m_finalCount; }
    std::string_view cell(qint64 row, int column) const override;
    qint64 memoryBytes() const override { return 0; }
    qint64 arrivedRows() const override { return m_arrived.load(std::memory_order_acquire); }
    bool waitForRows(qint64 rows) const override;
    bool isCut() const override;

    // The filling side, on the one thread that spools. The chunk's rows must number what
    // the plan gives that chunk, except for a last one that cuts the filling.
    qint64 rowsOfChunk(qint64 chunk) const;
    qint64 chunkCount() const { return qint64(m_chunks.size()); }
    void addChunk(std::shared_ptr<const SpooledRows> chunk);
    // No more rows will come: readers waiting for them stop waiting.
    void cut();

private:
    qint64 chunkOfRow(qint64 row) const;
    qint64 firstRowOfChunk(qint64 chunk) const;

    const int m_columnCount;
    const qint64 m_finalCount;
    const qint64 m_firstChunkRows;
    std::vector<std::shared_ptr<const SpooledRows>> m_chunks; // filled in order, never changed
    std::atomic<qint64> m_arrived{0};
    std::atomic<qint64> m_chunksArrived{0};
    std::atomic<bool> m_cut{false};
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
};
