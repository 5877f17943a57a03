#include "CallJournalFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

namespace {

constexpr int SchemaVersion = 1;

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
};

QString queryError(const QSqlQuery& query) {
    const QString text = query.lastError().text().trimmed();
    return text.isEmpty() ? QStringLiteral("unknown SQLite error") : text;
}

} // namespace

CallJournalFile::CallJournalFile(QString path, QString connectionName)
    : m_path(std::move(path))
    , m_connectionName(std::move(connectionName)) {}

CallJournalFile::~CallJournalFile() {
    if (QSqlDatabase::contains(m_connectionName)) {
        QSqlDatabase::database(m_connectionName, false).close();
        QSqlDatabase::removeDatabase(m_connectionName);
    }
}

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
    QSqlDatabase db = QSqlDatabase::contains(m_connectionName)
                          ? QSqlDatabase::database(m_connectionName, false)
                          : QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connectionName);
    const bool created = !QFileInfo::exists(m_path);
    db.setDatabaseName(m_path);
    db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
    if (!db.open())
        return fail(db.lastError().text(), error);

    QSqlQuery query(db);
    // A file that is not a database fails here, before anything is written to it.
    if (!query.exec(QStringLiteral("pragma user_version")) || !query.next()) {
        const QString reason = queryError(query);
        db.close();
        return fail(reason, error);
    }
    const int version = query.value(0).toInt();
    if (version > SchemaVersion) {
        db.close();
        return fail(
            QStringLiteral("the journal was written by a newer program (version %1)").arg(version),
            error);
    }
    query.exec(QStringLiteral("pragma foreign_keys = on"));
    if (version == SchemaVersion) {
        // Nothing to create: a journal on a read-only disk can still be read.
        m_open = true;
        return true;
    }
    if (!db.transaction()) {
        const QString reason = db.lastError().text();
        db.close();
        return fail(reason, error);
    }
    for (const char* statement : Schema) {
        if (!query.exec(QString::fromLatin1(statement))) {
            const QString reason = queryError(query);
            db.rollback();
            db.close();
            return fail(reason, error);
        }
    }
    // The callers' numbers are the operator's business alone (SQLite gives its side files
    // the same mode).
    if (created)
        QFile::setPermissions(m_path, QFile::ReadOwner | QFile::WriteOwner);
    if (!query.exec(QStringLiteral("pragma user_version = %1").arg(SchemaVersion)) ||
        !db.commit()) {
        const QString reason =
            query.lastError().isValid() ? queryError(query) : db.lastError().text();
        db.rollback();
        db.close();
        return fail(reason, error);
    }
    m_open = true;
    return true;
}

std::optional<qint64> CallJournalFile::addCall(const CallRecord& call, QString* error) {
    if (!m_open && !open(error))
        return std::nullopt;
    QSqlDatabase db = QSqlDatabase::database(m_connectionName, false);
    if (!db.transaction()) {
        fail(db.lastError().text(), error);
        return std::nullopt;
    }
    QSqlQuery query(db);
    query.prepare(QStringLiteral(
        "insert into calls (received_at, number, source, line) values (?, ?, ?, ?)"));
    query.addBindValue(call.receivedAt.toMSecsSinceEpoch());
    query.addBindValue(call.number);
    query.addBindValue(call.source.storedKind());
    query.addBindValue(call.source.line.isEmpty() ? QVariant() : QVariant(call.source.line));
    if (!query.exec()) {
        fail(queryError(query), error);
        db.rollback();
        return std::nullopt;
    }
    const qint64 id = query.lastInsertId().toLongLong();
    query.prepare(QStringLiteral("insert into call_searches (call_id, directory, state, rows, "
                                 "first_found) values (?, ?, ?, ?, ?)"));
    for (const DirectorySearchRecord& search : call.searches) {
        query.addBindValue(id);
        query.addBindValue(search.directory);
        query.addBindValue(int(search.state));
        query.addBindValue(search.rows);
        query.addBindValue(search.firstFound);
        if (!query.exec()) {
            fail(queryError(query), error);
            db.rollback();
            return std::nullopt;
        }
    }
    if (!db.commit()) {
        fail(db.lastError().text(), error);
        db.rollback();
        return std::nullopt;
    }
    return id;
}

bool CallJournalFile::recordSearch(qint64 callId, const DirectorySearchRecord& search,
                                   QString* error) {
    if (!m_open && !open(error))
        return false;
    QSqlDatabase db = QSqlDatabase::database(m_connectionName, false);
    QSqlQuery query(db);
    // One statement is its own transaction.
    query.prepare(QStringLiteral("insert or replace into call_searches (call_id, directory, "
                                 "state, rows, first_found) values (?, ?, ?, ?, ?)"));
    query.addBindValue(callId);
    query.addBindValue(search.directory);
    query.addBindValue(int(search.state));
    query.addBindValue(search.rows);
    query.addBindValue(search.firstFound);
    if (!query.exec())
        return fail(queryError(query), error);
    return true;
}

bool CallJournalFile::removeCallsBefore(const QDateTime& cutoff, QString* error) {
    if (!m_open && !open(error))
        return false;
    QSqlDatabase db = QSqlDatabase::database(m_connectionName, false);
    if (!db.transaction())
        return fail(db.lastError().text(), error);
    QSqlQuery query(db);
    const qint64 before = cutoff.toMSecsSinceEpoch();
    query.prepare(QStringLiteral("delete from call_searches where call_id in "
                                 "(select id from calls where received_at < ?)"));
    query.addBindValue(before);
    bool done = query.exec();
    if (done) {
        query.prepare(QStringLiteral("delete from calls where received_at < ?"));
        query.addBindValue(before);
        done = query.exec();
    }
    if (!done) {
        fail(queryError(query), error);
        db.rollback();
        return false;
    }
    if (!db.commit()) {
        fail(db.lastError().text(), error);
        db.rollback();
        return false;
    }
    return true;
}

std::optional<QList<CallRecord>> CallJournalFile::calls(const CallFilter& filter, QString* error) {
    if (!m_open && !open(error))
        return std::nullopt;
    QSqlDatabase db = QSqlDatabase::database(m_connectionName, false);
    QString where = QStringLiteral(" where 1 = 1");
    QVariantList values;
    if (!filter.numberContains.isEmpty()) {
        where += QStringLiteral(" and c.number like ? escape '\\'");
        values << filter.numberPattern();
    }
    if (filter.day.isValid()) {
        where += QStringLiteral(" and c.received_at >= ? and c.received_at < ?");
        values << filter.day.startOfDay().toMSecsSinceEpoch()
               << filter.day.addDays(1).startOfDay().toMSecsSinceEpoch();
    }
    QSqlQuery query(db);
    query.setForwardOnly(true);
    query.prepare(
        QStringLiteral("select c.id, c.received_at, c.number, c.source, c.line, "
                       "s.directory, s.state, s.rows, s.first_found "
                       "from calls c left join call_searches s on s.call_id = c.id") +
        where +
        QStringLiteral(
            " order by c.received_at desc, c.id desc, s.directory desc")); // Private, then Plants
    for (const QVariant& value : values)
        query.addBindValue(value);
    if (!query.exec()) {
        fail(queryError(query), error);
        return std::nullopt;
    }
    QList<CallRecord> calls;
    while (query.next()) {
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
