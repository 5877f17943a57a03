#include "ResultCursor.h"

#include "CaseFoldingLike.h"

#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>

#include <libpq-fe.h>
#include <poll.h>
#include <sqlite3.h>

#include <cerrno>

#include <vector>

namespace {

// How often a PostgreSQL command that the server works on looks whether it is to be stopped.
constexpr int InterruptPollMs = 50;

// The file's name with the driver's words, as when the file is opened: "database is locked"
// alone would not say which file another program holds.
QString sqliteErrorText(sqlite3* handle) {
    const QString message = QString::fromUtf8(sqlite3_errmsg(handle));
    const char* file = sqlite3_db_filename(handle, "main");
    return file && *file ? QString::fromUtf8(file) + QStringLiteral(": ") + message : message;
}

// The handle is borrowed from the connection while the statement is owned here, so the cursor must
// be destroyed before the connection closes.
class SqliteCursor : public ResultCursor {
public:
    SqliteCursor(sqlite3* handle, int columnCount)
        : ResultCursor(columnCount)
        , m_handle(handle) {}
    ~SqliteCursor() override { sqlite3_finalize(m_statement); }

    bool start(const QString& sql, const QVariantList& parameters, QString* error) {
        const QByteArray text = sql.toUtf8();
        if (sqlite3_prepare_v2(m_handle, text.constData(), int(text.size()), &m_statement,
                               nullptr) != SQLITE_OK) {
            *error = sqliteErrorText(m_handle);
            return false;
        }
        for (int i = 0; i < parameters.size(); ++i) {
            // SQLite numbers parameters from 1. SQLITE_TRANSIENT makes it copy the bytes, which is
            // needed because value is destroyed at the end of each pass. A null QVariant becomes
            // an empty text, not an SQL NULL.
            const QByteArray value = parameters[i].toString().toUtf8();
            if (sqlite3_bind_text(m_statement, i + 1, value.constData(), int(value.size()),
                                  SQLITE_TRANSIENT) != SQLITE_OK) {
                *error = sqliteErrorText(m_handle);
                return false;
            }
        }
        return true;
    }

    // The statement first runs here, so a failure while reading shows up as Failed and not at the
    // start. Callers must stop at End, because stepping again after SQLITE_DONE would start the
    // statement over.
    Step next() override {
        const int rc = sqlite3_step(m_statement);
        if (rc == SQLITE_ROW)
            return Step::Row;
        if (rc == SQLITE_DONE)
            return Step::End;
        m_errorText = sqliteErrorText(m_handle);
        return Step::Failed;
    }

    std::string_view cell(int column) override {
        // The text is fetched before its length: the first call may convert the value to UTF-8,
        // and the second then counts the converted bytes. A NULL cell gives an empty view, the
        // same as an empty text.
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(m_statement, column));
        const int bytes = sqlite3_column_bytes(m_statement, column);
        return text ? std::string_view(text, std::size_t(bytes)) : std::string_view();
    }

private:
    sqlite3* m_handle;
    sqlite3_stmt* m_statement = nullptr;
};

// QPSQL's connection, for reading through libpq itself.
PGconn* postgresHandleOf(const QSqlDatabase& database) {
    const QVariant handle = database.driver() ? database.driver()->handle() : QVariant();
    // QPSQL names the type by the struct's own name.
    if (!handle.isValid() ||
        (qstrcmp(handle.typeName(), "pg_conn*") != 0 && qstrcmp(handle.typeName(), "PGconn*") != 0))
        return nullptr;
    return *static_cast<PGconn* const*>(handle.constData());
}

// The statement with its placeholders numbered as libpq wants them ("?" becomes $1, $2...);
// a "?" inside a quoted literal or name stays.
QByteArray numberedPlaceholders(const QString& sql) {
    QString numbered;
    numbered.reserve(sql.size() + 16);
    int next = 1;
    QChar quote;
    for (QChar c : sql) {
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
        } else if (c == u'\'' || c == u'"') {
            quote = c;
        } else if (c == u'?') {
            numbered += u'$' + QString::number(next++);
            continue;
        }
        numbered += c;
    }
    return numbered.toUtf8();
}

// Reads a PostgreSQL result through a cursor of its own inside one read-only REPEATABLE
// READ transaction (one edition from the first row to the last), a batch of rows at a time,
// the cells as the UTF-8 text they arrive in: no QVariant or QString a cell, and no whole
// result held in memory. The connection is QPSQL's; it is left idle when the cursor goes.
class PostgresCursor : public ResultCursor {
public:
    PostgresCursor(PGconn* connection, int columnCount, const std::atomic<bool>* interrupt)
        : ResultCursor(columnCount)
        , m_connection(connection)
        , m_interrupt(interrupt) {}

    ~PostgresCursor() override {
        PQclear(m_batch);
        // Ends the transaction, and with it the cursor (also when stopped early).
        if (m_inTransaction)
            PQclear(PQexec(m_connection, "rollback"));
    }

    bool start(const QString& sql, const QVariantList& parameters, QString* error) {
        // The whole result is read: plan it for that, not for its first rows.
        if (!command("begin isolation level repeatable read read only", error))
            return false;
        m_inTransaction = true;
        if (!command("set local cursor_tuple_fraction = 1", error))
            return false;
        std::vector<QByteArray> values;
        values.reserve(std::size_t(parameters.size()));
        std::vector<const char*> pointers;
        for (const QVariant& parameter : parameters)
            values.push_back(parameter.toString().toUtf8());
        for (const QByteArray& value : values)
            pointers.push_back(value.constData());
        const QByteArray declare =
            "declare quorvex_rows no scroll cursor for " + numberedPlaceholders(sql);
        PGresult* result =
            awaitResult(PQsendQueryParams(m_connection, declare.constData(), int(pointers.size()),
                                          nullptr, pointers.data(), nullptr, nullptr, 0));
        return succeeded(result, PGRES_COMMAND_OK, error);
    }

    Step next() override {
        if (++m_row < m_rows)
            return Step::Row;
        if (m_done)
            return Step::End;
        PQclear(m_batch);
        m_batch = awaitResult(PQsendQuery(m_connection, "fetch forward 10000 from quorvex_rows"));
        if (PQresultStatus(m_batch) != PGRES_TUPLES_OK) {
            m_errorText = errorOf(m_batch);
            return Step::Failed;
        }
        m_rows = PQntuples(m_batch);
        m_row = 0;
        if (m_rows > 0)
            return Step::Row;
        m_done = true;
        m_inTransaction = false;
        QString error;
        if (!command("commit", &error)) {
            m_errorText = error;
            return Step::Failed;
        }
        return Step::End;
    }

    std::string_view cell(int column) override {
        if (!m_batch || m_row >= m_rows || column < 0 || column >= m_columnCount ||
            column >= PQnfields(m_batch) || PQgetisnull(m_batch, m_row, column))
            return {};
        return std::string_view(PQgetvalue(m_batch, m_row, column),
                                std::size_t(PQgetlength(m_batch, m_row, column)));
    }

private:
    QString errorOf(const PGresult* result) const {
        QString text = QString::fromUtf8(PQresultErrorMessage(result));
        return text.isEmpty() ? QString::fromUtf8(PQerrorMessage(m_connection)) : text;
    }
    bool succeeded(PGresult* result, ExecStatusType wanted, QString* error) {
        const bool ok = PQresultStatus(result) == wanted;
        if (!ok)
            *error = errorOf(result);
        PQclear(result);
        return ok;
    }
    bool command(const char* sql, QString* error) {
        return succeeded(PQexec(m_connection, sql), PGRES_COMMAND_OK, error);
    }

    // The result of the command just sent, waited for so that an abort can cancel it: the
    // server may be reading a whole table for a batch, or waiting for a lock.
    PGresult* awaitResult(int sent) {
        if (!sent)
            return nullptr;
        bool cancelled = false;
        while (PQisBusy(m_connection)) {
            if (!cancelled && m_interrupt && m_interrupt->load()) {
                cancelled = true;
                if (PGcancel* cancel = PQgetCancel(m_connection)) {
                    char message[256];
                    PQcancel(cancel, message, int(sizeof message));
                    PQfreeCancel(cancel);
                }
            }
            pollfd socket{PQsocket(m_connection), POLLIN, 0};
            if (::poll(&socket, 1, InterruptPollMs) < 0 && errno != EINTR)
                break;
            if (!PQconsumeInput(m_connection))
                break;
        }
        PGresult* result = PQgetResult(m_connection);
        while (PGresult* rest = PQgetResult(m_connection))
            PQclear(rest);
        return result;
    }

    PGconn* m_connection;
    const std::atomic<bool>* m_interrupt;
    PGresult* m_batch = nullptr;
    int m_rows = 0;
    int m_row = -1;
    bool m_inTransaction = false;
    bool m_done = false;
};

class QtSqlCursor : public ResultCursor {
public:
    QtSqlCursor(const QSqlDatabase& database, int columnCount)
        : ResultCursor(columnCount)
        , m_query(database)
        , m_texts(std::size_t(columnCount)) {
        // Has to be set before the statement is executed; it lets the driver avoid keeping rows
        // already passed.
        m_query.setForwardOnly(true);
    }

    bool start(const QString& sql, const QVariantList& parameters, QString* error) {
        if (!m_query.prepare(sql)) {
            *error = m_query.lastError().text();
            return false;
        }
        for (const QVariant& parameter : parameters)
            m_query.addBindValue(parameter.toString());
        if (!m_query.exec()) {
            *error = m_query.lastError().text();
            return false;
        }
        return true;
    }

    Step next() override {
        if (m_query.next())
            return Step::Row;
        // QSqlQuery::next() returns false both at the end and on a failure, and only lastError()
        // tells them apart. Without this test a broken read would pass for a complete result.
        if (m_query.lastError().isValid()) {
            m_errorText = m_query.lastError().text();
            return Step::Failed;
        }
        return Step::End;
    }

    std::string_view cell(int column) override {
        if (column < 0 || column >= m_columnCount)
            return {};
        // The view needs bytes that outlive this call, so each column has its own buffer. Views of
        // different columns can be held together, but reading the same column again replaces its
        // earlier bytes.
        QByteArray& text = m_texts[std::size_t(column)];
        text = m_query.value(column).toString().toUtf8();
        return std::string_view(text.constData(), std::size_t(text.size()));
    }

private:
    QSqlQuery m_query;
    std::vector<QByteArray> m_texts; // the current row's cells, kept until the next step
};

} // namespace

std::unique_ptr<ResultCursor> openResultCursor(const QSqlDatabase& database, const QString& sql,
                                               const QVariantList& parameters, int columnCount,
                                               QString* error, const std::atomic<bool>* interrupt) {
    QString message;
    if (sqlite3* handle = sqliteHandleOf(database)) {
        auto cursor = std::make_unique<SqliteCursor>(handle, columnCount);
        if (cursor->start(sql, parameters, &message))
            return cursor;
    } else if (PGconn* connection = postgresHandleOf(database)) {
        auto cursor = std::make_unique<PostgresCursor>(connection, columnCount, interrupt);
        if (cursor->start(sql, parameters, &message))
            return cursor;
    } else {
        auto cursor = std::make_unique<QtSqlCursor>(database, columnCount);
        if (cursor->start(sql, parameters, &message))
            return cursor;
    }
    if (error)
        *error = message.trimmed().isEmpty() ? QStringLiteral("Не удалось выполнить запрос")
                                             : message.trimmed();
    return nullptr;
}
