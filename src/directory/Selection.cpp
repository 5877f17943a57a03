#include "Selection.h"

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
