/*
 * Gives each directory page its output menu and decides whether the main window may close during
 * an output. The menus get callbacks instead of values, so the page is read when a menu needs it,
 * not at construction. Both menus share one progress window, whose busy state mayCloseWindow()
 * consults.
 */
#include "OutputActions.h"

#include "ConditionEdit.h"
#include "DirectoryPage.h"
#include "MessageBoxes.h"
#include "OutputMenu.h"
#include "OutputProgressWindow.h"
#include "ReportSaveDialog.h"
#include "ResultGrid.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>

OutputActions::OutputActions(std::array<DirectoryPage*, 2> pages, Hooks hooks, QWidget* window)
    : QObject(window)
    , m_window(window)
    , m_progressWindow(new OutputProgressWindow(window))
    , m_saveDialog(new ReportSaveDialog(window)) {
    for (DirectoryPage* page : pages) {
        const DirectoryId id = page->description().id;
        OutputMenuHooks menuHooks;
        // The page pointer is captured by value: a reference to the loop variable would dangle
        // once the constructor returns.
        menuHooks.sources.selection = [page] { return page->currentSelection(); };
        menuHooks.sources.counterCaption = [page] { return page->counterLabel()->text(); };
        menuHooks.sources.headerCaption = [page] { return page->reportHeaderCaption(); };
        menuHooks.sources.gridFields = [page] {
            QStringList fields;
            for (const GridColumnPlacement& placement : page->grid()->columnPlacements())
                fields.append(placement.field);
            return fields;
        };
        menuHooks.sources.settings = hooks.settings;
        menuHooks.grid = page->grid();
        menuHooks.reportButton = page->reportButton();
        menuHooks.phoneEdit = [page]() -> QWidget* { return page->phoneEdit(); };
        // Copied out because the callback outlives the hooks parameter. The box must not be null,
        // as it is read each time the menu opens.
        QCheckBox* dialEnableBox = hooks.dialEnableBox;
        menuHooks.dialEnabled = [dialEnableBox] { return dialEnableBox->isChecked(); };
        std::function<void(DirectoryId)> dial = hooks.dial;
        // The phone the menu passes is dropped; the receiver gets only the directory.
        menuHooks.dial = [dial, id](const QString&) { dial(id); };
        new OutputMenu(page->outputMenu(), page->description(), window, m_progressWindow,
                       m_saveDialog, std::move(menuHooks), this);
    }
}

bool OutputActions::mayCloseWindow() {
    if (!m_progressWindow->isBusy())
        return true;
    const QMessageBox::StandardButton answer =
        MessageBoxes::show(m_window, MessageBoxes::Kind::Confirmation,
                           m_progressWindow->closeQuestion(), QMessageBox::Yes | QMessageBox::No);
    // Any answer but Yes keeps the window open and leaves the run untouched.
    if (answer != QMessageBox::Yes)
        return false;
    // The output may have ended while the question was open; then there is nothing to stop.
    m_progressWindow->abortRun();
    return true;
}
