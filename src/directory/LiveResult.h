#pragma once

#include "Selection.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QStringList>

class DatabaseWorker;

// A result over the size limit, left in the database: the row count is known from the
// search, and rows are fetched in chunks from the directory's database thread as the view
// asks for them. A row not fetched yet shows empty until its chunk arrives; only a few
// chunks are kept, so a huge result never sits in memory. Lives on the GUI thread.
class LiveResult : public Selection {
    Q_OBJECT
public:
    static constexpr int ChunkRows = 500;
    static constexpr int MaxCachedChunks = 16;

    LiveResult(const DirectoryDescription& directory, DatabaseWorker* worker,
               QObject* parent = nullptr);

    qint64 recordCount() const override { return m_recordCount; }
    bool isResultCopy() const override { return false; }
    // Walks chunk by chunk, waiting for each with a local event loop (user input is held
    // back meanwhile). Fails when a chunk cannot be read or a new search replaces the result.
    bool forEachRecord(const RecordVisitor& visit, QString* error) const override;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    // A new search begins: empties the model and drops every chunk still to come.
    void invalidate(quint64 generation);
    // The search has counted its rows (on the same generation as invalidate).
    void present(quint64 generation, qint64 recordCount);

    int cachedChunkCount() const { return int(m_chunks.size()); }
    QString lastError() const { return m_lastError; }

signals:
    void chunkArrived(qint64 chunk);

private:
    void requestChunk(qint64 chunk) const;
    void onChunkFetched(quint64 generation, qint64 first, const QList<QStringList>& rows,
                        const QString& error);

    DatabaseWorker* m_worker;
    quint64 m_generation = 0;
    qint64 m_recordCount = 0;
    struct Chunk {
        QList<QStringList> rows;
        quint64 lastUse = 0; // the least recently used chunk is let go first
    };
    mutable QHash<qint64, Chunk> m_chunks;
    mutable quint64 m_useClock = 0;
    mutable QSet<qint64> m_pending;
    mutable QString m_lastError;
};
