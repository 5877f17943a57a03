#pragma once

#include "CallRecord.h"

class QSqlDatabase;
class QSqlQuery;

#include <QString>
#include <QVariantList>
#include <atomic>
#include <functional>
#include <optional>

// The journal's SQLite file: one connection, used on the thread that opened it. Every write
// is one transaction, so a failure (full disk, read-only folder, a file that is not a
// database) leaves the file as it was and is reported with its reason.
class CallJournalFile {
public:
    // connectionName: unique per open file in the process.
    CallJournalFile(QString path, QString connectionName);
    ~CallJournalFile();
    CallJournalFile(const CallJournalFile&) = delete;
    CallJournalFile& operator=(const CallJournalFile&) = delete;

    // "QVJL" in the file's header: a journal says it is one.
    static constexpr qint32 ApplicationId = 0x51564a4c;

    // Whether the file at path is a journal that names itself so (read from its header,
    // without opening it as a database or taking a lock).
    static bool isNamedJournal(const QString& path);

    const QString& path() const { return m_path; }
    // A write that waits for another shell's lock is not tried again once the flag is set
    // (the program is ending and has waited long enough).
    void stopRetryingWhen(const std::atomic<bool>* flag) { m_giveUp = flag; }

    // Creates the folder and the journal when missing (0600). A file that exists is a
    // journal when it names itself one (its application id), or when it has the tables of
    // the journal of version 1, which named itself by them alone and is named now; any
    // other file, a link to one included, is left untouched and refused.
    bool open(QString* error);
    bool isOpen() const { return m_open; }

    // Returns the new call's id.
    std::optional<qint64> addCall(const CallRecord& call, QString* error);
    // Replaces the outcome of one directory's search of a call.
    bool recordSearch(qint64 callId, const DirectorySearchRecord& search, QString* error);
    // Removes at most batch of the oldest calls received before the cut-off; returns how
    // many it removed (fewer than batch: none is left).
    std::optional<qint64> removeCallsBefore(const QDateTime& cutoff, int batch, QString* error);
    // The calls the filter keeps, newest first: all of them, or limit of them (-1: all)
    // from the offset on, and how many it keeps in all when total is given (0 when the
    // offset is past the last).
    std::optional<QList<CallRecord>> calls(const CallFilter& filter, QString* error);
    std::optional<QList<CallRecord>> calls(const CallFilter& filter, qint64 offset, qint64 limit,
                                           QString* error, qint64* total = nullptr);
    std::optional<qint64> callCount(const CallFilter& filter, QString* error);

private:
    bool openedAs(const QSqlDatabase& db);
    // "from ... where ..." of the calls (as c) that the filter keeps; appends its values.
    QString filteredCalls(const CallFilter& filter, QVariantList* values) const;
    static bool fail(const QString& what, QString* error);
    // One write, as one transaction that holds the file's write lock from its start.
    bool writeTransaction(const std::function<bool(QSqlQuery&)>& statements, QString* error);
    bool retryWrite(const QSqlDatabase& db, const std::function<bool(QSqlQuery&)>& statements,
                    QString* error);
    static bool insertSearch(QSqlQuery& query, qint64 callId, const DirectorySearchRecord& search);

    QString m_path;
    QString m_connectionName;
    bool m_open = false;
    const std::atomic<bool>* m_giveUp = nullptr;
    bool m_numberIndex = false; // the pieces of the numbers are indexed (version 2)
    bool m_counted = false;     // the count of all calls is kept (version 2)
};
