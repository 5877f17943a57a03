// The main window and caller numbers: a number from the starter or the command line is put
// into the chosen directories' phone fields and searched there.
#include "MainWindow.h"

#include "CallRecorder.h"

#include "ConditionEdit.h"
#include "ConditionTabs.h"
#include "DirectoryPage.h"
#include "SettingsPage.h"

#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>

namespace {

// "_" stands for a digit the exchange did not tell; as a LIKE pattern it matches any one.
constexpr int BeginsWith = 0;
constexpr int Exactly = 4;

} // namespace

void MainWindow::searchCallerNumber(const QString& number) {
    // Decided before either search starts: a start on one page may start the other
    // (synchronous search) with this same number, which must not wait for itself.
    const std::array<bool, 2> busyBefore{privatePage()->isSearchBusy(),
                                         plantsPage()->isSearchBusy()};
    const std::array<QCheckBox*, 2> chosen{m_settingsPage->searchPrivateBox(),
                                           m_settingsPage->searchPlantsBox()};
    for (DirectoryId id : {DirectoryId::Private, DirectoryId::Plants}) {
        if (!chosen[int(id)]->isChecked())
            continue;
        if (busyBefore[int(id)]) {
            m_pendingCallerNumbers[int(id)] = number; // the newest number wins
            m_callRecorder->searchDeferred(id);
        } else {
            // A number still waiting for the search that has just ended is older than this
            // one: it must not be searched after it.
            if (std::exchange(m_pendingCallerNumbers[int(id)], std::nullopt))
                m_callRecorder->dropWaitingCall(id);
            searchCallerNumberIn(id, number);
        }
        if (m_settingsPage->popupBox()->isChecked())
            popUp();
    }
}

void MainWindow::searchCallerNumberIn(DirectoryId directory, const QString& number) {
    DirectoryPage* page = m_pages[int(directory)];
    ConditionTabs* tabs = page->conditionTabs();
    const int phoneField = page->description().conditionFieldIndex(QStringLiteral("phone"));
    // The number is used whole, from either path: the edit's length limit holds for typing.
    tabs->setFieldText(phoneField, number);
    const bool pattern = tabs->phoneEdit()->text().contains(QLatin1Char('_'));
    tabs->setFieldMatchType(phoneField, pattern ? BeginsWith : Exactly);
    m_callRecorder->searchStarting(directory);
    page->startSearch(page->searchButton());
    m_callRecorder->searchStartReturned(directory);
}

void MainWindow::receiveCallerNumber(const QString& number, const CallSource& source) {
    m_callRecorder->beginCall(number, source,
                              {m_settingsPage->searchPrivateBox()->isChecked(),
                               m_settingsPage->searchPlantsBox()->isChecked()});
    searchCallerNumber(number);
    m_callRecorder->endCall();
}

void MainWindow::searchPendingCallerNumber(DirectoryId directory) {
    std::optional<QString>& pending = m_pendingCallerNumbers[int(directory)];
    if (!pending || m_pages[int(directory)]->isSearchBusy())
        return;
    const QString number = *std::exchange(pending, std::nullopt);
    m_callRecorder->resumeDeferredCall(directory);
    searchCallerNumberIn(directory, number);
    m_callRecorder->endCall();
}

void MainWindow::popUp() {
    if (isMinimized())
        restoreFromMinimized();
    show();
    raise();
    activateWindow();
}
