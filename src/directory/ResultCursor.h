#pragma once

#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <memory>

class ResultRows;

// Steps once through the result of a statement run with bound parameters. On SQLite it
// reads through the sqlite3 C API on the connection's own handle (no QVariant or QString per
// cell on the way into a ResultRows); on any other driver through Qt SQL, forward only.
class ResultCursor {
public:
    enum class Step { Row, End, Failed };

    virtual ~ResultCursor() = default;
    virtual Step next() = 0;
    // The current row, every column as text.
    virtual void appendRowTo(ResultRows& rows) = 0;
    virtual QStringList rowTexts() = 0;

    QString errorText() const { return m_errorText; }

protected:
    QString m_errorText;
};

// Runs sql on the open connection. Returns nothing and sets *error when it cannot run.
std::unique_ptr<ResultCursor> openResultCursor(const QSqlDatabase& database, const QString& sql,
                                               const QVariantList& parameters, int columnCount,
                                               QString* error);
