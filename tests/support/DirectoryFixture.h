#pragma once

#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariantList>

// A small directory database whose rows show the usual faults: Cyrillic in both cases, Ё,
// apostrophes, "%" and "_" inside values, buildings 1, 10, 12, 12А and 3/1, apartments 12
// and 120, a subscriber whose street is missing. The tables come from docs/schema.sql.
namespace DirectoryFixture {

struct Row {
    QString table;
    QVariantList values;
};

// The statements that create the four tables (docs/schema.sql, or the same tables when the
// file is not there).
QStringList schemaStatements();
QList<Row> rows();

// Creates the tables and rows on an open connection. Returns an error text, empty on success.
QString populate(QSqlDatabase& database);
// Adds count extra subscribers on street 1 ("МАССОВАЯ" surnames, phones 9000000 + i).
QString addBulkSubscribers(QSqlDatabase& database, int count);

// Writes a fresh SQLite file with the fixture (and count bulk subscribers). Returns an error
// text, empty on success.
QString createSqliteFile(const QString& path, int bulkSubscribers = 0);

// Creates (dropping it first) a database on the throwaway cluster whose socket is in
// socketDir (tests/support/pg-cluster), filled with the fixture when populated is true.
// Returns an error text, empty on success.
QString createPostgresDatabase(const QString& socketDir, const QString& name, bool populated = true,
                               int bulkSubscribers = 0);

} // namespace DirectoryFixture
