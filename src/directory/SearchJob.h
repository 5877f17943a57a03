#pragma once

#include "DirectoryDatabase.h"
#include "ShellSettings.h"

#include <QPointer>
#include <atomic>
#include <functional>
#include <memory>

class DatabaseWorker;
class ResultRows;

// Everything one search needs, taken on the GUI thread when it starts; the slots are a copy,
// so that typing during the search does not reach it.
struct SearchJob {
    const DirectoryDescription* directory = nullptr;
    ConditionSlots conditions;
    bool copyWanted = true;
    SearchJobHost* host = nullptr;
    QPointer<QObject> hostObject;
    bool previousResultInMemory = false;
    // Rows are kept in memory while counting as long as they would fit under this many
    // kilobytes; beyond it (and always when no copy is wanted) they go to a spool file.
    // Either way the statement runs once. Until a search has learnt the operator's limit,
    // the highest one the settings allow.
    int bufferLimitKb = ShellSettings::MaxMaxQuerySize;
    const std::atomic<bool>* abortRequested = nullptr;
    // The host lives on the thread that receives the completion (the window's case): the
    // first steps ran there when the search started, and a small result is handed over with
    // the completion, so that a one-row search crosses between the threads twice in all.
    bool hostOnCompletionThread = false;
    std::function<void(qint64)> beforeCopyRecord; // test hook, on the database thread
    std::function<void(qint64)> beforeCountRow;   // test hook, on the database thread
};

struct SearchJobResult {
    SearchOutcome outcome;
    int sizeLimitKb = -1; // the limit the host gave, -1 when the job did not get that far
    // A result of a screen or less, counted but not yet shown: completeOnHost shows its
    // counter, decides the copy and binds it.
    std::shared_ptr<ResultRows> handedOverRows;
    QString caption;
};

// The body of a search, run on the directory's database thread.
SearchJobResult runSearchJob(const SearchJob& job, DatabaseWorker& worker);

// The rest of a job whose result was handed over, on the host's thread: its counter, then the
// copy or the live result bound, as the job would have done them.
void completeOnHost(SearchJobResult& result, const SearchJob& job);
