#include "LiveResult.h"

#include "DatabaseWorker.h"

#include <QEventLoop>

#include <climits>

LiveResult::LiveResult(const DirectoryDescription& directory, DatabaseWorker* worker,
                       QObject* parent)
    : Selection(directory, parent)
    , m_worker(worker) {
    connect(m_worker, &DatabaseWorker::chunkFetched, this, &LiveResult::onChunkFetched,
            Qt::QueuedConnection);
}

int LiveResult::rowCount(const QModelIndex& parent) const {
    if (parent.isValid())
        return 0;
    return int(std::min<qint64>(m_recordCount, INT_MAX));
}

QVariant LiveResult::data(const QModelIndex& index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    if (role != Qt::DisplayRole && role != Qt::EditRole)
        return {};
    const qint64 chunk = index.row() / ChunkRows;
    const auto found = m_chunks.find(chunk);
    if (found == m_chunks.end()) {
        requestChunk(chunk);
        return {};
    }
    found->lastUse = ++m_useClock;
    const qsizetype row = index.row() % ChunkRows;
    if (row >= found->rows.size())
        return {};
    return found->rows.at(row).value(index.column());
}

void LiveResult::requestChunk(qint64 chunk) const {
    if (m_pending.contains(chunk) || chunk * ChunkRows >= m_recordCount)
        return;
    m_pending.insert(chunk);
    DatabaseWorker* worker = m_worker;
    const quint64 generation = m_generation;
    QMetaObject::invokeMethod(
        worker,
        [worker, generation, chunk] {
            worker->fetchChunk(generation, chunk * ChunkRows, ChunkRows);
        },
        Qt::QueuedConnection);
}

void LiveResult::onChunkFetched(quint64 generation, qint64 first, const QList<QStringList>& rows,
                                const QString& error) {
    if (generation != m_generation)
        return; // a chunk of an earlier search
    const qint64 chunk = first / ChunkRows;
    m_pending.remove(chunk);
    if (!error.isEmpty())
        m_lastError = error;
    // A chunk that failed is kept empty instead of being asked for again at every paint.
    m_chunks.insert(chunk, Chunk{rows, ++m_useClock});
    while (m_chunks.size() > MaxCachedChunks) {
        auto oldest = m_chunks.begin();
        for (auto it = m_chunks.begin(); it != m_chunks.end(); ++it) {
            if (it.value().lastUse < oldest.value().lastUse)
                oldest = it;
        }
        m_chunks.erase(oldest);
    }
    const qint64 lastRow = std::min<qint64>(first + ChunkRows, m_recordCount) - 1;
    if (lastRow >= first && first <= INT_MAX)
        emit dataChanged(index(int(first), 0),
                         index(int(std::min<qint64>(lastRow, INT_MAX)), columnCount() - 1));
    emit chunkArrived(chunk);
}

void LiveResult::invalidate(quint64 generation) {
    beginResetModel();
    m_generation = generation;
    m_recordCount = 0;
    m_chunks.clear();
    m_pending.clear();
    m_lastError.clear();
    endResetModel();
}

void LiveResult::present(quint64 generation, qint64 recordCount) {
    beginResetModel();
    m_generation = generation;
    m_recordCount = recordCount;
    m_chunks.clear();
    m_pending.clear();
    m_lastError.clear();
    endResetModel();
}

bool LiveResult::forEachRecord(const RecordVisitor& visit, QString* error) const {
    const quint64 generation = m_generation;
    const qint64 count = m_recordCount;
    auto* self = const_cast<LiveResult*>(this);
    for (qint64 chunk = 0; chunk * ChunkRows < count; ++chunk) {
        if (!m_chunks.contains(chunk)) {
            QEventLoop loop;
            const auto arrived = connect(self, &LiveResult::chunkArrived, &loop, [&](qint64 c) {
                if (c == chunk)
                    loop.quit();
            });
            const auto replaced =
                connect(self, &QAbstractItemModel::modelReset, &loop, &QEventLoop::quit);
            m_lastError.clear();
            requestChunk(chunk);
            if (m_pending.contains(chunk))
                loop.exec(QEventLoop::ExcludeUserInputEvents);
            disconnect(arrived);
            disconnect(replaced);
        }
        if (m_generation != generation) {
            if (error)
                *error = QStringLiteral("Выборка заменена новым поиском");
            return false;
        }
        const auto found = m_chunks.constFind(chunk);
        if (found == m_chunks.constEnd() || (!m_lastError.isEmpty() && found->rows.isEmpty())) {
            if (error)
                *error = m_lastError.isEmpty() ? QStringLiteral("Не удалось прочитать выборку")
                                               : m_lastError;
            return false;
        }
        // A copy: the visitor may run an event loop that evicts this very chunk.
        const QList<QStringList> rows = found->rows;
        for (qsizetype r = 0; r < rows.size(); ++r) {
            if (!visit(chunk * ChunkRows + r, rows[r]))
                return true;
        }
        if (rows.size() < ChunkRows && chunk * ChunkRows + rows.size() < count)
            break; // the table shrank since the count: nothing more to read
    }
    return true;
}
