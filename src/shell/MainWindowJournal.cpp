// The main window and the call journal: the journal's thread, the recorder of received
// calls, the journal window, and the one warning when the journal cannot be written.
#include "MainWindow.h"

#include "CallJournal.h"
#include "CallJournalWindow.h"
#include "CallRecorder.h"
#include "DirectoryPage.h"
#include "HelpWindow.h"
#include "MessageBoxes.h"
#include "OutputProgressWindow.h"
#include "SettingsPage.h"

#include <QApplication>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>

namespace {

constexpr int WarningRetryMs = 500;

} // namespace

void MainWindow::buildCallJournal() {
    m_callJournal = new CallJournal(CallJournal::defaultPath(), this);
    m_callRecorder = new CallRecorder(m_callJournal, {privatePage(), plantsPage()}, this);
    connect(m_callJournal, &CallJournal::writeFailed, this, &MainWindow::warnJournalNotWritten);
    connect(m_settingsPage->callJournalButton(), &QPushButton::clicked, this,
            &MainWindow::showCallJournal);
    connect(m_settingsPage->callJournalDays(), &QSpinBox::editingFinished, this,
            [this] { m_callJournal->setKeepDays(m_settingsPage->callJournalDays()->value()); });
}

CallJournalWindow* MainWindow::callJournalWindow() {
    if (!m_callJournalWindow) {
        CallJournalWindow::Hooks hooks;
        // Searched again, not received again: the journal gets no new call for it.
        hooks.searchNumber = [this](const QString& number) { searchCallerNumber(number); };
        hooks.showHelp = [this](int topic) { helpWindow()->showTopic(topic); };
        m_callJournalWindow =
            new CallJournalWindow(m_callJournal, m_progressWindow, m_reportSaveDialog, hooks, this);
    }
    return m_callJournalWindow;
}

void MainWindow::showCallJournal() {
    CallJournalWindow* window = callJournalWindow();
    window->show();
    window->raise();
    window->activateWindow();
}

void MainWindow::warnJournalNotWritten(const QString& errorText) {
    if (m_journalWarned)
        return;
    // Not in the middle of a report's walk or over another box: shown when those are done.
    if ((m_progressWindow && m_progressWindow->isVisible()) || QApplication::activeModalWidget()) {
        QTimer::singleShot(WarningRetryMs, this,
                           [this, errorText] { warnJournalNotWritten(errorText); });
        return;
    }
    m_journalWarned = true;
    MessageBoxes::warning(
        this, QStringLiteral("Не удаётся записать журнал звонков ") + m_callJournal->path() +
                  QStringLiteral(":\r\n") + errorText +
                  QStringLiteral("\r\nНомера ищутся как прежде, но звонки в журнал не попадают."));
}
