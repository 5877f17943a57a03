#pragma once

#include "CallRecord.h"

#include <QAbstractTableModel>
#include <QHash>
#include <deque>
#include <vector>

class CallJournal;

// The journal window's grid model: the calls the filter keeps, newest first, read from the
// journal's thread one screen at a time as the grid shows them. A reading (a new filter,
// the window shown) asks for the count and the first screen and replaces the rows at once
// when they come; a row not read yet shows as loading and asks for its screen; a few
// screens are kept. A call this shell writes is inserted at the top, and a search's outcome
// changes the row of its call, without reading anything again. Answers of an older reading
// are dropped by its generation.
class CallJournalModel : public QAbstractTableModel {
    Q_OBJECT
public:
    static constexpr int ScreenRows = 100; // calls asked for at a time: a tall window and more
    static constexpr int KeptScreens = 32; // screens held at most
    static const QString LoadingText;

    explicit CallJournalModel(CallJournal* journal, QObject* parent = nullptr);

    // Reads the calls this filter keeps (the previous rows stay until they come).
    void setFilter(const CallFilter& filter);
    const CallFilter& filter() const { return m_filter; }
    // The calls the filter keeps, as far as this shell knows; -1 before the first reading.
    qint64 total() const { return m_loaded ? m_total : -1; }
    // The call of a row, or nullptr while its screen is not read.
    const CallRecord* callAt(int row) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

signals:
    // A reading has reached the rows (its count and first screen), or it failed.
    void readingShown(const QString& errorText);
    // The count changed by a call inserted at the top.
    void totalChanged();

private:
    // Calls of consecutive rows; position counts from the oldest call, so that a call
    // inserted at the top moves no screen's position.
    struct Screen {
        qint64 newestPosition = 0;
        QList<CallRecord> calls;
    };
    struct Request {
        quint64 generation;
        qint64 offset;
        bool reading; // the count and first screen of a reading
    };

    void read();
    void requestScreen(qint64 row) const;
    void pageRead(quint64 request, const CallPage& page, const QString& errorText);
    void callAdded(const CallRecord& call, quint64 sequence);
    void searchRecorded(qint64 callId, const DirectorySearchRecord& search);
    bool keeps(const CallRecord& call) const;
    // Rows this model inserted for calls the journal wrote after the page was read.
    qint64 insertedAfter(quint64 sequence) const;
    void keepScreen(Screen screen);
    CallRecord* findCall(qint64 row);
    int rowOfCall(qint64 callId) const;

    CallJournal* m_journal;
    CallFilter m_filter;
    quint64 m_generation = 0;
    bool m_loaded = false;  // a reading has come
    bool m_reading = false; // a reading is on its way
    qint64 m_total = 0;
    std::deque<Screen> m_screens;    // the oldest read first
    std::vector<quint64> m_inserted; // sequences of the calls inserted since the reading
    std::vector<std::pair<quint64, CallRecord>> m_addedWhileReading;
    mutable QHash<quint64, Request> m_requests;
    mutable QHash<qint64, quint64> m_screenRequested; // offset -> generation
};
