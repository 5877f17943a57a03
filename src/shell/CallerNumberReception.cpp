#include "CallerNumberReception.h"

#include "CallRecorder.h"
#include "ConditionEdit.h"
#include "ConditionTabs.h"
#include "DirectoryPage.h"

#include <QCheckBox>
#include <QPushButton>

namespace {

// "_" stands for a digit the exchange did not tell; as a LIKE pattern it matches any one.
constexpr int BeginsWith = 0;
constexpr int Exactly = 4;

} // namespace

CallerNumberReception::CallerNumberReception(std::array<DirectoryPage*, 2> pages, Options options,
                                             CallRecorder* recorder,
                                             std::function<void()> popUpWindow, QObject* parent)
    : QObject(parent)
    , m_pages(pages)
    , m_options(options)
    , m_recorder(recorder)
    , m_popUpWindow(std::move(popUpWindow)) {
    for (DirectoryPage* page : m_pages) {
        const DirectoryId id = page->description().id;
        // Queued: the completion that freed the directory has finished its own steps first.
        connect(
            page, &DirectoryPage::searchCompleted, this, [this, id] { searchPending(id); },
            Qt::QueuedConnection);
    }
}

void CallerNumberReception::receive(const QString& number, const CallSource& source) {
    emit numberReceived(number);
    m_recorder->beginCall(
        number, source,
        {m_options.searchPrivate->isChecked(), m_options.searchPlants->isChecked()});
    search(number);
    m_recorder->endCall();
}

void CallerNumberReception::search(const QString& number) {
    // Decided before either search starts: a start on one page may start the other
    // (synchronous search) with this same number, which must not wait for itself.
    const std::array<bool, 2> busyBefore{m_pages[0]->isSearchBusy(), m_pages[1]->isSearchBusy()};
    const std::array<QCheckBox*, 2> chosen{m_options.searchPrivate, m_options.searchPlants};
    for (DirectoryId id : {DirectoryId::Private, DirectoryId::Plants}) {
        if (!chosen[int(id)]->isChecked())
            continue;
        if (busyBefore[int(id)]) {
            m_pending[int(id)] = number; // the newest number wins
            m_recorder->searchDeferred(id);
        } else {
            // A number still waiting for the search that has just ended is older than this
            // one: it must not be searched after it.
            if (std::exchange(m_pending[int(id)], std::nullopt))
                m_recorder->dropWaitingCall(id);
            searchIn(id, number);
        }
        if (m_options.popUp->isChecked())
            m_popUpWindow();
    }
}

void CallerNumberReception::searchIn(DirectoryId directory, const QString& number) {
    DirectoryPage* page = m_pages[int(directory)];
    ConditionTabs* tabs = page->conditionTabs();
    const int phoneField = page->description().conditionFieldIndex(QStringLiteral("phone"));
    // The number is used whole, from either path: the edit's length limit holds for typing.
    tabs->setFieldText(phoneField, number, true);
    const bool pattern = tabs->phoneEdit()->text().contains(QLatin1Char('_'));
    tabs->setFieldMatchType(phoneField, pattern ? BeginsWith : Exactly);
    m_recorder->searchStarting(directory);
    page->startSearch(page->searchButton());
    m_recorder->searchStartReturned(directory);
}

void CallerNumberReception::searchPending(DirectoryId directory) {
    std::optional<QString>& pending = m_pending[int(directory)];
    if (!pending || m_pages[int(directory)]->isSearchBusy())
        return;
    const QString number = *std::exchange(pending, std::nullopt);
    m_recorder->resumeDeferredCall(directory);
    searchIn(directory, number);
    m_recorder->endCall();
}
