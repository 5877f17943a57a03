/*
 * Plays the window's part in a search and turns the asynchronous search into one blocking call.
 * runSearchAndWait hands the host to startSearch, the job runs the host's steps, which log
 * themselves in order and keep the selection, and searchFinished ends the wait. ReadingHold stops
 * a reading at a chosen row, its flags shared by two threads under one mutex.
 */
#include "SearchTestHost.h"

#include <QSignalSpy>

#include <utility>

void SearchTestHost::bindResult(SelectionPtr selection) {
    steps << (!selection                  ? QStringLiteral("unbind")
              : selection->isResultCopy() ? QStringLiteral("bind copy")
                                          : QStringLiteral("bind live"));
    if (selection && !selection->isResultCopy())
        liveBound = true;
    bound = std::move(selection);
}

bool SearchTestHost::showStatement(const QStringList& lines) {
    steps << QStringLiteral("statement");
    statementLines = lines;
    return sqlWindowShown;
}

int SearchTestHost::showCounter(const QString& counterCaption) {
    steps << QStringLiteral("counter");
    caption = counterCaption;
    return sizeLimitKb;
}

void SearchTestHost::beginCopy() {
    steps << QStringLiteral("copy");
}

SearchOutcome runSearchAndWait(DirectoryDatabase& database, const ConditionSlots& conditions,
                               bool copyWanted, SearchTestHost& host, int timeoutMs) {
    // The spy must exist before the search starts, or a searchFinished sent early would be lost.
    QSignalSpy finished(&database, &DirectoryDatabase::searchFinished);
    if (!database.startSearch(conditions, copyWanted, &host)) {
        SearchOutcome refused;
        refused.kind = SearchOutcome::Kind::Failed;
        refused.errorText = QStringLiteral("not started");
        return refused;
    }
    // wait() reports only a signal that arrives while it waits, so isEmpty() catches one that came
    // before.
    if (!finished.wait(timeoutMs) && finished.isEmpty()) {
        SearchOutcome timedOut;
        timedOut.kind = SearchOutcome::Kind::Failed;
        timedOut.errorText = QStringLiteral("timeout");
        return timedOut;
    }
    return finished.first().first().value<SearchOutcome>();
}

QList<QStringList> allRecords(const Selection& selection) {
    QList<QStringList> records;
    selection.forEachRecord([&records](qint64, const QStringList& values) {
        records << values;
        return true;
    });
    return records;
}

QStringList sortedPhones(const Selection& selection) {
    const int phone = selection.description().resultColumnIndex(QStringLiteral("phone"));
    QStringList phones;
    for (const QStringList& record : allRecords(selection))
        phones << record.value(phone);
    phones.sort();
    return phones;
}

void setCondition(ConditionSlots& conditions, const DirectoryDescription& directory, int slot,
                  const QString& field, const QString& text, MatchType type) {
    const int index = directory.conditionFieldIndex(field);
    conditions[slot].setText(index, text);
    conditions[slot].matchTypes[index] = int(type);
}

std::function<void(qint64)> ReadingHold::hook() {
    return [this](qint64 row) {
        // Unarmed, the hook picks exactly m_row; armed, it picks the first row from m_row on that
        // is read once the flag is set.
        if (m_armed ? row < m_row || !m_armed->load() : row != m_row)
            return;
        std::unique_lock lock(m_mutex);
        if (std::exchange(m_held, true))
            return;
        m_reached = true;
        // With the predicate, a release() that came before this row lets it pass without blocking.
        m_changed.wait(lock, [this] { return m_released; });
    };
}

bool ReadingHold::reached() {
    std::lock_guard lock(m_mutex);
    return m_reached;
}

void ReadingHold::release() {
    {
        std::lock_guard lock(m_mutex);
        m_released = true;
    }
    m_changed.notify_all();
}
