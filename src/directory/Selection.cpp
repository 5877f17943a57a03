#include "Selection.h"

Selection::Selection(const DirectoryDescription& directory, std::shared_ptr<const RowStore> rows,
                     std::shared_ptr<const RowOrder> order, QString orderBy)
    : m_directory(directory)
    , m_rows(std::move(rows))
    , m_order(std::move(order))
    , m_orderBy(std::move(orderBy)) {}

qint64 Selection::recordCount() const {
    return m_rows ? m_rows->rowCount() : 0;
}

std::string_view Selection::cell(qint64 record, int column) const {
    if (record < 0 || record >= recordCount())
        return {};
    return m_rows->cell(storedRow(record), column);
}

QString Selection::value(qint64 record, int column) const {
    const std::string_view bytes = cell(record, column);
    return QString::fromUtf8(bytes.data(), qsizetype(bytes.size()));
}

QStringList Selection::recordTexts(qint64 record) const {
    QStringList values;
    values.reserve(columnCount());
    for (int c = 0; c < columnCount(); ++c)
        values << value(record, c);
    return values;
}

void Selection::forEachRecord(const RecordVisitor& visit) const {
    const qint64 count = recordCount();
    for (qint64 r = 0; r < count; ++r)
        if (!visit(r, recordTexts(r)))
            break;
}

void Selection::forEachRecordUtf8(const Utf8RecordVisitor& visit) const {
    const int columns = columnCount();
    std::vector<std::string_view> values(static_cast<std::size_t>(columns));
    const qint64 count = recordCount();
    for (qint64 r = 0; r < count; ++r) {
        const qint64 stored = storedRow(r);
        for (int c = 0; c < columns; ++c)
            values[std::size_t(c)] = m_rows->cell(stored, c);
        if (!visit(r, values.data()))
            break;
    }
}

qint64 Selection::memoryBytes() const {
    return (m_rows ? m_rows->memoryBytes() : 0) +
           (m_order ? qint64(m_order->capacity() * sizeof(std::uint32_t)) : 0);
}
