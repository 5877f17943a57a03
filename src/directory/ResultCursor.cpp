#include "ResultCursor.h"

#include "CaseFoldingLike.h"
#include "ResultRows.h"

#include <QSqlError>
#include <QSqlQuery>

#include <sqlite3.h>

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
        : m_handle(handle)
        , m_columnCount(columnCount) {}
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

    void appendRowTo(ResultRows& rows) override {
        for (int c = 0; c < m_columnCount; ++c) {
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(m_statement, c));
            const int bytes = sqlite3_column_bytes(m_statement, c);
            rows.appendCell(text ? std::string_view(text, std::size_t(bytes)) : std::string_view());
        }
        rows.endRow();
    }

    QStringList rowTexts() override {
        QStringList values;
        for (int c = 0; c < m_columnCount; ++c) {
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(m_statement, c));
            values << QString::fromUtf8(text, text ? sqlite3_column_bytes(m_statement, c) : 0);
        }
        return values;
    }

private:
    sqlite3* m_handle;
    sqlite3_stmt* m_statement = nullptr;
    int m_columnCount;
};

class QtSqlCursor : public ResultCursor {
public:
    QtSqlCursor(const QSqlDatabase& database, int columnCount)
        : m_query(database)
        , m_columnCount(columnCount) {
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

    void appendRowTo(ResultRows& rows) override {
        for (int c = 0; c < m_columnCount; ++c) {
            const QByteArray text = m_query.value(c).toString().toUtf8();
            rows.appendCell(std::string_view(text.constData(), std::size_t(text.size())));
        }
        rows.endRow();
    }

    QStringList rowTexts() override {
        QStringList values;
        for (int c = 0; c < m_columnCount; ++c)
            values << m_query.value(c).toString();
        return values;
    }

private:
    QSqlQuery m_query;
    int m_columnCount;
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
    if (error)
        *error = message.trimmed().isEmpty() ? QStringLiteral("Не удалось выполнить запрос")
                                             : message.trimmed();
    return nullptr;
}
