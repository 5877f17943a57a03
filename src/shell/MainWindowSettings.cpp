// The main window and the settings file: the placement and grid layouts, the options and
// the match types, loaded at the first showing and written at close.
#include "MainWindow.h"

#include "CallJournal.h"
#include "CallJournalSettings.h"
#include "ConditionTabs.h"
#include "DirectoryPage.h"
#include "MessageBoxes.h"
#include "ResultGrid.h"
#include "SettingsPage.h"
#include "ShellSettings.h"
#include "SynchronousSearch.h"
#include "WindowPlacement.h"

#include <QCheckBox>
#include <QComboBox>
#include <QScreen>
#include <QSpinBox>
#include <QTimer>
#include <cmath>

namespace {

constexpr int FrameSettleMs = 250;

WindowPlacement::Screen screenOf(const QWidget* window) {
    const QScreen* screen = window->screen();
    if (!screen)
        return {};
    return {screen->geometry().width(), screen->geometry().height(),
            int(std::lround(screen->logicalDotsPerInch()))};
}

std::vector<std::string> gridFields(const ResultGrid* grid) {
    std::vector<std::string> fields;
    for (const GridColumnPlacement& column : grid->columnPlacements())
        fields.push_back(column.field.toStdString());
    return fields;
}

// The window frame around the client area, as far as the window system has told it.
QMargins frameOf(const QWidget* window) {
    const QRect outer = window->frameGeometry();
    const QRect inner = window->geometry();
    return {inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
            outer.bottom() - inner.bottom()};
}

void showSaveFailure(QWidget* parent, const IniSaveResult& result) {
    if (!result)
        MessageBoxes::error(parent, QString::fromStdString(result.errorText));
}

} // namespace

IniFile& MainWindow::settings() {
    if (!m_settings)
        m_settings = std::make_unique<IniFile>(m_settingsFile.toStdString());
    return *m_settings;
}

void MainWindow::restorePlacement() {
    IniFile& file = settings();
    if (const auto rect = WindowPlacement::restoredNormalRect(file, screenOf(this))) {
        // The stored rectangle is the outer one; the frame is taken off where it is known.
        m_restoredOuterRect =
            QRect(QPoint(rect->left, rect->top), QPoint(rect->right - 1, rect->bottom - 1));
        fitRestoredOuterRect();
        // On X11 the window manager tells the frame only after the window is mapped; the
        // size is fitted again then, so the window does not grow by its frame each start.
        // A window shown maximised or minimised keeps the stored rectangle as its normal one.
        QTimer::singleShot(FrameSettleMs, this, [this] {
            if (!(windowState() &
                  (Qt::WindowMaximized | Qt::WindowMinimized | Qt::WindowFullScreen)))
                fitRestoredOuterRect();
        });
    }
    for (const DirectoryPage* page : m_pages) {
        ResultGrid* grid = page->grid();
        QList<GridColumnPlacement> placements;
        for (const auto& stored : WindowPlacement::loadGridLayout(
                 file, grid->objectName().toStdString(), gridFields(grid)))
            placements.append(
                {QString::fromStdString(stored.field), stored.position, stored.width});
        grid->applyColumnPlacements(placements);
    }
}

void MainWindow::fitRestoredOuterRect() {
    if (m_restoredOuterRect.isNull())
        return;
    const QMargins frame = frameOf(this);
    move(m_restoredOuterRect.topLeft());
    resize(m_restoredOuterRect.width() - frame.left() - frame.right(),
           m_restoredOuterRect.height() - frame.top() - frame.bottom());
}

bool MainWindow::savePlacement() {
    WindowPlacement::Placement placement;
    placement.showCmd = isMinimized() ? 2 : (isMaximized() ? 3 : 1);
    const QRect normal = normalGeometry().isValid() ? normalGeometry() : geometry();
    const QMargins frame = frameOf(this);
    placement.normalRect = {normal.left() - frame.left(), normal.top() - frame.top(),
                            normal.right() + 1 + frame.right(),
                            normal.bottom() + 1 + frame.bottom()};
    placement.visible = false; // written at the close query
    std::vector<WindowPlacement::GridLayout> grids;
    for (const DirectoryPage* page : m_pages) {
        WindowPlacement::GridLayout layout{page->grid()->objectName().toStdString(), {}};
        for (const GridColumnPlacement& column : page->grid()->columnPlacements())
            layout.columns.push_back({column.field.toStdString(), column.width});
        grids.push_back(std::move(layout));
    }
    const IniSaveResult result =
        WindowPlacement::save(settings(), placement, screenOf(this), grids);
    showSaveFailure(this, result);
    return bool(result);
}

void MainWindow::loadSettings() {
    ShellSettings::Settings current;
    current.options.maxQuerySize = m_settingsPage->maxQuerySize()->value();
    const ShellSettings::Settings loaded = ShellSettings::load(settings(), current);

    for (int slot = 0; slot < SlotCount; ++slot)
        for (int directory = 0; directory < 2; ++directory)
            for (int field = 0; field < SearchCondition::FieldCount; ++field)
                m_pages[directory]->conditionTabs()->setMatchType(
                    slot, field, loaded.matchType(directory, slot, field));

    const ShellSettings::Options& options = loaded.options;
    m_settingsPage->dialEnableBox()->setChecked(options.dialEnabled);
    m_settingsPage->releaseIndexesBox()->setChecked(options.releaseAutoIndexes);
    m_settingsPage->emptyTableBox()->setChecked(options.emptyTableOnTabChange);
    m_settingsPage->searchPrivateBox()->setChecked(options.searchPrivateTable);
    m_settingsPage->searchPlantsBox()->setChecked(options.searchPlantsTable);
    m_settingsPage->popupBox()->setChecked(options.popupOnNumberIdent);
    privatePage()->setSortOrder(QString::fromStdString(options.privateSortOrder));
    plantsPage()->setSortOrder(QString::fromStdString(options.plantsSortOrder));
    m_settingsPage->maxQuerySize()->setValue(options.maxQuerySize);
    m_pendingSynchSearch = options.synchSearch; // applied after the sort orders
    // Old calls go at every start, before a command-line number adds one.
    m_settingsPage->callJournalDays()->setValue(CallJournalSettings::readKeepDays(settings()));
    m_callJournal->setKeepDays(m_settingsPage->callJournalDays()->value());
}

void MainWindow::applySynchSearchSetting() {
    // A change of the box mirrors from Private by itself; when on, once more all the same.
    privatePage()->syncCheckBox()->setChecked(m_pendingSynchSearch);
    if (m_pendingSynchSearch)
        m_synchronousSearch->mirrorConditions(DirectoryId::Private);
}

bool MainWindow::saveSettings() {
    ShellSettings::Settings values;
    for (int directory = 0; directory < 2; ++directory)
        for (int slot = 0; slot < SlotCount; ++slot)
            for (int field = 0; field < SearchCondition::FieldCount; ++field)
                values.matchType(directory, slot, field) =
                    m_pages[directory]->conditionTabs()->matchType(slot, field);

    ShellSettings::Options& options = values.options;
    options.dialEnabled = m_settingsPage->dialEnableBox()->isChecked();
    options.releaseAutoIndexes = m_settingsPage->releaseIndexesBox()->isChecked();
    options.emptyTableOnTabChange = m_settingsPage->emptyTableBox()->isChecked();
    options.searchPrivateTable = m_settingsPage->searchPrivateBox()->isChecked();
    options.searchPlantsTable = m_settingsPage->searchPlantsBox()->isChecked();
    options.popupOnNumberIdent = m_settingsPage->popupBox()->isChecked();
    options.privateSortOrder = privatePage()->sortOrder().toStdString();
    options.plantsSortOrder = plantsPage()->sortOrder().toStdString();
    options.maxQuerySize = m_settingsPage->maxQuerySize()->value();
    options.synchSearch = privatePage()->syncCheckBox()->isChecked();

    CallJournalSettings::writeKeepDays(settings(), m_settingsPage->callJournalDays()->value());
    const IniSaveResult result = ShellSettings::save(settings(), values);
    showSaveFailure(this, result);
    return bool(result);
}
