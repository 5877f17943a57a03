#pragma once

#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariantList>

// A small directory database whose rows show the usual faults: Cyrillic in both cases, Ё,
// apostrophes, "%" and "_" inside values, buildings 1, 10, 12, 12А and 3/1, apartments 12
// and 120, a subscriber whose street is missing. The tables and indexes come from
// docs/schema.sql.
namespace DirectoryFixture {

// Whether the database gets the indexes of docs/schema.sql, as quorvex-mkdb builds it
// (after the rows, so extra rows added later go through the triggers), or none of them,
// as a directory built elsewhere.
enum class Indexes { Created, Missing };

struct Row {
    QString table;
    QVariantList values;
};

// The statements that create the four tables (docs/schema.sql).
QStringList schemaStatements();
QList<Row> rows();

// Creates the tables and rows on an open connection. Returns an error text, empty on success.
QString populate(QSqlDatabase& database, Indexes indexes = Indexes::Created);
// Adds count extra subscribers on street 1 ("МАССОВАЯ" surnames, phones 9000000 + i).
QString addBulkSubscribers(QSqlDatabase& database, int count);

// Writes a fresh SQLite file with the fixture (and count bulk subscribers). Returns an error
// text, empty on success.
QString createSqliteFile(const QString& path, int bulkSubscribers = 0,
                         Indexes indexes = Indexes::Created);

// Creates (dropping it first) a database on the throwaway cluster whose socket is in
// socketDir (tests/support/pg-cluster), filled with the fixture when populated is true.
// Returns an error text, empty on success.
QString createPostgresDatabase(const QString& socketDir, const QString& name, bool populated = true,
                               int bulkSubscribers = 0, Indexes indexes = Indexes::Created);

} // namespace DirectoryFixture
