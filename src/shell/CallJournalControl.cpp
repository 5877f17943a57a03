/*
 * Ties the call journal to the main window: it creates the journal and its recorder, connects the
 * settings widgets that were handed in, and makes the journal window on demand. Failures arrive as
 * two signals from the journal, each with its own text and its own flag. Both pass through
 * warnOnce, which waits for a quiet moment to show the box.
 */
#include "CallJournalControl.h"

#include "CallJournal.h"
#include "CallJournalWindow.h"
#include "CallRecorder.h"
#include "MessageBoxes.h"
#include "OutputProgressWindow.h"

#include <QApplication>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>

namespace {

constexpr int WarningRetryMs = 500;

} // namespace

CallJournalControl::CallJournalControl(const QString& journalPath,
                                       std::array<DirectoryPage*, 2> pages, Hooks hooks,
                                       QWidget* window)
    : QObject(window)
    , m_hooks(std::move(hooks))
    , m_parentWindow(window)
    , m_journal(new CallJournal(journalPath, this))
    , m_recorder(new CallRecorder(m_journal, pages, this)) {
    connect(m_journal, &CallJournal::writeFailed, this, &CallJournalControl::warnNotWritten);
    connect(m_journal, &CallJournal::serverProblem, this, &CallJournalControl::warnServer);
    if (m_hooks.journalButton)
        connect(m_hooks.journalButton, &QPushButton::clicked, this,
                &CallJournalControl::showWindow);
    // editingFinished, not valueChanged: a half-typed number, such as the 3 of 30, must not reach
    // the journal as the days to keep.
    if (QSpinBox* keepDays = m_hooks.keepDays)
        connect(keepDays, &QSpinBox::editingFinished, this,
                [this, keepDays] { m_journal->setKeepDays(keepDays->value()); });
}

CallJournalWindow* CallJournalControl::window() {
    if (!m_window) {
        CallJournalWindow::Hooks hooks;
        // Searched again, not received again: the journal gets no new call for it.
        hooks.searchNumber = m_hooks.searchNumber;
        hooks.showHelp = m_hooks.showHelp;
        m_window = new CallJournalWindow(m_journal, m_hooks.progressWindow, m_hooks.saveDialog,
                                         hooks, m_parentWindow);
    }
    return m_window;
}

// An open window may be minimised behind others or lack the focus, so show alone would not bring
// it to the front.
void CallJournalControl::showWindow() {
    CallJournalWindow* journalWindow = window();
    journalWindow->show();
    journalWindow->raise();
    journalWindow->activateWindow();
}

void CallJournalControl::closeWindow() {
    if (m_window)
        m_window->close();
}

void CallJournalControl::warnNotWritten(const QString& errorText) {
    warnOnce(m_warned,
             QStringLiteral("Не удаётся записать журнал звонков ") + m_journal->path() +
                 QStringLiteral(":\r\n") + errorText +
                 QStringLiteral("\r\nНомера ищутся как прежде, но звонки в журнал не попадают."));
}

void CallJournalControl::warnServer(const QString& errorText) {
    warnOnce(m_serverWarned,
             QStringLiteral("Общий журнал звонков на сервере не принимает звонки:\r\n") +
                 errorText +
                 QStringLiteral("\r\nЗвонки записываются в журнал этого пульта и уйдут на "
                                "сервер, когда он их примет."));
}

// The flag is never reset, so each kind of failure is told once in this object's lifetime. While a
// box must wait, warned stays false and every further failure starts a retry of its own; the first
// one shown sets the flag, and the others then return at the top.
void CallJournalControl::warnOnce(bool& warned, const QString& text) {
    if (warned)
        return;
    // Not in the middle of a report's walk or over another box: shown when those are done.
    const OutputProgressWindow* progress = m_hooks.progressWindow;
    if ((progress && progress->isVisible()) || QApplication::activeModalWidget()) {
        // warned is captured by reference and so must be a member, as m_warned and m_serverWarned
        // are. With this as the timer's context, a retry is dropped when the object goes, before
        // the reference could dangle.
        QTimer::singleShot(WarningRetryMs, this, [this, &warned, text] { warnOnce(warned, text); });
        return;
    }
    // Set before the box opens, so that a failure arriving while it is up finds the flag already
    // set.
    warned = true;
    MessageBoxes::warning(m_parentWindow, text);
}
