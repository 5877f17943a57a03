#pragma once

#include "DirectoryWriter.h"
#include "TemporaryTargetFile.h"

#include <memory>
#include <string>

struct sqlite3;
struct sqlite3_stmt;

// Builds an SQLite file in one transaction, without a journal or syncs while it
// builds: the file is written as a temporary file of a unique name beside TARGET and
// renamed over TARGET only once it is complete and on disk, so a half-built database
// never has the final name. A writer destroyed before commit() removes its partial file.
//
// An existing directory is opened in place instead, with SQLite's journal, in one
// transaction that commit() ends; destroyed before commit() it rolls back.
class SqliteDirectoryWriter : public DirectoryWriter {
public:
    explicit SqliteDirectoryWriter(std::string targetPath,
                                   WriterOpening opening = WriterOpening::NewDirectory);
    ~SqliteDirectoryWriter() override;

    SchemaDialect dialect() const override { return SchemaDialect::SQLite; }
    void execute(const std::string& statement) override;
    void beginTable(const TableLayout& table) override;
    void addRow(std::span<const FieldValue> row) override;
    void endTable() override;
    void commit() override;
    bool findsSharedPhones() const override { return m_partFile != nullptr; }
    void visitSharedPhones(const SharedPhoneVisit& visit) override;

private:
    [[noreturn]] void fail(const std::string& what) const;
    void close();
    void openExisting();

    std::string m_targetPath;
    std::unique_ptr<TemporaryTargetFile> m_partFile;
    sqlite3* m_database = nullptr;
    sqlite3_stmt* m_insert = nullptr;
};
