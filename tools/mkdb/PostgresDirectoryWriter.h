#pragma once

#include "DirectoryWriter.h"

#include <string>
#include <string_view>
#include <vector>

struct pg_conn;

// Builds the directory in a PostgreSQL database in one transaction: the four tables
// are dropped if present and made anew, filled by COPY, indexed, and committed, so
// other sessions see the old directory until the new one is complete, and a failure
// leaves the old one in place. PostgreSQL enforces declared lengths, which an imported
// directory may exceed: a column is widened to its longest value rather than a value
// cut. An existing directory (--add-indexes) keeps its tables and rows; the transaction
// then only adds to it.
class PostgresDirectoryWriter : public DirectoryWriter {
public:
    // uri: postgresql://... or postgres://..., as libpq reads it (a socket folder goes
    // in the query part: ?host=/run/postgresql).
    explicit PostgresDirectoryWriter(const std::string& uri,
                                     WriterOpening opening = WriterOpening::NewDirectory);
    ~PostgresDirectoryWriter() override;

    SchemaDialect dialect() const override { return SchemaDialect::PostgreSQL; }
    void execute(const std::string& statement) override;
    void beginTable(const TableLayout& table) override;
    void addRow(std::span<const FieldValue> row) override;
    void endTable() override;
    void commit() override;

private:
    [[noreturn]] void fail(const std::string& what) const;
    void flushCopyBuffer();
    void startCopy();
    void finishCopy();
    void widenColumnsFor(std::span<const FieldValue> row);

    pg_conn* m_connection = nullptr;
    const TableLayout* m_table = nullptr;
    // The declared length of each column of the table being filled, as widened so far.
    std::vector<std::size_t> m_widths;
    std::string m_copyBuffer;
    std::string m_tableName;
};

// Whether a build target names a PostgreSQL database rather than an SQLite file.
bool isPostgresUri(std::string_view target);

// A connection as messages show it: the password of a URI (in its user part or its query)
// or of a keyword string replaced by "***"; other text as it is.
std::string withoutPassword(std::string_view uri);
