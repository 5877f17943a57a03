#pragma once

#include "Statement.h"

#include <QString>
#include <optional>

// The connection setting: an SQLite file path, a PostgreSQL URI
// (postgresql://user@host:port/dbname?...), or an ODBC connection string ("Driver=...;...").
struct ConnectionSetting {
    enum class Kind { SQLite, PostgreSQL, Odbc };
    Kind kind = Kind::SQLite;
    QString databaseName; // SQLite: file path; PostgreSQL: database; ODBC: connection string
    QString host, user, password;
    int port = -1;
    QString connectOptions; // QSqlDatabase::setConnectOptions text

    SqlDialect dialect() const;
    QString displayName() const; // for messages: never holds the password
};

// Parses a connection setting; on failure returns nothing and sets *error to a readable reason.
std::optional<ConnectionSetting> parseConnectionSetting(const QString& text, QString* error);

// Opens the named connection in the calling thread (Qt SQL connections belong to the thread
// that opens them). On SQLite, registers the case-folding like. A missing SQLite file is an
// error, never silently created. Returns false and sets *error on failure.
bool openConnection(const ConnectionSetting& setting, const QString& connectionName,
                    QString* error);

// What a statement may use on the open connection: the dialect, and on SQLite the search
// tables of the directory that are there and readable (a database built without them, or
// a library without FTS5, has none; its searches read the tables through).
StatementTarget statementTargetOf(const ConnectionSetting& setting, const QString& connectionName,
                                  const DirectoryDescription& directory);
