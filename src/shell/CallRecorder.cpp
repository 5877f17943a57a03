/*
 * Follows each call's journal number through the searches made for it. m_current is a stack of the
 * calls being handled; searchStarting copies its top into the directory's running slot, and
 * completion takes it from there and records the result. A number that has to wait sits in the
 * waiting slot until resumeDeferredCall puts it back on the stack. Directory ids index the slots
 * as well as m_pages, so the pages must be given in id order.
 */
#include "CallRecorder.h"

#include "CallJournal.h"
#include "DirectoryPage.h"
#include "Selection.h"

CallRecorder::CallRecorder(CallJournal* journal, std::array<DirectoryPage*, 2> pages,
                           QObject* parent)
    : QObject(parent)
    , m_journal(journal)
    , m_pages(pages) {
    for (DirectoryPage* page : m_pages) {
        const DirectoryId id = page->description().id;
        // Direct: the completed result is read before anything can replace it.
        connect(page, &DirectoryPage::searchCompleted, this, [this, id] { searchCompleted(id); });
    }
}

void CallRecorder::beginCall(const QString& number, const CallSource& source,
                             std::array<bool, 2> chosen) {
    CallRecord call;
    call.receivedAt = QDateTime::currentDateTimeUtc();
    call.number = number;
    call.source = source;
    for (DirectoryPage* page : m_pages)
        if (chosen[int(page->description().id)])
            call.searches.append(
                {page->description().name, DirectorySearchRecord::State::Searching, 0, {}});
    // Pushed whatever recordCall returns, so that endCall has this call's own entry to pop.
    m_current.push_back(m_journal->recordCall(call));
}

void CallRecorder::endCall() {
    if (!m_current.empty())
        m_current.pop_back();
}

std::optional<int> CallRecorder::currentCall() const {
    return m_current.empty() ? std::nullopt : m_current.back();
}

// Must run before the start: a search that completes at once looks for its call in this slot.
// Outside a call it stores none, so an earlier call is not credited with the new search.
void CallRecorder::searchStarting(DirectoryId directory) {
    m_running[int(directory)] = currentCall();
}

// A call still in the slot while the page is idle means that no search ran. The slot is emptied so
// that a later search by the operator is not recorded for it.
void CallRecorder::searchStartReturned(DirectoryId directory) {
    std::optional<int>& running = m_running[int(directory)];
    if (!running || m_pages[int(directory)]->isSearchBusy())
        return; // it runs, or it has completed already
    // Nothing to search with: the start ran nothing.
    recordOutcome(*std::exchange(running, std::nullopt), directory,
                  DirectorySearchRecord::State::Skipped);
}

// If calls 7 and then 8 arrive during one running search, 8 is left waiting and 7 is recorded as
// skipped.
void CallRecorder::searchDeferred(DirectoryId directory) {
    std::optional<int>& waiting = m_waiting[int(directory)];
    if (waiting) // the newest number wins
        recordOutcome(*waiting, directory, DirectorySearchRecord::State::Skipped);
    waiting = currentCall();
}

void CallRecorder::dropWaitingCall(DirectoryId directory) {
    if (const std::optional<int> waiting = std::exchange(m_waiting[int(directory)], std::nullopt))
        recordOutcome(*waiting, directory, DirectorySearchRecord::State::Skipped);
}

// Pushed even when no call waits, to keep the endCall that follows paired.
void CallRecorder::resumeDeferredCall(DirectoryId directory) {
    m_current.push_back(std::exchange(m_waiting[int(directory)], std::nullopt));
}

void CallRecorder::searchCompleted(DirectoryId directory) {
    const std::optional<int> call = std::exchange(m_running[int(directory)], std::nullopt);
    if (!call)
        return; // a search the operator started
    DirectoryPage* page = m_pages[int(directory)];
    const SelectionPtr selection = page->currentSelection();
    if (page->lastSearchFailed() || !selection) {
        recordOutcome(*call, directory, DirectorySearchRecord::State::Failed);
        return;
    }
    const qint64 rows = selection->recordCount();
    const int nameColumn =
        selection->description().resultColumnIndex(page->description().callerNameField);
    // The first row as the grid presents it (sorted already); a live result holds its rows
    // from the search on, so the name is there at once.
    const QString first =
        rows > 0 && nameColumn >= 0 ? selection->value(0, nameColumn) : QString();
    // Zero rows still count as Found, with an empty name; Failed is kept for a failed search or
    // one without a result.
    recordOutcome(*call, directory, DirectorySearchRecord::State::Found, rows, first);
}

void CallRecorder::recordOutcome(int call, DirectoryId directory,
                                 DirectorySearchRecord::State state, qint64 rows,
                                 const QString& firstFound) {
    m_journal->recordSearch(call,
                            {m_pages[int(directory)]->description().name, state, rows, firstFound});
}
