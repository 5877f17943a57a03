#pragma once

#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <atomic>
#include <memory>
#include <string_view>

// Steps once through the result of a statement run with bound parameters. On SQLite it
// reads through the sqlite3 C API on the connection's own handle, on PostgreSQL through
// libpq on QPSQL's (no QVariant or QString per cell on the way into a ResultRows); on any
// other driver through Qt SQL, forward only.
class ResultCursor {
public:
    enum class Step { Row, End, Failed };

    virtual ~ResultCursor() = default;
    virtual Step next() = 0;
    // A column of the current row as UTF-8, valid until the next step.
    virtual std::string_view cell(int column) = 0;
    int columnCount() const { return m_columnCount; }

    // The current row appended to any row store being filled (ResultRows, a spool writer).
    template <typename Rows> void appendRowTo(Rows& rows) {
        for (int c = 0; c < m_columnCount; ++c)
            rows.appendCell(cell(c));
        rows.endRow();
    }

    QString errorText() const { return m_errorText; }

protected:
    explicit ResultCursor(int columnCount)
        : m_columnCount(columnCount) {}
    QString m_errorText;
    int m_columnCount;
};

// Runs sql on the open connection. Returns nothing and sets *error when it cannot run. While
// *interrupt reads true, a PostgreSQL command the server is still working on is cancelled
// (SQLite's own statements are stopped by the connection's progress handler).
std::unique_ptr<ResultCursor> openResultCursor(const QSqlDatabase& database, const QString& sql,
                                               const QVariantList& parameters, int columnCount,
                                               QString* error,
                                               const std::atomic<bool>* interrupt = nullptr);
