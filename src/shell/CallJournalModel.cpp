/*
 * Shows the journal's calls newest first while holding only a few screens of them. A held screen
 * is keyed by position counted from the oldest call (m_total - 1 - row), so a call added on top
 * shifts the rows but not the positions. data asks for a missing screen, pageRead stores the
 * answer and signals the change, and the view then asks again. A change of filter or a removal of
 * calls starts a full reading, and the generation number tells its answers from those of earlier
 * ones.
 */
#include "CallJournalModel.h"

#include "CallJournal.h"
#include "CallJournalTable.h"
#include "DirectoryDescription.h"

#include <algorithm>

const QString CallJournalModel::LoadingText = QStringLiteral("читается…");

CallJournalModel::CallJournalModel(CallJournal* journal, QObject* parent)
    : QAbstractTableModel(parent)
    , m_journal(journal) {
    connect(m_journal, &CallJournal::pageRead, this, &CallJournalModel::pageRead);
    connect(m_journal, &CallJournal::callAdded, this, &CallJournalModel::callAdded);
    connect(m_journal, &CallJournal::searchRecorded, this, &CallJournalModel::searchRecorded);
    // Rare (hourly at most): the rows are read anew.
    connect(m_journal, &CallJournal::callsRemoved, this, &CallJournalModel::read);
}

void CallJournalModel::setFilter(const CallFilter& filter) {
    m_filter = filter;
    read();
}

// The old rows stay on show until the first page arrives. Raising the generation makes answers to
// earlier requests stale, and calls added from now on are set aside until that page tells which of
// them it already contains.
void CallJournalModel::read() {
    ++m_generation;
    m_reading = true;
    m_addedWhileReading.clear();
    m_screenRequested.clear();
    const quint64 request = m_journal->requestPage({m_filter, 0, ScreenRows, true});
    m_requests.insert(request, {m_generation, 0, true});
}

void CallJournalModel::requestScreen(qint64 row) const {
    // Rounded down to a screen boundary, so that neighbouring rows share one request: with 50 rows
    // a screen, row 120 asks for offset 100.
    const qint64 offset = row / ScreenRows * ScreenRows;
    // data comes here for every cell of a missing row; without this check each cell would send its
    // own request.
    if (m_screenRequested.value(offset) == m_generation)
        return; // on its way
    m_screenRequested.insert(offset, m_generation);
    const quint64 request = m_journal->requestPage({m_filter, offset, ScreenRows, false});
    m_requests.insert(request, {m_generation, offset, false});
}

// Counts the calls put on top since a page was read. m_inserted must be ascending for the search:
// with 5, 6, 7 inserted and a page read at 5, the result is 2.
qint64 CallJournalModel::insertedAfter(quint64 sequence) const {
    return qint64(m_inserted.end() -
                  std::upper_bound(m_inserted.begin(), m_inserted.end(), sequence));
}

void CallJournalModel::pageRead(quint64 request, const CallPage& page, const QString& errorText) {
    const auto asked = m_requests.constFind(request);
    if (asked == m_requests.constEnd())
        return; // another model's
    // Copied, because the erase below invalidates the iterator.
    const Request wanted = *asked;
    m_requests.erase(asked);
    if (wanted.generation != m_generation)
        return; // an older reading's
    if (wanted.reading) {
        // A reading: its rows replace the shown ones at once.
        beginResetModel();
        m_reading = false;
        m_loaded = true;
        m_screens.clear();
        m_inserted.clear();
        // The late calls are added on top of this total, oldest first. With 10 calls in the page's
        // total and 2 late ones, m_total becomes 12 and the page's newest call gets position 12 -
        // 1 - 2 = 9.
        m_total = std::max<qint64>(page.total, 0);
        // Calls written after the page was read are newer than all of it.
        for (const auto& [sequence, call] : m_addedWhileReading)
            if (sequence > page.sequence && keeps(call)) {
                m_inserted.push_back(sequence);
                ++m_total;
                m_screens.push_back({m_total - 1, {call}});
            }
        m_addedWhileReading.clear();
        if (!page.calls.isEmpty())
            keepScreen({m_total - 1 - qint64(m_inserted.size()), page.calls});
        endResetModel();
        emit readingShown(errorText);
        return;
    }
    m_screenRequested.remove(wanted.offset); // asked again should it be dropped and shown again
    if (page.calls.isEmpty())
        return; // none, or not read: asked again when shown again
    // The offset was true when the page was read; calls inserted since have pushed its rows down.
    // Offset 100 with 2 newer calls starts at row 102.
    const qint64 firstRow = page.offset + insertedAfter(page.sequence);
    keepScreen({m_total - 1 - firstRow, page.calls});
    const qint64 lastRow = std::min(firstRow + page.calls.size(), m_total) - 1;
    if (firstRow <= lastRow && firstRow < m_total)
        emit dataChanged(index(int(firstRow), 0), index(int(lastRow), columnCount() - 1));
}

// Beyond KeptScreens the screen stored longest ago goes, whether or not it is in view; its rows
// are requested again when next shown.
void CallJournalModel::keepScreen(Screen screen) {
    m_screens.push_back(std::move(screen));
    while (m_screens.size() > std::size_t(KeptScreens))
        m_screens.pop_front();
}

// An empty number text or an invalid day lets every call through. The day is compared in local
// time: a call at 22:30 UTC belongs to the next day at UTC+3.
bool CallJournalModel::keeps(const CallRecord& call) const {
    if (!m_filter.numberContains.isEmpty() &&
        !call.number.contains(m_filter.numberContains, Qt::CaseInsensitive))
        return false;
    return !m_filter.day.isValid() || call.receivedAt.toLocalTime().date() == m_filter.day;
}

void CallJournalModel::callAdded(const CallRecord& call, quint64 sequence) {
    if (m_reading) {
        // The page under way may or may not include this call; pageRead decides by the sequence,
        // so that it is neither lost nor shown twice.
        m_addedWhileReading.emplace_back(sequence, call);
        return;
    }
    if (!keeps(call))
        return;
    const CallRecord* newest = callAt(0);
    if (newest && (newest->receivedAt > call.receivedAt)) {
        read(); // the clock went back: the call belongs further down
        return;
    }
    beginInsertRows({}, 0, 0);
    m_inserted.push_back(sequence);
    // Raised before the screen is stored, since the new call's position is the new m_total - 1.
    ++m_total;
    keepScreen({m_total - 1, {call}});
    endInsertRows();
    emit totalChanged();
}

// The inverse of callAt: with 10 calls, entry 2 of a screen whose newest position is 7 has
// position 5 and so row 4. Gives -1 for a call that no screen holds.
int CallJournalModel::rowOfCall(qint64 callId) const {
    for (const Screen& screen : m_screens)
        for (qsizetype i = 0; i < screen.calls.size(); ++i)
            if (screen.calls[i].id == callId)
                return int(m_total - 1 - (screen.newestPosition - i));
    return -1;
}

void CallJournalModel::searchRecorded(qint64 callId, const DirectorySearchRecord& search) {
    // Calls set aside during a reading are updated too, or they would enter the table without this
    // outcome.
    for (auto& [sequence, call] : m_addedWhileReading)
        if (call.id == callId)
            call.searches.append(search);
    bool changed = false;
    // A call may be held by two screens (a single row and a screen read later).
    for (Screen& screen : m_screens)
        for (CallRecord& call : screen.calls) {
            if (call.id != callId)
                continue;
            // A held call keeps one outcome per directory: a repeated search replaces the earlier
            // one.
            auto kept = std::find_if(call.searches.begin(), call.searches.end(),
                                     [&](const DirectorySearchRecord& record) {
                                         return record.directory == search.directory;
                                     });
            if (kept != call.searches.end())
                *kept = search;
            else
                call.searches.append(search);
            changed = true;
        }
    const int row = changed ? rowOfCall(callId) : -1;
    if (row >= 0 && row < m_total)
        emit dataChanged(index(row, 0), index(row, columnCount() - 1));
}

// The pointer leads into m_screens and holds only until the screens next change. Null means that
// the row is out of range or not loaded.
const CallRecord* CallJournalModel::callAt(int row) const {
    if (row < 0 || row >= m_total)
        return nullptr;
    const qint64 position = m_total - 1 - row;
    // The newest read first: it holds the latest outcomes.
    for (auto screen = m_screens.rbegin(); screen != m_screens.rend(); ++screen) {
        // Screens run newest first, so the index grows as the position falls: position 6 in a
        // screen starting at 7 is entry 1.
        const qint64 i = screen->newestPosition - position;
        if (i >= 0 && i < screen->calls.size())
            return &screen->calls[i];
    }
    return nullptr;
}

int CallJournalModel::rowCount(const QModelIndex& parent) const {
    // Qt counts rows in int, hence the cap; a valid parent has no children in a table.
    return parent.isValid() ? 0 : int(std::min<qint64>(m_total, INT_MAX));
}

int CallJournalModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(CallJournalTable::description().resultColumns.size());
}

QVariant CallJournalModel::data(const QModelIndex& index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid) || role != Qt::DisplayRole)
        return {};
    const CallRecord* call = callAt(index.row());
    if (!call) {
        // The request is answered later through pageRead, whose dataChanged replaces the
        // placeholder.
        requestScreen(index.row());
        return index.column() == 0 ? QVariant(LoadingText) : QVariant(QString());
    }
    return CallJournalTable::rowTexts(*call).value(index.column());
}

QVariant CallJournalModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    return CallJournalTable::description().resultColumns.value(section).gridTitle;
}
