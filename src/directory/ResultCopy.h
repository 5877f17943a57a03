#pragma once

#include "Selection.h"

#include <QString>
#include <memory>

class ResultRows;

// The in-memory copy of a result: rows held compactly in memory, sortable by a list of
// field names with Russian collation ("Ё" after "Е", before "Ж"), stable for equal keys.
class ResultCopy : public Selection {
    Q_OBJECT
public:
    explicit ResultCopy(const DirectoryDescription& directory, QObject* parent = nullptr);
    ~ResultCopy() override;

    qint64 recordCount() const override;
    bool isResultCopy() const override { return true; }
    bool forEachRecord(const RecordVisitor& visit, QString* error) const override;
    bool forEachRecordUtf8(const Utf8RecordVisitor& visit, QString* error) const override;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    // Value of a record (in presented order) and result column.
    QString value(qint64 record, int column) const;

    // The current order: ";"-separated field names, empty for the order of arrival.
    QString orderBy() const;
    // Orders the records by the given ";"-separated field names (empty pieces skipped).
    // A name that is not a field is refused: returns false, sets *error, order unchanged.
    bool setOrderBy(const QString& fieldList, QString* error);

    // Empties the table, telling the views.
    void clear();

    // Filling on the table's own thread, telling the views.
    void appendRecord(const QStringList& values);
    void reserve(qint64 records, qint64 textBytes);

    // Takes over rows that a search job filled on its own thread: the swap happens inside
    // one model reset on this table's thread, so no view ever reads a half-filled table.
    // The order returns to the order of arrival (orderBy() becomes empty).
    void adoptRows(std::unique_ptr<ResultRows> rows);

    // Bytes held for the records (for the memory figure).
    qint64 memoryBytes() const;

private:
    class Storage;
    std::unique_ptr<Storage> m_storage;
};
