#include "Selection.h"

#include <QStringEncoder>
#include <string>
#include <vector>

Selection::Selection(const DirectoryDescription& directory, QObject* parent)
    : QAbstractTableModel(parent)
    , m_directory(directory) {}

int Selection::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_directory.resultColumns.size());
}

QVariant Selection::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= m_directory.resultColumns.size())
        return QAbstractTableModel::headerData(section, orientation, role);
    const ResultColumn& column = m_directory.resultColumns[section];
    if (role == Qt::DisplayRole)
        return column.gridTitle;
    if (role == Qt::UserRole)
        return column.field;
    return {};
}

bool Selection::forEachRecordUtf8(const Utf8RecordVisitor& visit, QString* error) const {
    const int columns = columnCount();
    const auto columnSlots = static_cast<std::size_t>(columns);
    std::vector<std::string> buffers(columnSlots); // reused from record to record
    std::vector<std::string_view> views(columnSlots);
    QStringEncoder toUtf8(QStringEncoder::Utf8, QStringEncoder::Flag::Stateless);
    return forEachRecord(
        [&](qint64 index, const QStringList& values) {
            for (int c = 0; c < columns; ++c) {
                const QStringView value = c < values.size() ? QStringView(values[c]) : QStringView();
                std::string& buffer = buffers[std::size_t(c)];
                buffer.resize(std::size_t(toUtf8.requiredSpace(value.size())));
                char* end = toUtf8.appendToBuffer(buffer.data(), value);
                views[std::size_t(c)] =
                    std::string_view(buffer.data(), std::size_t(end - buffer.data()));
            }
            return visit(index, views.data());
        },
        error);
}
