// The main window and the external dialer: the phone of a directory's current record is
// handed to "Dialvane"; the window stays live while the dialer answers.
#include "MainWindow.h"

#include "DirectoryPage.h"
#include "MessageBoxes.h"
#include "ResultGrid.h"
#include "Selection.h"
#include "SettingsPage.h"

#include <QAction>
#include <QCheckBox>
#include <QMenu>

void MainWindow::setDialerSocketPath(const QString& path, int timeoutMs) {
    delete m_dialer;
    m_dialer = new DialerClient(timeoutMs, path, this);
    connect(m_dialer, &DialerClient::finished, this, &MainWindow::dialerFinished);
}

void MainWindow::dialSelectedNumber(DirectoryId directory) {
    if (!m_settingsPage->dialEnableBox()->isChecked())
        return;
    DirectoryPage* page = m_pages[int(directory)];
    const SelectionPtr selection = page->currentSelection();
    if (page->isSearchBusy() || !selection || selection->recordCount() <= 0)
        return;
    const int phoneColumn = page->description().resultColumnIndex(QStringLiteral("phone"));
    if (phoneColumn < 0)
        return;
    // A data set always has a current record; a grid nobody has clicked yet stands on its first.
    const QModelIndex current = page->grid()->currentIndex();
    const int row = current.isValid() ? current.row() : 0;
    // One request at a time; a second dial while the dialer thinks is not queued.
    m_dialer->dial(selection->value(row, phoneColumn));
}

void MainWindow::dialFromActiveGrid() {
    for (DirectoryPage* page : m_pages)
        if (focusWidget() == page->grid() && page->grid()->isEnabled()) {
            dialSelectedNumber(page->description().id);
            return;
        }
}

void MainWindow::dialerFinished(DialerClient::Outcome outcome) {
    switch (outcome) {
    case DialerClient::Outcome::Answered:
        return; // nothing is shown after a request the dialer took
    case DialerClient::Outcome::NotFound:
        MessageBoxes::error(this, DialerClient::messageFor(outcome));
        return;
    case DialerClient::Outcome::TimedOut:
        MessageBoxes::warning(this, DialerClient::messageFor(outcome));
        return;
    }
}

void MainWindow::setDialItemsEnabled(bool enabled) {
    // "Набрать номер" of both output menus (N9, N10), when the menus have been filled.
    for (DirectoryPage* page : m_pages)
        for (QAction* item : page->outputMenu()->actions())
            if (item->objectName() == QLatin1String("N9") ||
                item->objectName() == QLatin1String("N10"))
                item->setEnabled(enabled);
}
