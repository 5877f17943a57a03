#pragma once

#include "DirectoryDescription.h"
#include "RowStore.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

class Selection;
// Every reader holds its own reference: a search, a page switch or a sort binds a new
// snapshot and never changes or frees the one that someone is still reading.
using SelectionPtr = std::shared_ptr<const Selection>;

// The current result of a directory, as a snapshot that never changes: what its grid,
// printed report and output functions read, from any thread. Two forms: ResultCopy (rows
// in memory, sortable) and LiveResult (rows spooled to a temporary file by the search).
//
// Columns are the directory's result columns in statement order; the grid arranges them in
// its own order. Every value is text.
class Selection {
public:
    virtual ~Selection() = default;

    const DirectoryDescription& description() const { return m_directory; }
    int columnCount() const { return int(m_directory.resultColumns.size()); }

    qint64 recordCount() const;
    // Records readable without waiting: all of them, but while a live result still fills.
    qint64 arrivedCount() const;
    bool isFilling() const { return arrivedCount() < recordCount() && !isCut(); }
    // The search stopped filling the result before its last record: walks end early.
    bool isCut() const;
    virtual bool isResultCopy() const = 0;

    // Value of a record (in presented order) and result column; empty out of range. Off the
    // GUI thread a record not yet arrived is waited for.
    std::string_view cell(qint64 record, int column) const;
    QString value(qint64 record, int column) const;
    QStringList recordTexts(qint64 record) const;

    // The current order: ";"-separated field names, empty for the order of arrival.
    QString orderBy() const { return m_orderBy; }

    // Walks the records from first to last in the presented order, values in result-column
    // order. The visitor returns false to stop early.
    using RecordVisitor = std::function<bool(qint64 index, const QStringList& values)>;
    void forEachRecord(const RecordVisitor& visit) const;
    // The same walk with the values as UTF-8, one per result column, valid during the call
    // only: outputs that write bytes read them without a string per value.
    using Utf8RecordVisitor = std::function<bool(qint64 index, const std::string_view* values)>;
    void forEachRecordUtf8(const Utf8RecordVisitor& visit) const;

    // Bytes held in memory for the records (for the memory figure).
    qint64 memoryBytes() const;

protected:
    using RowOrder = std::vector<std::uint32_t>; // presented row -> stored row
    Selection(const DirectoryDescription& directory, std::shared_ptr<const RowStore> rows,
              std::shared_ptr<const RowOrder> order, QString orderBy);

    const std::shared_ptr<const RowStore>& rows() const { return m_rows; }

private:
    qint64 storedRow(qint64 presented) const {
        return m_order ? qint64((*m_order)[std::size_t(presented)]) : presented;
    }

    const DirectoryDescription& m_directory;
    std::shared_ptr<const RowStore> m_rows;
    std::shared_ptr<const RowOrder> m_order; // null: the order of arrival
    QString m_orderBy;
};
