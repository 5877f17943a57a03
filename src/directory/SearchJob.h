#pragma once

#include "DirectoryDatabase.h"
#include "ShellSettings.h"

#include <QPointer>
#include <atomic>
#include <functional>

class DatabaseWorker;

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
    std::function<void(qint64)> beforeCopyRecord; // test hook, on the database thread
    std::function<void(qint64)> beforeCountRow;   // test hook, on the database thread
};

struct SearchJobResult {
    SearchOutcome outcome;
    int sizeLimitKb = -1; // the limit the host gave, -1 when the job did not get that far
};

// The body of a search, run on the directory's database thread.
SearchJobResult runSearchJob(const SearchJob& job, DatabaseWorker& worker);
