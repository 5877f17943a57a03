/*
 * Carries the window placement, grid layouts, options and match types between one settings file
 * and the widgets that show them. Options travel as a ShellSettings::Settings value:
 * fromControls() gathers it from the widgets, load() spreads it back over them, and saveOptions()
 * hands it to the file. load() only remembers the "Synch Search" state, so applySynchSearch() has
 * to follow it. Reading and writing share the single IniFile made by file(), and m_loaded decides
 * whether save() writes the options as well as the placement.
 */
#include "SettingsBinding.h"

#include "CallJournal.h"
#include "CallJournalSettings.h"
#include "ConditionTabs.h"
#include "DirectoryPage.h"
#include "IniFile.h"
#include "MessageBoxes.h"
#include "ResultGrid.h"
#include "SettingsPage.h"
#include "SynchronousSearch.h"
#include "WindowPlacement.h"

#include <QCheckBox>
#include <QScreen>
#include <QSpinBox>
#include <QTimer>
#include <cmath>

namespace {

// Milliseconds between restorePlacement() and the second fitting of the window, by which time the
// frame's margins should be known.
constexpr int FrameSettleMs = 250;

// A window without a screen gives a default Screen. Restoring and saving both describe the screen
// through this function, so the two sides work with the same measures.
WindowPlacement::Screen screenOf(const QWidget* window) {
    const QScreen* screen = window->screen();
    if (!screen)
        return {};
    return {screen->geometry().width(), screen->geometry().height(),
            int(std::lround(screen->logicalDotsPerInch()))};
}

// The names come in the current visual order, because columnPlacements() walks the header by
// position, not by model column.
std::vector<std::string> gridFields(const ResultGrid* grid) {
    std::vector<std::string> fields;
    for (const GridColumnPlacement& column : grid->columnPlacements())
        fields.push_back(column.field.toStdString());
    return fields;
}

// The window frame around the client area, as far as the window system has told it.
QMargins frameOf(const QWidget* window) {
    // QRect's right() and bottom() lie one pixel inside the true edge, but that cancels out in the
    // differences. An outer rectangle at 100,100 of 810 × 640 around a client area at 105,130 of
    // 800 × 600 gives 5 left, 30 top, 5 right, 10 bottom. All four are 0 while the frame is
    // unknown.
    const QRect outer = window->frameGeometry();
    const QRect inner = window->geometry();
    return {inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
            outer.bottom() - inner.bottom()};
}

} // namespace

SettingsBinding::SettingsBinding(const QString& fileName, const Controls& controls)
    : QObject(controls.window)
    , m_fileName(fileName)
    , m_controls(controls) {
    // The boxes are found by object name, so the settings page must be built already and its names
    // must match the rows. The assertion acts in debug builds only; elsewhere a missing box stays
    // null, and fromControls() and load() pass over it.
    for (const ShellSettings::CheckOptionRow& row : ShellSettings::CheckOptionRows) {
        const QString name = QString::fromUtf8(row.boxName.data(), qsizetype(row.boxName.size()));
        QCheckBox* box = m_controls.settingsPage->findChild<QCheckBox*>(name);
        Q_ASSERT_X(box, "SettingsBinding", "an option's check box is not on the settings page");
        m_checkBoxes[size_t(row.option)] = box;
    }
}

// Defined here because the header only declares IniFile, and unique_ptr needs the complete type to
// delete it.
SettingsBinding::~SettingsBinding() = default;

IniFile& SettingsBinding::file() {
    if (!m_file)
        m_file = std::make_unique<IniFile>(m_fileName.toStdString());
    return *m_file;
}

void SettingsBinding::restorePlacement() {
    QWidget* window = m_controls.window;
    IniFile& settings = file();
    // With no stored rectangle the window keeps its size and m_restoredOuterRect stays null. The
    // stored right and bottom edges are exclusive, while a QRect built from two points includes
    // the second: left 100 and right 900 become 100 to 899, still 800 wide.
    if (const auto rect = WindowPlacement::restoredNormalRect(settings, screenOf(window))) {
        // The stored rectangle is the outer one; the frame is taken off where it is known.
        m_restoredOuterRect =
            QRect(QPoint(rect->left, rect->top), QPoint(rect->right - 1, rect->bottom - 1));
        fitRestoredOuterRect();
        // On X11 the window manager tells the frame only after the window is mapped; the
        // size is fitted again then, so the window does not grow by its frame each start.
        // A window shown maximised or minimised keeps the stored rectangle as its normal one.
        QTimer::singleShot(FrameSettleMs, this, [this, window] {
            if (!(window->windowState() &
                  (Qt::WindowMaximized | Qt::WindowMinimized | Qt::WindowFullScreen)))
                fitRestoredOuterRect();
        });
    }
    for (const DirectoryPage* page : m_controls.pages) {
        // The layout is looked up by the grid's object name, so renaming a grid loses its stored
        // columns. An empty list of placements leaves the grid as it is.
        ResultGrid* grid = page->grid();
        QList<GridColumnPlacement> placements;
        for (const auto& stored : WindowPlacement::loadGridLayout(
                 settings, grid->objectName().toStdString(), gridFields(grid)))
            placements.append(
                {QString::fromStdString(stored.field), stored.position, stored.width});
        grid->applyColumnPlacements(placements);
    }
}

void SettingsBinding::fitRestoredOuterRect() {
    if (m_restoredOuterRect.isNull())
        return;
    // move() places the frame but resize() sets the client area, so only the size has the margins
    // taken off: 800 × 600 with margins of 5, 30, 5 and 10 becomes 790 × 560. Working from the
    // stored rectangle, not the present size, lets this run twice without shrinking the window
    // twice.
    QWidget* window = m_controls.window;
    const QMargins frame = frameOf(window);
    window->move(m_restoredOuterRect.topLeft());
    window->resize(m_restoredOuterRect.width() - frame.left() - frame.right(),
                   m_restoredOuterRect.height() - frame.top() - frame.bottom());
}

bool SettingsBinding::savePlacement() {
    const QWidget* window = m_controls.window;
    WindowPlacement::Placement placement;
    // Minimised is tested first, so a window that is both minimised and maximised is stored as 2.
    placement.showCmd = window->isMinimized() ? 2 : (window->isMaximized() ? 3 : 1);
    const QRect normal =
        window->normalGeometry().isValid() ? window->normalGeometry() : window->geometry();
    const QMargins frame = frameOf(window);
    // The reverse of restorePlacement(): the frame is added and the edges made exclusive again. A
    // client area from 105 to 894 with 5 pixels of frame on each side is stored as 100 to 900.
    placement.normalRect = {normal.left() - frame.left(), normal.top() - frame.top(),
                            normal.right() + 1 + frame.right(),
                            normal.bottom() + 1 + frame.bottom()};
    placement.visible = false; // written at the close query
    std::vector<WindowPlacement::GridLayout> grids;
    for (const DirectoryPage* page : m_controls.pages) {
        // A column's position is not stored as a number here; the order of the list, which is the
        // visual order, carries it.
        WindowPlacement::GridLayout layout{page->grid()->objectName().toStdString(), {}};
        for (const GridColumnPlacement& column : page->grid()->columnPlacements())
            layout.columns.push_back({column.field.toStdString(), column.width});
        grids.push_back(std::move(layout));
    }
    return report(WindowPlacement::save(file(), placement, screenOf(window), grids));
}

// Serves both directions: saveOptions() writes the result, and load() passes it in as the values
// to keep where the file has none. The directory index is also the page index, 0 for Private and 1
// for Plants.
ShellSettings::Settings SettingsBinding::fromControls() const {
    ShellSettings::Settings values;
    for (int directory = 0; directory < ShellSettings::DirectoryCount; ++directory)
        for (int slot = 0; slot < SlotCount; ++slot)
            for (int field = 0; field < ConditionFieldCount; ++field)
                values.matchType(directory, slot, field) =
                    m_controls.pages[directory]->conditionTabs()->matchType(slot, field);

    ShellSettings::Options& options = values.options;
    for (const ShellSettings::CheckOptionRow& row : ShellSettings::CheckOptionRows)
        if (const QCheckBox* box = m_checkBoxes[size_t(row.option)])
            options[row.option] = box->isChecked();
    DirectoryPage* privatePage = m_controls.pages[0];
    options.privateSortOrder = privatePage->sortOrder().toStdString();
    options.plantsSortOrder = m_controls.pages[1]->sortOrder().toStdString();
    options.maxQuerySize = m_controls.settingsPage->maxQuerySize()->value();
    options.synchSearch = privatePage->syncCheckBox()->isChecked();
    return values;
}

void SettingsBinding::load() {
    // Cleared first and set again as the last step, so a load that does not reach its end leaves
    // save() writing the placement only.
    m_loaded = false;
    const ShellSettings::Settings loaded = ShellSettings::load(file(), fromControls());

    for (int slot = 0; slot < SlotCount; ++slot)
        for (int directory = 0; directory < ShellSettings::DirectoryCount; ++directory)
            for (int field = 0; field < ConditionFieldCount; ++field)
                m_controls.pages[directory]->conditionTabs()->setMatchType(
                    slot, field, loaded.matchType(directory, slot, field));

    const ShellSettings::Options& options = loaded.options;
    // A row without readBack leaves its box as it stands, though fromControls() still collects
    // that box's state.
    for (const ShellSettings::CheckOptionRow& row : ShellSettings::CheckOptionRows)
        if (QCheckBox* box = m_checkBoxes[size_t(row.option)]; box && row.readBack)
            box->setChecked(options[row.option]);
    m_controls.pages[0]->setSortOrder(QString::fromStdString(options.privateSortOrder));
    m_controls.pages[1]->setSortOrder(QString::fromStdString(options.plantsSortOrder));
    SettingsPage* settingsPage = m_controls.settingsPage;
    settingsPage->maxQuerySize()->setValue(options.maxQuerySize);
    m_pendingSynchSearch = options.synchSearch; // applied after the sort orders
    // Old calls go at every start, before a command-line number adds one.
    settingsPage->callJournalDays()->setValue(CallJournalSettings::readKeepDays(file()));
    // The days are taken back from the spin box, not from the file, because the box limits them to
    // its range; the journal and the screen then agree.
    m_controls.callJournal->setKeepDays(settingsPage->callJournalDays()->value());
    m_controls.callJournal->setServer(CallJournalSettings::readServerConnection(file()),
                                      CallJournalSettings::readDesk(file()));
    m_loaded = true;
}

// Needs load() to have run: until then the remembered state is false and the box would simply be
// cleared.
void SettingsBinding::applySynchSearch() {
    // A change of the box mirrors from Private by itself; when on, once more all the same.
    m_controls.pages[0]->syncCheckBox()->setChecked(m_pendingSynchSearch);
    if (m_pendingSynchSearch)
        m_controls.synchronousSearch->mirrorConditions(DirectoryId::Private);
}

bool SettingsBinding::saveOptions() {
    const ShellSettings::Settings values = fromControls();
    // The days go into the shared IniFile first, so they are already there when
    // ShellSettings::save() runs on it.
    CallJournalSettings::writeKeepDays(file(), m_controls.settingsPage->callJournalDays()->value());
    return report(ShellSettings::save(file(), values));
}

bool SettingsBinding::save() {
    // Both are tried: a refused placement does not keep the options from their own attempt.
    const bool placed = savePlacement();
    // Before a load the bracket is true without calling saveOptions(), and the placement alone
    // decides the result. `placed` stands last because, put first, a false value would make &&
    // skip the options.
    return (!m_loaded || saveOptions()) && placed;
}

// Passes the outcome on so that save() can combine both attempts; if both are refused, the
// operator sees two boxes.
bool SettingsBinding::report(const IniSaveResult& result) {
    if (!result)
        MessageBoxes::error(m_controls.window, QString::fromStdString(result.errorText));
    return bool(result);
}
