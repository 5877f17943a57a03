#pragma once

#include "DirectoryDescription.h"

#include <QAbstractTableModel>
#include <QStringList>

#include "Selection.h"

// The result grid's model: the bound Selection's columns arranged in the grid's own
// order, with the column titles and their sort marks. A new search or sort binds a new
// snapshot (one model reset); the rows of a bound snapshot never change. It keeps its columns while
// no Selection is bound, so the header keeps the operator's column order and widths across
// searches.
class GridColumnsModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit GridColumnsModel(const DirectoryDescription& directory, QObject* parent = nullptr);

    void setSelection(SelectionPtr selection); // nullptr: the grid shows no rows
    const SelectionPtr& selection() const { return m_selection; }

    // Field name of a grid column (logical index), and the reverse (-1 when not shown).
    QString fieldOfColumn(int column) const { return m_fields.value(column); }
    int columnOfField(const QString& field) const { return m_fields.indexOf(field); }
    // The declared length of a column's field, in characters (0 when not known).
    int declaredLength(int column) const;

    // The sort order's fields in precedence: their titles read "Улица (1)" in bold.
    // An empty list shows every title plain.
    void setSortMarks(const QStringList& orderedFields);
    QString columnTitle(int column) const;
    bool isColumnMarked(int column) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    const DirectoryDescription& m_directory;
    QStringList m_fields;      // grid order
    QList<int> m_sourceColumn; // result column of each grid column
    QStringList m_marks;
    SelectionPtr m_selection; // held while shown: nothing else can change or free it
};
