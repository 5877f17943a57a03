/*
 * Runs a statement and reads its result row by row, through the SQLite C API when the connection
 * has a SQLite handle and through Qt SQL otherwise. The opening function picks the cursor, starts
 * it and returns it only if the start succeeded. The caller then alternates next() with cell(),
 * and reads the error text after a Failed step. Both cursors bind parameters as text and deliver
 * cells as UTF-8 views that they or SQLite own.
 */
#include "ResultCursor.h"

#include "CaseFoldingLike.h"

#include <QSqlError>
#include <QSqlQuery>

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
                                               QString* error) {
    QString message;
    if (sqlite3* handle = sqliteHandleOf(database)) {
        auto cursor = std::make_unique<SqliteCursor>(handle, columnCount);
        if (cursor->start(sql, parameters, &message))
            return cursor;
    } else {
        auto cursor = std::make_unique<QtSqlCursor>(database, columnCount);
        if (cursor->start(sql, parameters, &message))
            return cursor;
    }
    // A blank driver message is replaced by a general one, so a caller that passes error gets some
    // text on failure. On success *error is left as it was.
    if (error)
        *error = message.trimmed().isEmpty() ? QStringLiteral("Не удалось выполнить запрос")
                                             : message.trimmed();
    return nullptr;
}
