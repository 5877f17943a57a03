#include "CallJournalFile.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// 1: calls and their searches; 2: the index of the numbers' parts.
constexpr int SchemaVersion = 2;
constexpr qint32 JournalApplicationId = CallJournalFile::ApplicationId;

const char* const Schema[] = {
    "create table if not exists calls ("
    " id integer primary key autoincrement,"
    " received_at integer not null," // milliseconds since the epoch, UTC
    " number text not null,"
    " source text not null,"
    " line text)",
    "create index if not exists calls_received_at on calls (received_at)",
    "create table if not exists call_searches ("
    " call_id integer not null references calls (id) on delete cascade,"
    " directory text not null,"
    " state integer not null,"
    " rows integer not null default 0,"
    " first_found text,"
    " primary key (call_id, directory))",
    // Every piece of three letters of every number, so that a filter by a part of a number
    // reads the calls that hold it, not all calls; kept by the triggers.
    "create virtual table if not exists call_numbers using fts5 ("
    " number, content = 'calls', content_rowid = 'id', tokenize = 'trigram')",
    "create trigger if not exists calls_number_added after insert on calls begin"
    " insert into call_numbers (rowid, number) values (new.id, new.number); end",
    "create trigger if not exists calls_number_removed after delete on calls begin"
    " insert into call_numbers (call_numbers, rowid, number)"
    " values ('delete', old.id, old.number); end",
};

// The count of all calls, kept by the triggers, so that the window opens on a journal of any
// length without counting it.
const char* const CountSchema[] = {
    "create table if not exists call_count (calls integer not null)",
    "insert into call_count select count(*) from calls"
    " where not exists (select 1 from call_count)",
    "create trigger if not exists calls_counted_in after insert on calls begin"
    " update call_count set calls = calls + 1; end",
    "create trigger if not exists calls_counted_out after delete on calls begin"
    " update call_count set calls = calls - 1; end",
};

// The calls of a journal of version 1 go into the index of version 2.
const char* const IndexCallsOfVersionOne =
    "insert into call_numbers (call_numbers) values ('rebuild')";

// A filter by a part this long or longer is answered by the index of pieces.
constexpr int IndexedPartLength = 3;

QString queryError(const QSqlQuery& query) {
    const QString text = query.lastError().text().trimmed();
    return text.isEmpty() ? QStringLiteral("unknown SQLite error") : text;
}

// A write that finds the file held by another connection is tried again this long.
constexpr qint64 WriteRetryMs = 60000;

bool isBusy(const QSqlError& error) {
    const int code = error.nativeErrorCode().toInt() & 0xff;
    return code == 5 /* SQLITE_BUSY */ || code == 6 /* SQLITE_LOCKED */;
}

// What a file holds, read without writing to it.
struct JournalShape {
    enum class Kind {
        Empty,   // no tables at all, nothing named: a new file
        Journal, // names itself a journal, or is one of version 1, written before it did
        Foreign, // somebody else's database
    };
    Kind kind = Kind::Empty;
    int version = 0;
    bool named = false; // carries the journal's application id
};

std::optional<int> pragmaValue(QSqlQuery& query, const QString& name, QString* error) {
    if (!query.exec(QStringLiteral("pragma ") + name) || !query.next()) {
        if (error)
            *error = queryError(query);
        return std::nullopt;
    }
    return query.value(0).toInt();
}

std::optional<JournalShape> shapeOf(const QSqlDatabase& db, QString* error) {
    QSqlQuery query(db);
    const std::optional<int> version = pragmaValue(query, QStringLiteral("user_version"), error);
    const std::optional<int> application =
        version ? pragmaValue(query, QStringLiteral("application_id"), error) : std::nullopt;
    if (!application)
        return std::nullopt;
    JournalShape shape;
    shape.version = *version;
    if (*application == JournalApplicationId) {
        shape.kind = JournalShape::Kind::Journal;
        shape.named = true;
        return shape;
    }
    if (*application != 0) {
        shape.kind = JournalShape::Kind::Foreign;
        return shape;
    }
    if (!query.exec(QStringLiteral("select count(*) from sqlite_master")) || !query.next()) {
        if (error)
            *error = queryError(query);
        return std::nullopt;
    }
    const bool anyObject = query.value(0).toInt() > 0;
    if (!anyObject && *version == 0)
        return shape;
    // The journal of version 1 named itself only by its tables and their columns.
    const bool oldJournal =
        *version == 1 &&
        query.exec(QStringLiteral("select id, received_at, number, source, line from calls "
                                  "limit 0")) &&
        query.exec(QStringLiteral("select call_id, directory, state, rows, first_found from "
                                  "call_searches limit 0"));
    shape.kind = oldJournal ? JournalShape::Kind::Journal : JournalShape::Kind::Foreign;
    return shape;
}

} // namespace

bool CallJournalFile::isNamedJournal(const QString& path) {
    // A database file's header: its magic text, and the application id at byte 68, big-endian.
    constexpr qint64 HeaderBytes = 72;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray header = file.read(HeaderBytes);
    if (header.size() < HeaderBytes || !header.startsWith(QByteArrayLiteral("SQLite format 3\0")))
        return false;
    const auto byte = [&header](int at) { return quint32(quint8(header[at])); };
    return qint32(byte(68) << 24 | byte(69) << 16 | byte(70) << 8 | byte(71)) == ApplicationId;
}

CallJournalFile::CallJournalFile(QString path, QString connectionName)
    : m_path(std::move(path))
    , m_connectionName(std::move(connectionName)) {}

// The handle is a temporary that is gone before removeDatabase runs; a named variable here would
// still be using the connection when Qt drops it. The false argument keeps the lookup from opening
// the file just to close it.
CallJournalFile::~CallJournalFile() {
    if (QSqlDatabase::contains(m_connectionName)) {
        QSqlDatabase::database(m_connectionName, false).close();
        QSqlDatabase::removeDatabase(m_connectionName);
    }
}

// Returns false in every case, so a caller can report and leave in one statement; a null error
// pointer drops the text.
bool CallJournalFile::fail(const QString& what, QString* error) {
    if (error)
        *error = what;
    return false;
}

bool CallJournalFile::open(QString* error) {
    if (m_open)
        return true;
    const QFileInfo info(m_path);
    // The folder holds nobody else's files; it is private to the operator.
    if (!info.absoluteDir().exists()) {
        if (!QDir().mkpath(info.absolutePath()))
            return fail(QStringLiteral("cannot create the folder %1").arg(info.absolutePath()),
                        error);
        QFile::setPermissions(info.absolutePath(),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    // A new journal is made here, 0600 from its first byte (SQLite gives its side files the
    // same mode): the callers' numbers are the operator's business alone. A name that is
    // taken, by a file or by a link, is never created through.
    bool fresh = false;
    const QByteArray nativePath = QFile::encodeName(m_path);
    const int made =
        ::open(nativePath.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
               S_IRUSR | S_IWUSR);
    if (made >= 0) {
        ::close(made);
        fresh = true;
    } else if (errno != EEXIST) {
        return fail(QStringLiteral("cannot create %1: %2")
                        .arg(m_path, QString::fromLocal8Bit(std::strerror(errno))),
                    error);
    } else {
        struct stat target {};
        if (::stat(nativePath.constData(), &target) != 0)
            return fail(
                QStringLiteral("%1 is a link to nothing; it is not a call journal").arg(m_path),
                error);
        // An empty regular file of our own is a journal whose first write never came.
        struct stat entry {};
        fresh = ::lstat(nativePath.constData(), &entry) == 0 && S_ISREG(entry.st_mode) &&
                entry.st_size == 0 && entry.st_uid == ::geteuid();
    }

    QSqlDatabase db = QSqlDatabase::contains(m_connectionName)
                          ? QSqlDatabase::database(m_connectionName, false)
                          : QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connectionName);
    db.setDatabaseName(m_path);
    db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
    if (!db.open())
        return fail(db.lastError().text(), error);

    // A file that is not a database fails here, before anything is written to it.
    std::optional<JournalShape> shape = shapeOf(db, error);
    if (!shape) {
        db.close();
        return false;
    }
    if (!fresh && shape->kind != JournalShape::Kind::Journal) {
        db.close();
        return fail(QStringLiteral("%1 is not a call journal; it is left untouched").arg(m_path),
                    error);
    }
    if (shape->version > SchemaVersion) {
        db.close();
        return fail(QStringLiteral("the journal was written by a newer program (version %1)")
                        .arg(shape->version),
                    error);
    }
    QSqlQuery query(db);
    query.exec(QStringLiteral("pragma foreign_keys = on"));
    // The pages a window reads again and again (the newest calls, the index of the numbers)
    // stay in the connection's cache: 16 MB, not SQLite's 2.
    query.exec(QStringLiteral("pragma cache_size = -16384"));
    const bool current =
        shape->kind == JournalShape::Kind::Journal && shape->version == SchemaVersion;
    // A journal of an older version that cannot be brought up to date (a read-only disk)
    // is still read as it is.
    const bool readable = shape->kind == JournalShape::Kind::Journal && shape->version >= 1;
    if (current && shape->named) {
        // Nothing to create: a journal on a read-only disk can still be read.
        return openedAs(db);
    }
    // Made or brought up to date in one write; another shell may be doing the same.
    bool foreign = false;
    QString reason;
    const bool written = retryWrite(
        db,
        [&foreign, &db, &shape](QSqlQuery& statement) {
            // Read again under the write lock: what another program made meanwhile is its own.
            const std::optional<JournalShape> now = shapeOf(db, nullptr);
            if (now && now->kind == JournalShape::Kind::Foreign) {
                foreign = true;
                return false;
            }
            for (const char* text : Schema)
                if (!statement.exec(QString::fromLatin1(text)))
                    return false;
            for (const char* text : CountSchema)
                if (!statement.exec(QString::fromLatin1(text)))
                    return false;
            if (shape->version < 2 && !statement.exec(QString::fromLatin1(IndexCallsOfVersionOne)))
                return false;
            // The journal names itself, so that no other file is ever taken for one.
            return statement.exec(
                       QStringLiteral("pragma application_id = %1").arg(JournalApplicationId)) &&
                   statement.exec(QStringLiteral("pragma user_version = %1").arg(SchemaVersion));
        },
        &reason);
    if (foreign)
        reason = QStringLiteral("%1 is not a call journal; it is left untouched").arg(m_path);
    if (!written && !readable) { // a journal that cannot be named now still reads as it is
        db.close();
        return fail(reason, error);
    }
    return openedAs(db);
}

bool CallJournalFile::openedAs(const QSqlDatabase& db) {
    QSqlQuery query(db);
    const auto exists = [&query](const char* name) {
        return query.exec(QStringLiteral("select 1 from sqlite_master where name = '%1'")
                              .arg(QLatin1String(name))) &&
               query.next();
    };
    m_numberIndex = exists("calls_number_added");
    m_counted = exists("calls_counted_out");
    m_open = true;
    return true;
}

bool CallJournalFile::writeTransaction(const std::function<bool(QSqlQuery&)>& statements,
                                       QString* error) {
    if (!m_open && !open(error))
        return false;
    return retryWrite(QSqlDatabase::database(m_connectionName, false), statements, error);
}

bool CallJournalFile::retryWrite(const QSqlDatabase& db,
                                 const std::function<bool(QSqlQuery&)>& statements,
                                 QString* error) {
    QElapsedTimer waited;
    waited.start();
    for (;;) {
        QSqlQuery query(db);
        // Immediate: the file's write lock is taken first, so two shells on one journal wait
        // for each other (the busy time-out) instead of failing at once in a deadlock.
        bool done = query.exec(QStringLiteral("begin immediate"));
        const bool begun = done;
        done = done && statements(query);
        done = done && query.exec(QStringLiteral("commit"));
        if (done)
            return true;
        const QSqlError failure = query.lastError();
        if (begun)
            QSqlQuery(db).exec(QStringLiteral("rollback"));
        // Another shell holds the file longer than the busy time-out: the whole transaction
        // again, nothing of it lost, until the file has been held for a minute.
        if (!isBusy(failure) || waited.elapsed() > WriteRetryMs || (m_giveUp && *m_giveUp))
            return fail(failure.text().trimmed().isEmpty() ? QStringLiteral("unknown SQLite error")
                                                           : failure.text().trimmed(),
                        error);
    }
}

std::optional<qint64> CallJournalFile::addCall(const CallRecord& call, QString* error) {
    qint64 id = 0;
    const bool written = writeTransaction(
        [&](QSqlQuery& query) {
            query.prepare(QStringLiteral(
                "insert into calls (received_at, number, source, line) values (?, ?, ?, ?)"));
            query.addBindValue(call.receivedAt.toMSecsSinceEpoch());
            query.addBindValue(call.number);
            query.addBindValue(call.source.storedKind());
            query.addBindValue(call.source.line.isEmpty() ? QVariant()
                                                          : QVariant(call.source.line));
            if (!query.exec())
                return false;
            id = query.lastInsertId().toLongLong();
            for (const DirectorySearchRecord& search : call.searches)
                if (!insertSearch(query, id, search))
                    return false;
            return true;
        },
        error);
    return written ? std::optional<qint64>(id) : std::nullopt;
}

bool CallJournalFile::insertSearch(QSqlQuery& query, qint64 callId,
                                   const DirectorySearchRecord& search) {
    query.prepare(QStringLiteral("insert or replace into call_searches (call_id, directory, "
                                 "state, rows, first_found) values (?, ?, ?, ?, ?)"));
    query.addBindValue(callId);
    query.addBindValue(search.directory);
    query.addBindValue(int(search.state));
    query.addBindValue(search.rows);
    query.addBindValue(search.firstFound);
    return query.exec();
}

bool CallJournalFile::recordSearch(qint64 callId, const DirectorySearchRecord& search,
                                   QString* error) {
    return writeTransaction([&](QSqlQuery& query) { return insertSearch(query, callId, search); },
                            error);
}

std::optional<qint64> CallJournalFile::removeCallsBefore(const QDateTime& cutoff, int batch,
                                                         QString* error) {
    const qint64 before = cutoff.toMSecsSinceEpoch();
    qint64 removed = 0;
    // The oldest first, one batch a transaction: a writer waits for one batch, not for all.
    const QString oldest = QStringLiteral(
        "(select id from calls where received_at < ? order by received_at, id limit ?)");
    const bool done = writeTransaction(
        [&](QSqlQuery& query) {
            query.prepare(QStringLiteral("delete from call_searches where call_id in ") + oldest);
            query.addBindValue(before);
            query.addBindValue(batch);
            if (!query.exec())
                return false;
            query.prepare(QStringLiteral("delete from calls where id in ") + oldest);
            query.addBindValue(before);
            query.addBindValue(batch);
            if (!query.exec())
                return false;
            removed = query.numRowsAffected();
            return true;
        },
        error);
    return done ? std::optional<qint64>(removed) : std::nullopt;
}

QString CallJournalFile::filteredCalls(const CallFilter& filter, QVariantList* values) const {
    QString from = QStringLiteral(" from calls c");
    QString where = QStringLiteral(" where 1 = 1");
    const QString& part = filter.numberContains;
    if (!part.isEmpty()) {
        if (m_numberIndex && part.toUcs4().size() >= IndexedPartLength) {
            // The calls that hold the part, found by its pieces, then read by their ids.
            from = QStringLiteral(" from call_numbers f cross join calls c on c.id = f.rowid");
            where += QStringLiteral(" and call_numbers match ?");
            *values << QLatin1Char('"') +
                           QString(part).replace(QLatin1Char('"'), QStringLiteral("\"\"")) +
                           QLatin1Char('"');
        } else {
            where += QStringLiteral(" and c.number like ? escape '\\'");
            *values << filter.numberPattern();
        }
    }
    if (filter.day.isValid()) {
        where += QStringLiteral(" and c.received_at >= ? and c.received_at < ?");
        *values << filter.day.startOfDay().toMSecsSinceEpoch()
                << filter.day.addDays(1).startOfDay().toMSecsSinceEpoch();
    }
    return from + where;
}

std::optional<qint64> CallJournalFile::callCount(const CallFilter& filter, QString* error) {
    if (!m_open && !open(error))
        return std::nullopt;
    QVariantList values;
    QSqlQuery query(QSqlDatabase::database(m_connectionName, false));
    query.setForwardOnly(true);
    const bool all = filter.numberContains.isEmpty() && !filter.day.isValid();
    query.prepare(all && m_counted
                      ? QStringLiteral("select calls from call_count")
                      : QStringLiteral("select count(*)") + filteredCalls(filter, &values));
    for (const QVariant& value : values)
        query.addBindValue(value);
    if (!query.exec() || !query.next()) {
        fail(queryError(query), error);
        return std::nullopt;
    }
    return query.value(0).toLongLong();
}

std::optional<QList<CallRecord>> CallJournalFile::calls(const CallFilter& filter, QString* error) {
    return calls(filter, 0, -1, error);
}

std::optional<QList<CallRecord>> CallJournalFile::calls(const CallFilter& filter, qint64 offset,
                                                        qint64 limit, QString* error,
                                                        qint64* total) {
    if (!m_open && !open(error))
        return std::nullopt;
    QSqlDatabase db = QSqlDatabase::database(m_connectionName, false);
    QVariantList values;
    const QString filtered = filteredCalls(filter, &values);
    values << limit << offset;
    QSqlQuery query(db);
    query.setForwardOnly(true);
    // The screen's calls first, then the searches of those calls alone.
    // Counted in the same reading of the filtered calls (the count of all is kept apart).
    const bool counted = total && !(filter.numberContains.isEmpty() && !filter.day.isValid());
    if (total && !counted) {
        const std::optional<qint64> all = callCount(filter, error);
        if (!all)
            return std::nullopt;
        *total = *all;
    }
    query.prepare(
        QStringLiteral("select c.id, c.received_at, c.number, c.source, c.line, "
                       "s.directory, s.state, s.rows, s.first_found, c.total from "
                       "(select c.id, c.received_at, c.number, c.source, c.line, ") +
        (counted ? QStringLiteral("count(*) over () as total") : QStringLiteral("0 as total")) +
        filtered +
        QStringLiteral(" order by c.received_at desc, c.id desc limit ? offset ?) c "
                       "left join call_searches s on s.call_id = c.id "
                       // Private, then Plants
                       "order by c.received_at desc, c.id desc, s.directory desc"));
    for (const QVariant& value : values)
        query.addBindValue(value);
    if (!query.exec()) {
        fail(queryError(query), error);
        return std::nullopt;
    }
    QList<CallRecord> calls;
    if (counted)
        *total = 0; // no call: none beyond the offset either
    while (query.next()) {
        if (counted)
            *total = query.value(9).toLongLong();
        const qint64 id = query.value(0).toLongLong();
        if (calls.isEmpty() || calls.last().id != id) {
            CallRecord call;
            call.id = id;
            call.receivedAt = QDateTime::fromMSecsSinceEpoch(query.value(1).toLongLong(), Qt::UTC);
            call.number = query.value(2).toString();
            call.source.kind = CallSource::kindFromStored(query.value(3).toString());
            call.source.line = query.value(4).toString();
            calls.append(call);
        }
        if (query.value(5).isNull())
            continue;
        DirectorySearchRecord search;
        search.directory = query.value(5).toString();
        search.state = DirectorySearchRecord::State(query.value(6).toInt());
        search.rows = query.value(7).toLongLong();
        search.firstFound = query.value(8).toString();
        calls.last().searches.append(search);
    }
    if (query.lastError().isValid()) {
        fail(queryError(query), error);
        return std::nullopt;
    }
    return calls;
}
