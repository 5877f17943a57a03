#pragma once

#include "DirectoryDescription.h"

#include <QList>
#include <QPointer>
#include <QTableView>

#include "Selection.h"

#include <QMenu>

class GridColumnsModel;

// One column's place in the grid as the settings file keeps it.
struct GridColumnPlacement {
    QString field;
    int position; // visual position counted from 0
    int width;    // pixels
};

// The result grid of a directory (RxDBGrid1 / RxDBGrid2): a read-only table over the
// bound Selection, titles clickable only while the result is held in memory, and the
// directory's output menu as its context menu while the result is not empty.
class ResultGrid : public QTableView {
    Q_OBJECT
public:
    explicit ResultGrid(const DirectoryDescription& directory, QWidget* parent = nullptr);

    GridColumnsModel* columnsModel() const { return m_model; }
    void setSelection(SelectionPtr selection);
    SelectionPtr selection() const;

    void setTitlesClickable(bool clickable);
    bool titlesClickable() const;

    void setOutputMenu(QMenu* menu); // nullptr takes the menu away
    QMenu* outputMenu() const { return m_outputMenu; }

    // Column order and widths, one entry per column in the current visual order.
    QList<GridColumnPlacement> columnPlacements() const;
    // Applies stored placements; names the grid does not show are ignored, and a column
    // without an entry keeps its place and width.
    void applyColumnPlacements(const QList<GridColumnPlacement>& placements);

signals:
    void titleClicked(const QString& field);

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;

private:
    int designWidth(int column) const;

    const DirectoryDescription& m_directory;
    GridColumnsModel* m_model;
    QPointer<QMenu> m_outputMenu;
};
