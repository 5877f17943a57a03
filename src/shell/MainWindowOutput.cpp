/*
 * Gives every directory page an OutputMenu and connects the two through hooks. Most hooks are
 * lambdas that ask the page anew at each call, so a menu opened later works with the selection and
 * captions of that moment. The grid and the report button are read once as plain pointers, so the
 * pages must be complete before this runs.
 */
#include "MainWindow.h"

#include "ConditionEdit.h"
#include "DirectoryPage.h"
#include "OutputMenu.h"
#include "OutputProgressWindow.h"
#include "ReportSaveDialog.h"
#include "ResultGrid.h"
#include "SettingsPage.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>

// Fills each page's output menu (PopupMenu1 / PopupMenu2) and gives it what it reads from the
// page; the progress window and the save dialog are one for both directories.
void MainWindow::buildOutputMenus() {
    m_progressWindow = new OutputProgressWindow(this);
    m_reportSaveDialog = new ReportSaveDialog(this);
    ReportSaveDialog* saveDialog = m_reportSaveDialog;
    for (DirectoryPage* page : m_pages) {
        const DirectoryId id = page->description().id;
        OutputMenuHooks hooks;
        hooks.sources.selection = [page] { return page->currentSelection(); };
        hooks.sources.counterCaption = [page] { return page->counterLabel()->text(); };
        hooks.sources.headerCaption = [page] { return page->reportHeaderCaption(); };
        hooks.sources.gridFields = [page] {
            QStringList fields;
            for (const GridColumnPlacement& placement : page->grid()->columnPlacements())
                fields.append(placement.field);
            return fields;
        };
        // settings() creates the IniFile on its first call, so building the menus does not create
        // it.
        hooks.sources.settings = [this] { return &settings(); };
        hooks.grid = page->grid();
        hooks.reportButton = page->reportButton();
        hooks.phoneEdit = [page]() -> QWidget* { return page->phoneEdit(); };
        hooks.dialEnabled = [this] { return m_settingsPage->dialEnableBox()->isChecked(); };
        // The phone text the menu passes is dropped; only the directory id goes on.
        hooks.dial = [this, id](const QString&) { dialSelectedNumber(id); };
        new OutputMenu(page->outputMenu(), page->description(), this, m_progressWindow, saveDialog,
                       std::move(hooks), this);
    }
}
