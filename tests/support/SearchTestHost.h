#pragma once

#include "DirectoryDatabase.h"

#include <QObject>
#include <QStringList>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>

// The window's side of a search, for tests: a plain object on the test's thread that
// records every step the search job has it run.
class SearchTestHost : public QObject, public SearchJobHost {
public:
    QObject* hostObject() override { return this; }
    void bindResult(SelectionPtr selection) override;
    bool showStatement(const QStringList& lines) override;
    int showCounter(const QString& caption) override;
    void beginCopy() override;

    // What the steps saw.
    QStringList steps; // "unbind", "statement", "counter", "copy", "bind copy", "bind live"
    SelectionPtr bound;
    std::atomic<bool> liveBound{false}; // readable from the database thread
    QStringList statementLines;
    QString caption;

    // What the steps answer.
    bool sqlWindowShown = false;
    int sizeLimitKb = 1500;
};

// Starts a search and waits for its searchFinished; fails the test (empty outcome with
// errorText "timeout") when it does not come.
SearchOutcome runSearchAndWait(DirectoryDatabase& database, const ConditionSlots& conditions,
                               bool copyWanted, SearchTestHost& host, int timeoutMs = 30000);

// All records of a selection, walked with forEachRecord.
QList<QStringList> allRecords(const Selection& selection);
// The phones of all records of a selection, sorted: which rows a search found.
QStringList sortedPhones(const Selection& selection);

// One slot's condition on a field: slot index, field name, text, match type.
void setCondition(ConditionSlots& conditions, const DirectoryDescription& directory, int slot,
                  const QString& field, const QString& text,
                  MatchType type = MatchType::BeginsWith);

// Holds a search's reading before one row until the test lets it go on: a hook for
// setBeforeCountRowHook, on the database thread. Released at the latest when it goes. Armed
// by a live result's bind, it holds the first row from that one on that comes after the bind
// (rows read ahead while the server counts pass).
class ReadingHold {
public:
    explicit ReadingHold(qint64 row, const std::atomic<bool>* armed = nullptr)
        : m_row(row)
        , m_armed(armed) {}
    ~ReadingHold() { release(); }
    std::function<void(qint64)> hook();
    bool reached();
    void release();

private:
    const qint64 m_row;
    const std::atomic<bool>* m_armed;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_reached = false;
    bool m_released = false;
    bool m_held = false; // held once already
};
