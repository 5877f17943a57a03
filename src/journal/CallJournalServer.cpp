/*
 * Drains the local queue into PostgreSQL batch by batch and reads the room's calls back from
 * there. A wake, or the retry timer, starts a loop that sends until the queue is empty or a batch
 * fails; a failure arms the timer. A batch is read from SQLite, committed on the server and only
 * then deleted locally. Sending and reading share one server connection, opened on demand; a
 * failed send or read there clears the ready flag, so the next use connects and checks the tables
 * again.
 */
#include "CallJournalServer.h"

#include "CallJournalFile.h"
#include "CallJournalOutbox.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTimer>
#include <QVariant>

#include <algorithm>

// Run in order up to the closing null pointer, which the loop relies on. The calls table comes
// first because the searches refer to it; the two primary keys are what the inserts' on conflict
// clauses match.
const char* const ServerJournalTables[] = {
    "create table if not exists quorvex_calls ("
    " call_uid uuid primary key,"
    " desk text not null,"
    " received_at timestamptz not null,"
    " number text not null,"
    " source text not null,"
    " line text,"
    " arrived_at timestamptz not null default now())",
    "create index if not exists quorvex_calls_received_at on quorvex_calls (received_at)",
    "create table if not exists quorvex_call_searches ("
    " call_uid uuid not null references quorvex_calls (call_uid) on delete cascade,"
    " directory text not null,"
    " state integer not null,"
    " rows bigint not null default 0,"
    " first_found text,"
    " primary key (call_uid, directory))",
    nullptr,
};

namespace {

// 450 waiting rows go as 200, 200 and 50, and a fourth pass that finds nothing ends the loop.
constexpr int BatchRows = 200;

// The columns the sender writes; a table without one of them is of another shape.
const char* const ShapeChecks[] = {
    "select call_uid, desk, received_at, number, source, line from quorvex_calls limit 0",
    "select call_uid, directory, state, rows, first_found from quorvex_call_searches limit 0",
};

// The bound time is in milliseconds; dividing by 1000.0 rather than 1000 keeps the fraction, so
// 1500 becomes 1.5 seconds. A call already there is left as it is.
const QString InsertCall = QStringLiteral(
    "insert into quorvex_calls (call_uid, desk, received_at, number, source, line) "
    "values (?::uuid, ?, to_timestamp(?::bigint / 1000.0), ?, ?, ?) on conflict (call_uid) do "
    "nothing");
// The last outcome written wins, which is why rows must go out in seq order; a repeated batch ends
// in the same values.
const QString InsertSearch = QStringLiteral(
    "insert into quorvex_call_searches (call_uid, directory, state, rows, first_found) "
    "values (?::uuid, ?, ?, ?, ?) on conflict (call_uid, directory) do update set "
    "state = excluded.state, rows = excluded.rows, first_found = excluded.first_found");

QString errorText(const QSqlError& error) {
    const QString text = error.text().trimmed();
    return text.isEmpty() ? QStringLiteral("unknown error") : text;
}

// SQLSTATE class 42: the server answered and refused (no rights, no such table or column);
// anything else is a server that is not there now.
bool isRefusal(const QSqlError& error) {
    return error.nativeErrorCode().startsWith(QStringLiteral("42"));
}

} // namespace

// The object's address in both names keeps the connections of two live senders apart.
CallJournalServer::CallJournalServer(QString journalPath, ConnectionSetting server, QObject* parent)
    : QObject(parent)
    , m_journalPath(std::move(journalPath))
    , m_server(std::move(server))
    , m_localName(QStringLiteral("call-journal-outbox-%1").arg(quintptr(this)))
    , m_serverName(QStringLiteral("call-journal-server-%1").arg(quintptr(this)))
    , m_retry(new QTimer(this)) {
    m_retry->setSingleShot(true);
    connect(m_retry, &QTimer::timeout, this, &CallJournalServer::send);
}

CallJournalServer::~CallJournalServer() {
    close();
}

void CallJournalServer::close() {
    m_retry->stop();
    closeConnection(m_localName);
    closeConnection(m_serverName);
    m_localOpen = m_serverReady = false;
}

// During a pause new rows just wait and cannot cut it short; the due send reads the table afresh
// and finds them.
void CallJournalServer::wake() {
    if (!m_retry->isActive())
        send();
}

bool CallJournalServer::ensureLocal(QString* error) {
    if (!m_localOpen)
        m_localOpen = openOutboxConnection(m_journalPath, m_localName, error);
    return m_localOpen;
}

bool CallJournalServer::ensureServer(QString* error, bool* refused) {
    if (m_serverReady)
        return true;
    // A server that vanishes from the network mid-statement is given up on in seconds, not
    // hours, so the sender retries and the shell's end never waits long for it. A Unix
    // socket ignores these.
    ConnectionSetting setting = m_server;
    // An option the setting already names keeps its value. With these, an idle dead connection is
    // noticed after about 5 + 3 * 2 = 11 seconds, and unacknowledged data is given up after 15000
    // ms.
    for (const char* keepalive : {"keepalives_idle=5", "keepalives_interval=2",
                                  "keepalives_count=3", "tcp_user_timeout=15000"}) {
        const QString name = QString::fromLatin1(keepalive).section(QLatin1Char('='), 0, 0);
        if (!setting.connectOptions.contains(name + QLatin1Char('=')))
            setting.connectOptions +=
                (setting.connectOptions.isEmpty() ? QString() : QStringLiteral(";")) +
                QString::fromLatin1(keepalive);
    }
    const QString where = m_server.displayName() + QStringLiteral(": ");
    QString openError;
    if (!openConnection(setting, m_serverName, &openError)) {
        *error = where + openError;
        return false;
    }
    QSqlDatabase db = QSqlDatabase::database(m_serverName, false);
    QSqlQuery query(db);
    // Limit 0 fetches nothing but makes the server resolve the table and columns. Only 42P01, no
    // such table, leads to creating; any other failure is left to the checks below.
    if (!query.exec(QString::fromLatin1(ShapeChecks[0])) &&
        query.lastError().nativeErrorCode() == QStringLiteral("42P01")) {
        // No journal there yet: made here when this role may.
        bool created = db.transaction();
        for (const char* const* statement = ServerJournalTables; created && *statement; ++statement)
            created = query.exec(QString::fromLatin1(*statement));
        if (!created || !db.commit()) {
            *error = where + QStringLiteral("cannot create the journal's tables: ") +
                     errorText(query.lastError().isValid() ? query.lastError() : db.lastError());
            *refused = isRefusal(query.lastError());
            db.rollback();
            db.close();
            return false;
        }
    }
    // Run after creating as well, since create if not exists passes over an existing table
    // whatever its columns.
    for (const char* check : ShapeChecks) {
        if (!query.exec(QString::fromLatin1(check))) {
            *refused = isRefusal(query.lastError());
            *error = where +
                     (*refused ? QStringLiteral("the journal there is of another shape or not "
                                                "readable: ")
                               : QString()) +
                     errorText(query.lastError());
            db.close();
            return false;
        }
    }
    m_serverReady = true;
    return true;
}

int CallJournalServer::sendBatch(QString* error, bool* refused) {
    // The journal makes its file with the first call; never this side.
    // The journal makes its file with the first call and names it then; never this side. A
    // file it is still making, or refused, has nothing to send: its first call wakes this
    // sender again.
    if (!m_localOpen && !CallJournalFile::isNamedJournal(m_journalPath))
        return 0;
    if (!ensureLocal(error))
        return -1;
    QSqlQuery local(QSqlDatabase::database(m_localName, false));
    local.setForwardOnly(true);
    if (!local.exec(QStringLiteral("select seq, call_uid, desk, received_at, number, source, line, "
                                   "directory, state, rows, first_found from server_outbox "
                                   "order by seq limit %1")
                        .arg(BatchRows))) {
        *error = m_journalPath + QStringLiteral(": ") + errorText(local.lastError());
        return -1;
    }
    struct Entry {
        qint64 seq;
        QVariantList values;
        bool isCall;
    };
    QList<Entry> batch;
    while (local.next()) {
        Entry entry{local.value(0).toLongLong(), {}, local.value(7).isNull()};
        // The values follow the order of the placeholders in InsertCall and InsertSearch; change
        // them together. A null directory marks a call, and an outcome leaves out the desk.
        if (entry.isCall)
            entry.values = {local.value(1), local.value(2), local.value(3),
                            local.value(4), local.value(5), local.value(6)};
        else
            entry.values = {local.value(1), local.value(7), local.value(8), local.value(9),
                            local.value(10)};
        batch.append(entry);
    }
    // Ends the read before the network is touched, so a slow server does not leave a SQLite read
    // lock in the journal's way.
    local.finish();
    if (batch.isEmpty())
        return 0;
    if (!ensureServer(error, refused))
        return -1;

    QSqlDatabase server = QSqlDatabase::database(m_serverName, false);
    QSqlQuery query(server);
    bool sent = server.transaction();
    for (qsizetype i = 0; sent && i < batch.size(); ++i) {
        query.prepare(batch[i].isCall ? InsertCall : InsertSearch);
        for (const QVariant& value : batch[i].values)
            query.addBindValue(value);
        sent = query.exec();
    }
    // One failed row undoes the whole batch, and closing makes the next attempt start from a fresh
    // connection. A failed commit leaves no error in the query, so the connection's is taken.
    if (!sent || !server.commit()) {
        const QSqlError failure =
            query.lastError().isValid() ? query.lastError() : server.lastError();
        *refused = isRefusal(failure);
        *error = m_server.displayName() + QStringLiteral(": ") + errorText(failure);
        server.rollback();
        server.close();
        m_serverReady = false;
        return -1;
    }
    // Only now: a crash before this line sends the batch again, which changes nothing there.
    local.prepare(QStringLiteral("delete from server_outbox where seq <= ?"));
    // Rows queued while the batch was under way have higher numbers and stay: with 200 as the last
    // one sent, a call added meanwhile gets 201 or more.
    local.addBindValue(batch.last().seq);
    if (!local.exec()) {
        *error = m_journalPath + QStringLiteral(": ") + errorText(local.lastError());
        return -1;
    }
    emit delivered(int(batch.size()));
    return int(batch.size());
}

// Emits exactly one roomCallsRead per request, with an empty list and the reason on failure. It
// neither waits for the retry pause nor alters it.
void CallJournalServer::readRoomCalls(quint64 request, const CallFilter& filter) {
    QString error;
    bool refused = false;
    QList<CallRecord> calls;
    if (!ensureServer(&error, &refused)) {
        emit roomCallsRead(request, calls, error);
        return;
    }
    QString where = QStringLiteral(" where true");
    QVariantList values;
    if (!filter.numberContains.isEmpty()) {
        where += QStringLiteral(" and number like ? escape '\\'");
        values << filter.numberPattern();
    }
    // From the local start of the day up to, not including, the next day's start; this also fits
    // days of 23 or 25 hours.
    if (filter.day.isValid()) {
        where += QStringLiteral(" and received_at >= to_timestamp(?::bigint / 1000.0) and "
                                "received_at < to_timestamp(?::bigint / 1000.0)");
        values << filter.day.startOfDay().toMSecsSinceEpoch()
               << filter.day.addDays(1).startOfDay().toMSecsSinceEpoch();
    }
    QSqlQuery query(QSqlDatabase::database(m_serverName, false));
    query.setForwardOnly(true);
    // The limit sits inside the subselect so that it counts calls, not joined rows, and cuts no
    // call's outcomes short. The left join keeps calls without outcomes, and call_uid in the order
    // keeps the rows of one call together when times are equal.
    query.prepare(
        QStringLiteral("select c.call_uid, (extract(epoch from c.received_at) * 1000)::bigint, "
                       "c.number, c.source, c.line, c.desk, s.directory, s.state, s.rows, "
                       "s.first_found from (select * from quorvex_calls") +
        where +
        QStringLiteral(" order by received_at desc, call_uid limit %1) c left join "
                       "quorvex_call_searches s using (call_uid) order by c.received_at desc, "
                       "c.call_uid, s.directory desc") // Private, then Plants
            .arg(MostRoomCalls));
    for (const QVariant& value : values)
        query.addBindValue(value);
    if (!query.exec()) {
        error = m_server.displayName() + QStringLiteral(": ") + errorText(query.lastError());
        closeConnection(m_serverName);
        m_serverReady = false;
        emit roomCallsRead(request, calls, error);
        return;
    }
    QString lastUid;
    while (query.next()) {
        const QString uid = query.value(0).toString();
        // A call with two outcomes comes as two neighbouring rows: the first makes the record, the
        // second only adds its outcome.
        if (calls.isEmpty() || uid != lastUid) {
            CallRecord call;
            call.receivedAt = QDateTime::fromMSecsSinceEpoch(query.value(1).toLongLong(), Qt::UTC);
            call.number = query.value(2).toString();
            call.source.kind = CallSource::kindFromStored(query.value(3).toString());
            call.source.line = query.value(4).toString();
            call.desk = query.value(5).toString();
            calls.append(call);
            lastUid = uid;
        }
        // The left join's empty side: a stored outcome has a directory, which is part of the
        // primary key.
        if (query.value(6).isNull())
            continue;
        calls.last().searches.append({query.value(6).toString(),
                                      DirectorySearchRecord::State(query.value(7).toInt()),
                                      query.value(8).toLongLong(), query.value(9).toString()});
    }
    emit roomCallsRead(request, calls, error);
}

void CallJournalServer::send() {
    for (;;) {
        QString error;
        bool refused = false;
        const int rows = sendBatch(&error, &refused);
        if (rows < 0) {
            retryLater(error);
            return;
        }
        if (rows == 0) {
            // The pause goes back to its start only when the queue is empty, not after each batch
            // that got through.
            m_retryMs = FirstRetryMs;
            return;
        }
    }
}

void CallJournalServer::retryLater(const QString& error) {
    // Never cleared, so one sender reports at most one problem in its life.
    if (!m_told) {
        m_told = true;
        emit problem(error);
    }
    // Started before doubling: the pauses run 500, 1000, 2000, 4000, 8000, then 15000 ms and stay
    // there.
    m_retry->start(m_retryMs);
    m_retryMs = std::min(m_retryMs * 2, LongestRetryMs);
}
