#include "ResultCursor.h"

#include "CaseFoldingLike.h"

#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>

#include <libpq-fe.h>
#include <sqlite3.h>

#include <vector>

namespace {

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
        const QByteArray text = sql.toUtf8();
        if (sqlite3_prepare_v2(m_handle, text.constData(), int(text.size()), &m_statement,
                               nullptr) != SQLITE_OK) {
            *error = sqliteErrorText(m_handle);
            return false;
        }
        for (int i = 0; i < parameters.size(); ++i) {
            const QByteArray value = parameters[i].toString().toUtf8();
            if (sqlite3_bind_text(m_statement, i + 1, value.constData(), int(value.size()),
                                  SQLITE_TRANSIENT) != SQLITE_OK) {
                *error = sqliteErrorText(m_handle);
                return false;
            }
        }
        return true;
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
    sqlite3* m_handle;
    sqlite3_stmt* m_statement = nullptr;
};

// QPSQL's connection, for reading through libpq itself.
PGconn* postgresHandleOf(const QSqlDatabase& database) {
    const QVariant handle = database.driver() ? database.driver()->handle() : QVariant();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "PGconn*") != 0)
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

// Reads a PostgreSQL result row by row as the server sends it (libpq's single-row mode), the
// cells as the UTF-8 text they arrive in: no QVariant or QString a cell, and no whole result
// held in memory. The connection is QPSQL's; it is left idle again when the cursor goes.
class PostgresCursor : public ResultCursor {
public:
    PostgresCursor(PGconn* connection, int columnCount)
        : ResultCursor(columnCount)
        , m_connection(connection) {}

    ~PostgresCursor() override {
        PQclear(m_row);
        if (!m_sent)
            return;
        if (!m_ended) {
            // Stopped early (an abort): the server need not send the rest.
            if (PGcancel* cancel = PQgetCancel(m_connection)) {
                char message[256];
                PQcancel(cancel, message, int(sizeof message));
                PQfreeCancel(cancel);
            }
        }
        while (PGresult* rest = PQgetResult(m_connection))
            PQclear(rest);
    }

    bool start(const QString& sql, const QVariantList& parameters, QString* error) {
        std::vector<QByteArray> values;
        values.reserve(std::size_t(parameters.size()));
        std::vector<const char*> pointers;
        for (const QVariant& parameter : parameters)
            values.push_back(parameter.toString().toUtf8());
        for (const QByteArray& value : values)
            pointers.push_back(value.constData());
        if (!PQsendQueryParams(m_connection, numberedPlaceholders(sql).constData(),
                               int(pointers.size()), nullptr, pointers.data(), nullptr, nullptr,
                               0)) {
            *error = QString::fromUtf8(PQerrorMessage(m_connection));
            return false;
        }
        m_sent = true;
        PQsetSingleRowMode(m_connection);
        return true;
    }

    Step next() override {
        PQclear(m_row);
        m_row = PQgetResult(m_connection);
        if (!m_row) {
            m_ended = true;
            return Step::End;
        }
        switch (PQresultStatus(m_row)) {
        case PGRES_SINGLE_TUPLE:
            return Step::Row;
        case PGRES_TUPLES_OK:
        case PGRES_COMMAND_OK:
            // The end of the rows; the next result is the end of the statement.
            PQclear(m_row);
            m_row = PQgetResult(m_connection);
            if (!m_row) {
                m_ended = true;
                return Step::End;
            }
            [[fallthrough]];
        default:
            m_ended = true; // nothing more comes but the statement's end
            m_errorText = QString::fromUtf8(PQresultErrorMessage(m_row));
            if (m_errorText.isEmpty())
                m_errorText = QString::fromUtf8(PQerrorMessage(m_connection));
            return Step::Failed;
        }
    }

    std::string_view cell(int column) override {
        if (!m_row || column < 0 || column >= m_columnCount || column >= PQnfields(m_row) ||
            PQgetisnull(m_row, 0, column))
            return {};
        return std::string_view(PQgetvalue(m_row, 0, column),
                                std::size_t(PQgetlength(m_row, 0, column)));
    }

private:
    PGconn* m_connection;
    PGresult* m_row = nullptr;
    bool m_sent = false;
    bool m_ended = false;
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
                                               QString* error) {
    QString message;
    if (sqlite3* handle = sqliteHandleOf(database)) {
        auto cursor = std::make_unique<SqliteCursor>(handle, columnCount);
        if (cursor->start(sql, parameters, &message))
            return cursor;
    } else if (PGconn* connection = postgresHandleOf(database)) {
        auto cursor = std::make_unique<PostgresCursor>(connection, columnCount);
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
