#include "GridColumnsModel.h"

#include "Selection.h"

#include <QFont>

GridColumnsModel::GridColumnsModel(const DirectoryDescription& directory, QObject* parent)
    : QAbstractTableModel(parent)
    , m_directory(directory)
    , m_fields(directory.gridColumnOrder) {
    for (const QString& field : m_fields)
        m_sourceColumn.append(directory.resultColumnIndex(field));
}

void GridColumnsModel::setSelection(Selection* selection) {
    beginResetModel();
    if (m_selection)
        disconnect(m_selection, nullptr, this, nullptr);
    m_selection = selection;
    connectSource();
    endResetModel();
}

void GridColumnsModel::connectSource() {
    if (!m_selection)
        return;
    Selection* source = m_selection;
    // Row moves and sorts arrive as resets: the grid has no row state worth keeping.
    connect(source, &QAbstractItemModel::modelAboutToBeReset, this,
            &GridColumnsModel::beginResetModel);
    connect(source, &QAbstractItemModel::modelReset, this, &GridColumnsModel::endResetModel);
    connect(source, &QAbstractItemModel::layoutAboutToBeChanged, this,
            &GridColumnsModel::beginResetModel);
    connect(source, &QAbstractItemModel::layoutChanged, this, &GridColumnsModel::endResetModel);
    connect(source, &QAbstractItemModel::rowsAboutToBeInserted, this,
            [this](const QModelIndex&, int first, int last) { beginInsertRows({}, first, last); });
    connect(source, &QAbstractItemModel::rowsInserted, this, &GridColumnsModel::endInsertRows);
    connect(source, &QAbstractItemModel::rowsAboutToBeRemoved, this,
            [this](const QModelIndex&, int first, int last) { beginRemoveRows({}, first, last); });
    connect(source, &QAbstractItemModel::rowsRemoved, this, &GridColumnsModel::endRemoveRows);
    connect(source, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex& topLeft, const QModelIndex& bottomRight) {
                // Chunks of a live result arrive row-wise; the whole row width is cheap.
                emit dataChanged(index(topLeft.row(), 0),
                                 index(bottomRight.row(), columnCount() - 1));
            });
    connect(source, &QObject::destroyed, this, [this] { setSelection(nullptr); });
}

void GridColumnsModel::setSortMarks(const QStringList& orderedFields) {
    if (m_marks == orderedFields)
        return;
    m_marks = orderedFields;
    emit headerDataChanged(Qt::Horizontal, 0, columnCount() - 1);
}

QString GridColumnsModel::columnTitle(int column) const {
    const int source = m_sourceColumn.value(column, -1);
    if (source < 0)
        return {};
    // The base text of a title is its caption up to the first "(".
    QString base = m_directory.resultColumns[source].gridTitle;
    base = base.left(base.indexOf('(') < 0 ? base.size() : base.indexOf('('));
    const int position = m_marks.indexOf(m_fields[column]);
    if (position < 0)
        return base;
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
    return m_selection->rowCount();
}

int GridColumnsModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_fields.size());
}

QModelIndex GridColumnsModel::sourceIndex(const QModelIndex& index) const {
    if (!m_selection || !index.isValid())
        return {};
    return m_selection->index(index.row(), m_sourceColumn.value(index.column(), -1));
}

QVariant GridColumnsModel::data(const QModelIndex& index, int role) const {
    const QModelIndex source = sourceIndex(index);
    return source.isValid() ? m_selection->data(source, role) : QVariant();
}

QVariant GridColumnsModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal)
        return QAbstractTableModel::headerData(section, orientation, role);
    if (role == Qt::DisplayRole)
        return columnTitle(section);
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

bool GridColumnsModel::canFetchMore(const QModelIndex& parent) const {
    return !parent.isValid() && m_selection && m_selection->canFetchMore({});
}

void GridColumnsModel::fetchMore(const QModelIndex& parent) {
    if (!parent.isValid() && m_selection)
        m_selection->fetchMore({});
}
