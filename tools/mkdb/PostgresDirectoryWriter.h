#pragma once

#include "DirectoryWriter.h"

#include <string>
#include <string_view>
#include <vector>

struct pg_conn;

// Builds the directory in a PostgreSQL database while desks search the live one. A new
// edition is built beside it, in a schema of its own (quorvex_new_edition), in one
// transaction: its tables filled by COPY, indexed and analysed, invisible to every other
// session and taking no lock on the live tables. `commit` then swaps it in under a short
// lock: the live tables are dropped, the new ones moved into the live schema and given the
// owner and privileges the live ones had, and the transaction commits. The lock is asked
// for with a short lock_timeout and asked again after a pause, so a search waits at most
// for the swap, never for the build. Whatever fails or kills the build before the commit
// rolls it back: the live edition stays, nothing half-built stays behind. A session
// advisory lock keeps a second build out of the database while one runs.
//
// PostgreSQL enforces declared lengths, which an imported directory may exceed: a column
// is widened to its longest value rather than a value cut. An existing directory
// (--add-indexes) keeps its tables and rows; the transaction then only adds to them.
class PostgresDirectoryWriter : public DirectoryWriter {
public:
    // uri: postgresql://... or postgres://..., as libpq reads it (a socket folder goes
    // in the query part: ?host=/run/postgresql). grantRole, when not empty, is a role
    // given what a desk's searches need on the new edition.
    explicit PostgresDirectoryWriter(const std::string& uri,
                                     WriterOpening opening = WriterOpening::NewDirectory,
                                     const std::string& grantRole = {});
    ~PostgresDirectoryWriter() override;

    SchemaDialect dialect() const override { return SchemaDialect::PostgreSQL; }
    void execute(const std::string& statement) override;
    void beginTable(const TableLayout& table) override;
    void addRow(std::span<const FieldValue> row) override;
    void endTable() override;
    void commit() override;

private:
    [[noreturn]] void fail(const std::string& what) const;
    // The fields of a query's rows, row after row; values bound to $1, $2, ...
    std::vector<std::string> rows(const std::string& statement,
                                  const std::vector<std::string>& values = {});
    std::string identifier(const std::string& name) const;
    void startNewEdition(const std::string& grantRole);
    bool trySwap();
    void swapIn();
    void flushCopyBuffer();
    void startCopy();
    void finishCopy();
    void widenColumnsFor(std::span<const FieldValue> row);

    pg_conn* m_connection = nullptr;
    WriterOpening m_opening;
    std::string m_shownUri;
    // The schema the desks read and the role given --grant: as names, and quoted for
    // statements.
    std::string m_liveSchemaName, m_liveSchema;
    std::string m_grantRoleName, m_grantRole;
    const TableLayout* m_table = nullptr;
    // The declared length of each column of the table being filled, as widened so far.
    std::vector<std::size_t> m_widths;
    std::string m_copyBuffer;
    std::string m_tableName;
};

// The schema in which a new edition is built before it is swapped in.
constexpr const char* NewEditionSchema = "quorvex_new_edition";
// The session advisory lock (two int4 keys) that an edition's build holds in its database.
constexpr int BuildLockClass = 0x51525658; // "QRVX"
constexpr int BuildLockObject = 1;

// Whether a build target names a PostgreSQL database rather than an SQLite file.
bool isPostgresUri(std::string_view target);

// A connection as messages show it: the password of a URI (in its user part or its query)
// or of a keyword string replaced by "***"; other text as it is.
std::string withoutPassword(std::string_view uri);
