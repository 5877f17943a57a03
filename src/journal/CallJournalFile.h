#pragma once

#include "CallRecord.h"

#include <QString>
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

    const QString& path() const { return m_path; }

    // Creates the folder and the tables when missing. A file that exists but is not a
    // journal is left untouched and refused.
    bool open(QString* error);
    bool isOpen() const { return m_open; }

    // Returns the new call's id.
    std::optional<qint64> addCall(const CallRecord& call, QString* error);
    // Replaces the outcome of one directory's search of a call.
    bool recordSearch(qint64 callId, const DirectorySearchRecord& search, QString* error);
    // Removes the calls received before the cut-off.
    bool removeCallsBefore(const QDateTime& cutoff, QString* error);
    // Newest first.
    std::optional<QList<CallRecord>> calls(const CallFilter& filter, QString* error);

private:
    bool fail(const QString& what, QString* error);

    QString m_path;
    QString m_connectionName;
    bool m_open = false;
};
