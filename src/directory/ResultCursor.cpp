#include "ResultCursor.h"

#include "CaseFoldingLike.h"

#include <QRegularExpression>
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

class SqliteCursor : public ResultCursor {
public:
    SqliteCursor(sqlite3* handle, int columnCount)
        : ResultCursor(columnCount)
        , m_handle(handle) {}
    ~SqliteCursor() override { sqlite3_finalize(m_statement); }

    bool start(const QString& sql, const QVariantList& parameters, QString* error) {
        m_sql = sql;
        m_parameters = parameters;
        return prepare(sql.toUtf8(), &m_statement, error);
    }

    // While this cursor's statement is between its first row and its last, its read
    // transaction is open: a count run now sees the same edition, whatever another
    // connection writes meanwhile.
    qint64 countAll(QString* error) override {
        sqlite3_stmt* counting = nullptr;
        qint64 count = -1;
        if (prepare("select count(*) from (" + m_sql.toUtf8() + ")", &counting, error)) {
            if (sqlite3_step(counting) == SQLITE_ROW)
                count = sqlite3_column_int64(counting, 0);
            else
                *error = sqliteErrorText(m_handle);
        }
        sqlite3_finalize(counting);
        return count;
    }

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
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(m_statement, column));
        const int bytes = sqlite3_column_bytes(m_statement, column);
        return text ? std::string_view(text, std::size_t(bytes)) : std::string_view();
    }

private:
    bool prepare(const QByteArray& text, sqlite3_stmt** statement, QString* error) {
        if (sqlite3_prepare_v2(m_handle, text.constData(), int(text.size()), statement, nullptr) !=
            SQLITE_OK) {
            *error = sqliteErrorText(m_handle);
            return false;
        }
        for (int i = 0; i < m_parameters.size(); ++i) {
            const QByteArray value = m_parameters[i].toString().toUtf8();
            if (sqlite3_bind_text(*statement, i + 1, value.constData(), int(value.size()),
                                  SQLITE_TRANSIENT) != SQLITE_OK) {
                *error = sqliteErrorText(m_handle);
                return false;
            }
        }
        return true;
    }

    sqlite3* m_handle;
    sqlite3_stmt* m_statement = nullptr;
    QString m_sql;
    QVariantList m_parameters;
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
        if (m_counter) {
            cancelCommand(m_counter); // a count no longer wanted
            PQfinish(m_counter);
        }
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
        for (const QVariant& parameter : parameters)
            m_values.push_back(parameter.toString().toUtf8());
        for (const QByteArray& value : m_values)
            m_pointers.push_back(value.constData());
        m_sql = numberedPlaceholders(sql);
        return succeeded(withParameters("declare quorvex_rows no scroll cursor for " + m_sql),
                         PGRES_COMMAND_OK, error);
    }

    // A connection of its own counts in this transaction's snapshot (exported to it), while
    // this one goes on reading: the count costs no time of the reading's. False when the
    // server will not take a second connection; countAll then counts on this one.
    bool startCounting() override {
        PGresult* exported = PQexec(m_connection, "select pg_export_snapshot()");
        const QByteArray snapshot =
            PQresultStatus(exported) == PGRES_TUPLES_OK && PQntuples(exported) == 1
                ? QByteArray(PQgetvalue(exported, 0, 0))
                : QByteArray();
        PQclear(exported);
        // The server's own name for it: digits, letters and dashes, nothing to quote.
        static const QRegularExpression snapshotName(QStringLiteral("^[0-9A-Za-z-]+$"));
        if (!snapshotName.match(QString::fromLatin1(snapshot)).hasMatch())
            return false;
        PQconninfoOption* options = PQconninfo(m_connection);
        if (!options)
            return false;
        std::vector<const char*> keywords;
        std::vector<const char*> values;
        for (PQconninfoOption* option = options; option->keyword; ++option) {
            if (!option->val)
                continue;
            keywords.push_back(option->keyword);
            values.push_back(option->val);
        }
        keywords.push_back(nullptr);
        values.push_back(nullptr);
        m_counter = PQconnectdbParams(keywords.data(), values.data(), 0);
        PQconninfoFree(options);
        const auto counted = [this](const QByteArray& sql) {
            PGresult* result = PQexec(m_counter, sql.constData());
            const bool ok = PQresultStatus(result) == PGRES_COMMAND_OK;
            PQclear(result);
            return ok;
        };
        if (PQstatus(m_counter) != CONNECTION_OK ||
            !counted("begin isolation level repeatable read read only") ||
            !counted("set transaction snapshot '" + snapshot + "'") ||
            !PQsendQueryParams(m_counter, countSql().constData(), int(m_pointers.size()), nullptr,
                               m_pointers.data(), nullptr, nullptr, 0)) {
            PQfinish(m_counter);
            m_counter = nullptr;
            return false;
        }
        return true;
    }

    bool countingDone() override {
        if (!m_counter)
            return true;
        PQconsumeInput(m_counter);
        return !PQisBusy(m_counter);
    }

    // The transaction's snapshot is the cursor's: the count sees the same edition.
    qint64 countAll(QString* error) override {
        PGresult* result = nullptr;
        if (m_counter) {
            result = awaitResult(m_counter, 1);
        } else {
            result = withParameters(countSql());
        }
        if (PQresultStatus(result) != PGRES_TUPLES_OK || PQntuples(result) != 1) {
            succeeded(result, PGRES_TUPLES_OK, error);
            if (error->isEmpty())
                *error = QStringLiteral("Не удалось выполнить запрос");
            return -1;
        }
        const qint64 count = QByteArray(PQgetvalue(result, 0, 0)).toLongLong();
        PQclear(result);
        if (m_counter) {
            PQfinish(m_counter);
            m_counter = nullptr;
        }
        return count;
    }

    Step next() override {
        if (++m_row < m_rows)
            return Step::Row;
        if (m_done)
            return Step::End;
        PQclear(m_batch);
        // A small first batch: the first screen is shown before the rest is read.
        m_batch = awaitResult(
            m_connection,
            PQsendQuery(m_connection, m_fetched ? "fetch forward 10000 from quorvex_rows"
                                                : "fetch forward 100 from quorvex_rows"));
        m_fetched = true;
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
    QByteArray countSql() const { return "select count(*) from (" + m_sql + ") as counted"; }
    PGresult* withParameters(const QByteArray& sql) {
        return awaitResult(m_connection,
                           PQsendQueryParams(m_connection, sql.constData(), int(m_pointers.size()),
                                             nullptr, m_pointers.data(), nullptr, nullptr, 0));
    }
    bool command(const char* sql, QString* error) {
        return succeeded(PQexec(m_connection, sql), PGRES_COMMAND_OK, error);
    }

    // The result of the command just sent, waited for so that an abort can cancel it: the
    // server may be reading a whole table for a batch, or waiting for a lock.
    PGresult* awaitResult(PGconn* connection, int sent) {
        if (!sent)
            return nullptr;
        bool cancelled = false;
        while (PQisBusy(connection)) {
            if (!cancelled && m_interrupt && m_interrupt->load()) {
                cancelled = true;
                cancelCommand(connection);
            }
            pollfd socket{PQsocket(connection), POLLIN, 0};
            if (::poll(&socket, 1, InterruptPollMs) < 0 && errno != EINTR)
                break;
            if (!PQconsumeInput(connection))
                break;
        }
        PGresult* result = PQgetResult(connection);
        while (PGresult* rest = PQgetResult(connection))
            PQclear(rest);
        return result;
    }
    static void cancelCommand(PGconn* connection) {
        if (PGcancel* cancel = PQgetCancel(connection)) {
            char message[256];
            PQcancel(cancel, message, int(sizeof message));
            PQfreeCancel(cancel);
        }
    }

    PGconn* m_connection;
    PGconn* m_counter = nullptr; // the count beside the reading, while it runs
    const std::atomic<bool>* m_interrupt;
    QByteArray m_sql; // with numbered placeholders
    std::vector<QByteArray> m_values;
    std::vector<const char*> m_pointers; // into m_values
    PGresult* m_batch = nullptr;
    int m_rows = 0;
    int m_row = -1;
    bool m_inTransaction = false;
    bool m_fetched = false;
    bool m_done = false;
};

class QtSqlCursor : public ResultCursor {
public:
    QtSqlCursor(const QSqlDatabase& database, int columnCount)
        : ResultCursor(columnCount)
        , m_query(database)
        , m_texts(std::size_t(columnCount)) {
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
        if (m_query.lastError().isValid()) {
            m_errorText = m_query.lastError().text();
            return Step::Failed;
        }
        return Step::End;
    }

    std::string_view cell(int column) override {
        if (column < 0 || column >= m_columnCount)
            return {};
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
