#pragma once

#include "DirectoryDescription.h"

#include <QAbstractTableModel>
#include <QStringList>
#include <functional>
#include <string_view>

// The current result of a directory: what its grid, printed report and output functions
// read. Two forms: ResultCopy (rows in memory, sortable) and LiveResult (rows fetched in
// chunks from the directory's database thread). Lives on the GUI thread.
//
// Model columns are the directory's result columns in statement order; the grid arranges
// them in its own order. Every value is text.
class Selection : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit Selection(const DirectoryDescription& directory, QObject* parent = nullptr);

    const DirectoryDescription& description() const { return m_directory; }

    virtual qint64 recordCount() const = 0;
    virtual bool isResultCopy() const = 0;

    using RecordVisitor = std::function<bool(qint64 index, const QStringList& values)>;
    // Walks the records from first to last in the presented order, values in result-column
    // order, without holding them all at once. The visitor returns false to stop early.
    // Returns false and sets *error when the records could not be read.
    virtual bool forEachRecord(const RecordVisitor& visit, QString* error) const = 0;

    // The same walk with the values as UTF-8, one per result column, valid during the call
    // only: outputs that write bytes read them without a string per value. The default
    // converts what forEachRecord gives; a form that holds UTF-8 passes its bytes.
    using Utf8RecordVisitor = std::function<bool(qint64 index, const std::string_view* values)>;
    virtual bool forEachRecordUtf8(const Utf8RecordVisitor& visit, QString* error) const;

    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    const DirectoryDescription& m_directory;
};
