#pragma once

#include <QDateTime>
#include <QList>
#include <QMetaType>
#include <QString>

// How one directory's search of a received number went.
struct DirectorySearchRecord {
    enum class State : int {
        Searching = 0, // started, not completed yet
        Found = 1,     // completed: rows and the first found name are known
        Failed = 2,    // the search reported an error
        Skipped = 3,   // not searched: nothing to search with, or a newer number came first
    };

    QString directory; // "Private" / "Plants"
    State state = State::Searching;
    qint64 rows = 0;
    QString firstFound; // the first row's name or organisation, empty when none
};

// Where a number came from. The line is filled when the sender names it (a modem's tty).
struct CallSource {
    enum class Kind { CommandLine, Handoff };
    Kind kind = Kind::Handoff;
    QString line;

    // The stored word: "command line" / "hand-off".
    QString storedKind() const;
    static Kind kindFromStored(const QString& stored);
};

// One received number as the journal keeps it.
struct CallRecord {
    qint64 id = 0;        // the journal's row id; 0 before it is written
    QDateTime receivedAt; // UTC
    QString number;
    CallSource source;
    QList<DirectorySearchRecord> searches; // in directory order
    QString desk; // the desk's name, for a call read from the room's server journal

    const DirectorySearchRecord* search(const QString& directory) const;
};

// What the journal window asks for: calls whose number contains the text and that came on
// the given local day (both optional), newest first.
struct CallFilter {
    QString numberContains;
    QDate day; // null: any day

    // numberContains as the pattern of a LIKE with escape '\\': % and _ typed by the
    // operator are letters, not wildcards.
    QString numberPattern() const;
};

// One screen of the journal: limit calls that the filter keeps, from the offset on, newest
// first; with their count when asked.
struct CallPageRequest {
    CallFilter filter;
    qint64 offset = 0;
    qint64 limit = 0;
    bool withCount = false;
};

struct CallPage {
    qint64 offset = 0;
    qint64 total = -1; // the calls the filter keeps; -1 when not counted
    QList<CallRecord> calls;
    quint64 sequence = 0; // the journal's calls written when it was read
};

Q_DECLARE_METATYPE(CallRecord)
Q_DECLARE_METATYPE(CallPage)
Q_DECLARE_METATYPE(DirectorySearchRecord)
Q_DECLARE_METATYPE(CallFilter)
