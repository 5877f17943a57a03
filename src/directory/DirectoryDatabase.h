#pragma once

#include "DatabaseConnection.h"
#include "SearchCondition.h"
#include "Selection.h"

#include <QObject>
#include <QPointer>
#include <memory>

class ResultCopy;

// The steps of a search that touch the window. The job runs them on the host's thread (the
// GUI thread) and waits for each, in this order: bindResult(nullptr), showStatement, then
// (unless only shown) showCounter, beginCopy when copying, bindResult(result).
// Tests implement it with a plain QObject.
class SearchJobHost {
public:
    virtual ~SearchJobHost() = default;
    virtual QObject* hostObject() = 0; // lives on the thread that runs the steps
    // Point the directory's view and report at the selection; nullptr disables them.
    virtual void bindResult(Selection* selection) = 0;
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
    QString errorText;          // Failed: the failure's message
    qint64 foundCount = 0;      // FoundCount
    double sizeKb = 0;          // SizeKb
    bool resultInMemory = false; // the Selection is the ResultCopy
};

// One directory's database thread and connection. Owned by the GUI thread; the thread lives
// as long as this object. At most one search runs at a time.
class DirectoryDatabase : public QObject {
    Q_OBJECT
public:
    DirectoryDatabase(const DirectoryDescription& directory, ConnectionSetting setting,
                      QObject* parent = nullptr);
    ~DirectoryDatabase() override; // stops a running job and the thread

    const DirectoryDescription& description() const;

    // SearchRunning: true from startSearch until the job's body has ended.
    bool isSearchRunning() const;

    // Starts a search of the given slots (a copy is taken). Does nothing and returns false
    // while a search runs. copyWanted false keeps the result live whatever its size.
    bool startSearch(const ConditionSlots& slots, bool copyWanted, SearchJobHost* host);

    // Abort of a copy: asks the job to stop before its next record and waits until it has
    // stopped, without deadlocking on the job's GUI steps. Returns false and sets *error
    // when the job did not stop. The ResultCopy is emptied afterwards.
    bool abortCopy(QString* error);

    // The in-memory result (MemData): one per directory, reused by every search.
    ResultCopy* resultCopy() const;

signals:
    // The job's body has ended (SearchRunning already false); runs on the GUI thread.
    void searchFinished(const SearchOutcome& outcome);

private:
    class Private;
    std::unique_ptr<Private> d;
};

Q_DECLARE_METATYPE(SearchOutcome)
