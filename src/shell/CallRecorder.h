#pragma once

#include "CallRecord.h"
#include "DirectoryDescription.h"

#include <QObject>
#include <array>
#include <optional>
#include <vector>

class CallJournal;
class DirectoryPage;

// Writes each received call into the journal, and then how its searches went: which
// directories searched the number, the rows each found and the first found name. The
// reception tells it the steps it takes; a search is the call's when the reception started it.
class CallRecorder : public QObject {
    Q_OBJECT
public:
    CallRecorder(CallJournal* journal, std::array<DirectoryPage*, 2> pages,
                 QObject* parent = nullptr);

    // A number arrived; chosen: the directories that are to search it.
    void beginCall(const QString& number, const CallSource& source, std::array<bool, 2> chosen);
    // The reception is done with the number; searches started later are not this call's.
    void endCall();

    // The reception starts the directory's search of the current call (around the start:
    // a start may complete at once, or start nothing when no condition is left).
    void searchStarting(DirectoryId directory);
    void searchStartReturned(DirectoryId directory);
    // The number waits for the directory's running search; a call already waiting there
    // will not be searched in it.
    void searchDeferred(DirectoryId directory);
    // A newer number came after the running search had ended: the waiting call will not be
    // searched in the directory.
    void dropWaitingCall(DirectoryId directory);
    // The waiting number's search is about to start: it belongs to that call again (until
    // endCall).
    void resumeDeferredCall(DirectoryId directory);

private:
    std::optional<int> currentCall() const;
    void searchCompleted(DirectoryId directory);
    void recordOutcome(int call, DirectoryId directory, DirectorySearchRecord::State state,
                       qint64 rows = 0, const QString& firstFound = {});

    CallJournal* m_journal;
    std::array<DirectoryPage*, 2> m_pages;
    // The calls the reception is handling, the innermost last: a message box shown by a
    // search start lets the next number in before the first is done with.
    std::vector<std::optional<int>> m_current;
    std::array<std::optional<int>, 2> m_running; // the call whose search runs, per directory
    std::array<std::optional<int>, 2> m_waiting; // the call waiting for a running search
};
