#pragma once

#include "DatabaseConnection.h"
#include "SearchCondition.h"
#include "Selection.h"

#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>

// The steps of a search that touch the window. The job runs them on the host's thread (the
// GUI thread) and waits for each, in this order: bindResult(nullptr), showStatement, then
// (unless only shown) showCounter, beginCopy when copying, bindResult(result).
// Tests implement it with a plain QObject.
class SearchJobHost {
public:
    virtual ~SearchJobHost() = default;
    virtual QObject* hostObject() = 0; // lives on the thread that runs the steps
    // Point the directory's view and report at the selection; nullptr disables them. The
    // snapshot is made on the database thread and never changes afterwards.
    virtual void bindResult(SelectionPtr selection) = 0;
    // Show the statement when the SQL window is open; true when it is (the search then ends
    // without running the statement).
    virtual bool showStatement(const QStringList& lines) = 0;
    // Show the counter caption ("1234 (115,7 Кб)") and return the size limit in kilobytes.
    virtual int showCounter(const QString& caption) = 0;
    // The copy phase starts: "Копирование..." and the reset button becomes the abort button.
    virtual void beginCopy() = 0;
};

// How a search job ended; delivered to the GUI thread by DirectoryDatabase::searchFinished.
struct SearchOutcome {
    enum class Kind { Completed, ShownOnly, Failed, Aborted };
    Kind kind = Kind::Completed;
    QString errorText;           // Failed: the failure's message
    qint64 foundCount = 0;       // FoundCount
    double sizeKb = 0;           // SizeKb
    bool resultInMemory = false; // the Selection is the ResultCopy
};

// One directory's database thread and connection. Owned by the GUI thread; the thread lives
// as long as this object. At most one search runs at a time.
class DirectoryDatabase : public QObject {
    Q_OBJECT
public:
    DirectoryDatabase(const DirectoryDescription& directory, ConnectionSetting setting,
                      QObject* parent = nullptr);
    // Stops a running job and the thread, waiting at most the stop wait (60 s); a job still
    // running then (a statement that does not return) is left behind with a warning.
    ~DirectoryDatabase() override;

    const DirectoryDescription& description() const;

    // SearchRunning: true from startSearch until the job's body has ended.
    bool isSearchRunning() const;

    // Starts a search of the given slots (a copy is taken). Does nothing and returns false
    // while a search runs. copyWanted false keeps the result live whatever its size.
    // The host's object must live on this object's thread (the GUI thread); the host must
    // stay alive until searchFinished or searchAborted.
    bool startSearch(const ConditionSlots& conditionSlots, bool copyWanted, SearchJobHost* host);

    // Abort of a copy: asks the job to stop before its next record and returns at once;
    // the GUI thread never waits for it. When the job has stopped, searchAborted comes in
    // place of searchFinished: it bound nothing, and the caller runs the fault completion
    // ("Прервано пользователем") itself. A job that has ended but whose searchFinished has
    // not been delivered yet is taken over too: exactly one of the two signals comes.
    // Returns false when no search is running and its completion has been delivered.
    bool requestAbort();
    bool isAbortRequested() const;

    // Test hook: the stop wait of the destructor.
    void setStopWait(int milliseconds);
    // Test hook: runs on the database thread before each record of a copy.
    void setBeforeCopyRecordHook(std::function<void(qint64 record)> hook);

signals:
    // The job's body has ended (SearchRunning already false); runs on the GUI thread.
    // Completed and ShownOnly lead to the normal completion, Failed to the fault completion
    // with errorText. Not emitted for a job stopped by requestAbort.
    void searchFinished(const SearchOutcome& outcome);
    // A job stopped by requestAbort has ended (SearchRunning already false).
    void searchAborted();

private:
    void finishJob(quint64 jobId, const SearchOutcome& outcome);

    class Private;
    std::unique_ptr<Private> d;
};

Q_DECLARE_METATYPE(SearchOutcome)
