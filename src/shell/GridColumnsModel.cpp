/*
 * Presents a bound selection to the grid as a read-only table whose columns follow the directory's
 * grid order. Each grid column is translated to a result column through a table filled once in the
 * constructor, and cells, titles and declared lengths all go through it. Binding a selection
 * resets the rows, while sort marks only change the header.
 */
#include "GridColumnsModel.h"

#include "Selection.h"

#include <QFont>

#include <algorithm>
#include <climits>

GridColumnsModel::GridColumnsModel(const DirectoryDescription& directory, QObject* parent)
    : QAbstractTableModel(parent)
    , m_directory(directory)
    , m_fields(directory.gridColumnOrder) {
    // Keeps m_sourceColumn parallel to m_fields, one entry per grid column; a negative entry is
    // treated as a column without data.
    for (const QString& field : m_fields)
        m_sourceColumn.append(directory.resultColumnIndex(field));
}

void GridColumnsModel::setSelection(SelectionPtr selection) {
    beginResetModel();
    m_selection = std::move(selection);
    endResetModel();
}

void GridColumnsModel::setSortMarks(const QStringList& orderedFields) {
    if (m_marks == orderedFields)
        return;
    m_marks = orderedFields;
    // The whole header is announced, since a new order can add, remove or renumber the mark of any
    // column.
    emit headerDataChanged(Qt::Horizontal, 0, columnCount() - 1);
}

int GridColumnsModel::declaredLength(int column) const {
    const int source = m_sourceColumn.value(column, -1);
    return source < 0 ? 0 : m_directory.resultColumns[source].declaredLength;
}

QString GridColumnsModel::columnTitle(int column) const {
    const int source = m_sourceColumn.value(column, -1);
    if (source < 0)
        return {};
    // The base text of a title is its caption up to the first "(".
    QString base = m_directory.resultColumns[source].gridTitle;
    base = base.left(base.indexOf('(') < 0 ? base.size() : base.indexOf('('));
    // The mark's number is the field's place in the sort order, so the second field of the order
    // reads "(2)". Indexing m_fields is in range here because an unknown column has already
    // returned.
    const int position = m_marks.indexOf(m_fields[column]);
    if (position < 0)
        return base;
    // Cutting at "(" can leave a blank, and without this a marked title would get two before its
    // number.
    while (base.endsWith(' '))
        base.chop(1);
    return base + QStringLiteral(" (") + QString::number(position + 1) + ')';
}

bool GridColumnsModel::isColumnMarked(int column) const {
    return m_marks.contains(m_fields.value(column));
}

int GridColumnsModel::rowCount(const QModelIndex& parent) const {
    if (parent.isValid() || !m_selection)
        return 0;
    // Qt counts rows in int, so a larger record count is capped instead of overflowing.
    return int(std::min<qint64>(m_selection->recordCount(), INT_MAX));
}

int GridColumnsModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_fields.size());
}

QVariant GridColumnsModel::data(const QModelIndex& index, int role) const {
    if (!m_selection || !index.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole))
        return {};
    const int source = m_sourceColumn.value(index.column(), -1);
    if (source < 0)
        return {};
    // The selection is addressed by result column, not by grid position.
    return m_selection->value(index.row(), source);
}

QVariant GridColumnsModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal)
        return QAbstractTableModel::headerData(section, orientation, role);
    if (role == Qt::DisplayRole)
        return columnTitle(section);
    // Unmarked columns fall through to an empty value, which leaves the view's own header font in
    // use.
    if (role == Qt::FontRole && isColumnMarked(section)) {
        QFont bold;
        bold.setBold(true);
        return bold;
    }
    return {};
}

Qt::ItemFlags GridColumnsModel::flags(const QModelIndex& index) const {
    // The grids are read-only while the program runs.
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}
