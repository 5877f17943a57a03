/*
 * Reads a result in its presented order, whatever store holds the rows. Single reads go through
 * cell(), which maps the record to its stored row and asks the store; value() and recordTexts()
 * build on it. The two walks wait for each row to arrive before reading it. A selection without a
 * store behaves as an empty one.
 */
#include "Selection.h"

#include "FillingRows.h"
#include "ResultRows.h"
#include "SpooledRows.h"

#include <algorithm>

Selection::Selection(const DirectoryDescription& directory, std::shared_ptr<const RowStore> rows,
                     std::shared_ptr<const RowOrder> order, QString orderBy)
    : m_directory(directory)
    , m_rows(std::move(rows))
    , m_order(std::move(order))
    , m_orderBy(std::move(orderBy)) {}

qint64 Selection::recordCount() const {
    return m_rows ? m_rows->rowCount() : 0;
}

qint64 Selection::arrivedCount() const {
    return m_rows ? m_rows->arrivedRows() : 0;
}

bool Selection::isCut() const {
    return m_rows && m_rows->isCut();
}

std::string_view Selection::cell(qint64 record, int column) const {
    // Checked before storedRow(), which indexes the order without a range check. It also covers a
    // missing store, whose count is 0; a wrong column is left to the store.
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
    // waitForRows() takes a count, not an index: record 0 needs 1 row.
    for (qint64 r = 0; r < count; ++r)
        if (!m_rows->waitForRows(r + 1) || !visit(r, recordTexts(r)))
            break;
}

namespace {

// The walk with the store's own type, so that its cell reads are direct calls.
template <typename Rows>
void walkUtf8(const Rows& rows, const std::vector<std::uint32_t>* order, int columns,
              const Selection::Utf8RecordVisitor& visit) {
    // Room for the store's cells too, should it hold more columns than the directory names.
    std::vector<std::string_view> values(
        static_cast<std::size_t>(std::max(columns, rows.columnCount())));
    const qint64 count = rows.rowCount();
    for (qint64 r = 0; r < count; ++r) {
        // A result still filling is read as its rows arrive; a cut one ends at the cut.
        if (!rows.waitForRows(r + 1))
            break;
        // With the order {2, 0, 1}, record 0 is read from stored row 2, while the visitor still
        // gets index 0. rowCells() checks no range, so each entry must be below the row count.
        const qint64 stored = order ? qint64((*order)[std::size_t(r)]) : r;
        if constexpr (requires { rows.rowCells(stored, values.data()); })
            rows.rowCells(stored, values.data());
        else
            for (int c = 0; c < columns; ++c)
                values[std::size_t(c)] = rows.cell(stored, c);
        if (!visit(r, values.data()))
            break;
    }
}

} // namespace

void Selection::forEachRecordUtf8(const Utf8RecordVisitor& visit) const {
    if (!m_rows)
        return;
    // The branches differ only in the type the walk is compiled for. A store of another type needs
    // no branch of its own: the last one reads it through the base interface.
    if (const auto* memory = dynamic_cast<const ResultRows*>(m_rows.get()))
        walkUtf8(*memory, m_order.get(), columnCount(), visit);
    else if (const auto* spooled = dynamic_cast<const SpooledRows*>(m_rows.get()))
        walkUtf8(*spooled, m_order.get(), columnCount(), visit);
    else if (const auto* filling = dynamic_cast<const FillingRows*>(m_rows.get()))
        walkUtf8(*filling, m_order.get(), columnCount(), visit);
    else
        walkUtf8(*m_rows, m_order.get(), columnCount(), visit);
}

// Counts the order's capacity, not its size, as spare room is held too. Rows shared by two
// selections count in both.
qint64 Selection::memoryBytes() const {
    return (m_rows ? m_rows->memoryBytes() : 0) +
           (m_order ? qint64(m_order->capacity() * sizeof(std::uint32_t)) : 0);
}
