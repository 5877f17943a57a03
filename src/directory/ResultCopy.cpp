#include "ResultCopy.h"

#include "ResultOrder.h"
#include "ResultRows.h"

#include <climits>

class ResultCopy::Storage {
public:
    explicit Storage(int columns)
        : rows(std::make_unique<ResultRows>(columns)) {}
    std::unique_ptr<ResultRows> rows;
    std::vector<std::uint32_t> order; // presented row -> stored row; empty: order of arrival
    QString orderBy;

    qint64 storedRow(qint64 presented) const {
        return order.empty() ? presented : qint64(order[std::size_t(presented)]);
    }
};

ResultCopy::ResultCopy(const DirectoryDescription& directory, QObject* parent)
    : Selection(directory, parent)
    , m_storage(std::make_unique<Storage>(int(directory.resultColumns.size()))) {}

ResultCopy::~ResultCopy() = default;

qint64 ResultCopy::recordCount() const {
    return m_storage->rows->rowCount();
}

bool ResultCopy::forEachRecord(const RecordVisitor& visit, QString* /*error*/) const {
    const qint64 count = recordCount();
    for (qint64 r = 0; r < count; ++r) {
        if (!visit(r, m_storage->rows->rowTexts(m_storage->storedRow(r))))
            break;
    }
    return true;
}

bool ResultCopy::forEachRecordUtf8(const Utf8RecordVisitor& visit, QString* /*error*/) const {
    const ResultRows& rows = *m_storage->rows;
    std::vector<std::string_view> values(std::size_t(rows.columnCount()));
    const qint64 count = recordCount();
    for (qint64 r = 0; r < count; ++r) {
        const qint64 stored = m_storage->storedRow(r);
        for (int c = 0; c < rows.columnCount(); ++c)
            values[std::size_t(c)] = rows.cell(stored, c);
        if (!visit(r, values.data()))
            break;
    }
    return true;
}

int ResultCopy::rowCount(const QModelIndex& parent) const {
    if (parent.isValid())
        return 0;
    return int(std::min<qint64>(recordCount(), INT_MAX));
}

QVariant ResultCopy::data(const QModelIndex& index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    if (role != Qt::DisplayRole && role != Qt::EditRole)
        return {};
    return value(index.row(), index.column());
}

QString ResultCopy::value(qint64 record, int column) const {
    if (record < 0 || record >= recordCount())
        return {};
    return m_storage->rows->text(m_storage->storedRow(record), column);
}

QString ResultCopy::orderBy() const {
    return m_storage->orderBy;
}

bool ResultCopy::setOrderBy(const QString& fieldList, QString* error) {
    QList<int> columns;
    const QStringList names = fieldList.split(u';', Qt::SkipEmptyParts);
    for (const QString& name : names) {
        int column = -1;
        for (int c = 0; c < description().resultColumns.size(); ++c) {
            // Field names of a table are matched without regard to case.
            if (description().resultColumns[c].field.compare(name, Qt::CaseInsensitive) == 0)
                column = c;
        }
        if (column < 0) {
            if (error)
                *error = QStringLiteral("Нет поля \"%1\" в выборке").arg(name);
            return false;
        }
        columns << column;
    }
    beginResetModel();
    m_storage->order = columns.isEmpty() ? std::vector<std::uint32_t>()
                                         : sortedRowOrder(*m_storage->rows, columns);
    m_storage->orderBy = fieldList;
    endResetModel();
    return true;
}

void ResultCopy::clear() {
    beginResetModel();
    m_storage = std::make_unique<Storage>(int(description().resultColumns.size()));
    endResetModel();
}

void ResultCopy::appendRecord(const QStringList& values) {
    const int row = rowCount();
    beginInsertRows({}, row, row);
    m_storage->rows->appendRow(values);
    if (!m_storage->order.empty())
        m_storage->order.push_back(std::uint32_t(m_storage->rows->rowCount() - 1));
    endInsertRows();
}

void ResultCopy::reserve(qint64 records, qint64 /*textBytes*/) {
    m_storage->rows->reserveRows(records);
}

void ResultCopy::adoptRows(std::unique_ptr<ResultRows> rows) {
    beginResetModel();
    m_storage = std::make_unique<Storage>(int(description().resultColumns.size()));
    if (rows && rows->columnCount() == int(description().resultColumns.size()))
        m_storage->rows = std::move(rows);
    endResetModel();
}

qint64 ResultCopy::memoryBytes() const {
    return m_storage->rows->memoryBytes() +
           qint64(m_storage->order.capacity() * sizeof(std::uint32_t));
}
