#include "ResultGrid.h"

#include "DirectoryPageLayout.h"
#include "GridColumnsModel.h"

#include <QContextMenuEvent>
#include <QFocusEvent>
#include <QHeaderView>
#include <QMenu>
#include <QTimer>
#include <algorithm>

ResultGrid::ResultGrid(const DirectoryDescription& directory, QWidget* parent)
    : QTableView(parent)
    , m_directory(directory)
    , m_model(new GridColumnsModel(directory, this)) {
    setObjectName(directory.controls.grid);
    setAccessibleName(directory.directoryTitle);
    setModel(m_model);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setTabKeyNavigation(false);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->hide();
    horizontalHeader()->setSectionsMovable(true);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setSectionsClickable(false);
    for (int column = 0; column < m_model->columnCount(); ++column)
        setColumnWidth(column, designWidth(column));
    connect(horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int column) {
        if (titlesClickable())
            emit titleClicked(m_model->fieldOfColumn(column));
    });
}

// A column's width at design: the layout's where it gives one, else its field's display width
// (the declared length in characters, as the design's grid sized such a column); never less
// than its title in bold (the face of a sorted column's title).
int ResultGrid::designWidth(int column) const {
    const int padding =
        2 * (style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1) + 1;
    const DirectoryPageLayout& layout = directoryPageLayout(m_directory.id);
    int width = layout.presetColumnWidths.value(m_model->fieldOfColumn(column), 0);
    if (width <= 0) {
        // The mean capital letter: the directory's texts are written in capitals.
        static const QString capitals = QStringLiteral("АБВГДЕЖЗИКЛМНОПРСТУФХЦЧШЩЫЭЮЯ");
        const qreal capital = QFontMetricsF(font()).horizontalAdvance(capitals) / capitals.size();
        width = qCeil(capital * m_model->declaredLength(column)) + padding;
    }
    QFont bold = horizontalHeader()->font();
    bold.setBold(true);
    const int title = QFontMetrics(bold).horizontalAdvance(m_model->columnTitle(column).trimmed());
    const int titleMargin =
        2 * horizontalHeader()->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, this) + 2;
    return std::max(width, title + titleMargin);
}

void ResultGrid::setSelection(SelectionPtr selection) {
    m_model->setSelection(std::move(selection));
}

SelectionPtr ResultGrid::selection() const {
    return m_model->selection();
}

void ResultGrid::setTitlesClickable(bool clickable) {
    horizontalHeader()->setSectionsClickable(clickable);
}

// The header's own state serves as the flag, so there is no second copy to keep in step.
bool ResultGrid::titlesClickable() const {
    return horizontalHeader()->sectionsClickable();
}

void ResultGrid::setOutputMenu(QMenu* menu) {
    m_outputMenu = menu;
}

void ResultGrid::contextMenuEvent(QContextMenuEvent* event) {
    if (m_outputMenu)
        m_outputMenu->popup(event->globalPos());
    // Accepted even when no menu is set, so the request does not travel on to the parent widget.
    event->accept();
}

// Entering the grid makes the first row current and shows it selected when no row is, so
// the first Down goes on to the second row only after the first was seen and heard; and the
// current cell is told again once the grid's own focus has been told, which a screen reader
// would otherwise speak last, in place of the cell.
void ResultGrid::focusInEvent(QFocusEvent* event) {
    QTableView::focusInEvent(event);
    if (m_model->rowCount() == 0)
        return;
    if (!currentIndex().isValid() || !selectionModel()->isSelected(currentIndex())) {
        const QModelIndex current =
            currentIndex().isValid() ? currentIndex() : m_model->index(0, 0);
        selectionModel()->setCurrentIndex(current, QItemSelectionModel::ClearAndSelect |
                                                       QItemSelectionModel::Rows);
    }
    QTimer::singleShot(0, this, [this] {
        if (hasFocus() && currentIndex().isValid())
            currentChanged(currentIndex(), currentIndex());
    });
}

QList<GridColumnPlacement> ResultGrid::columnPlacements() const {
    QList<GridColumnPlacement> placements;
    const QHeaderView* header = horizontalHeader();
    for (int position = 0; position < header->count(); ++position) {
        const int column = header->logicalIndex(position);
        placements.append({m_model->fieldOfColumn(column), position, columnWidth(column)});
    }
    return placements;
}

void ResultGrid::applyColumnPlacements(const QList<GridColumnPlacement>& placements) {
    QList<GridColumnPlacement> known;
    for (const GridColumnPlacement& placement : placements)
        if (m_model->columnOfField(placement.field) >= 0)
            known.append(placement);
    // Placing from left to right keeps the places already filled: for A B C with C at 0, A at 1
    // and B at 2, moving C first gives C A B and the other two already stand right. Equal
    // positions are handled in the order given.
    std::stable_sort(known.begin(), known.end(),
                     [](const auto& a, const auto& b) { return a.position < b.position; });
    QHeaderView* header = horizontalHeader();
    for (const GridColumnPlacement& placement : known) {
        const int column = m_model->columnOfField(placement.field);
        // A width of 0 or less leaves the column as wide as it is.
        if (placement.width > 0)
            setColumnWidth(column, placement.width);
        // A stored position beyond the last column is pulled back: with 5 columns, 9 becomes 4.
        const int target = std::clamp(placement.position, 0, header->count() - 1);
        header->moveSection(header->visualIndex(column), target);
    }
}
