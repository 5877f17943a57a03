/*
 * Picks the PostgreSQL or SQLite writer by the form of the target, opens the existing directory
 * and commits only once all indexes are made, so an exception skips the commit.
 */
#include "AddSearchIndexes.h"

#include "PostgresDirectoryWriter.h"
#include "Schema.h"
#include "SqliteDirectoryWriter.h"

#include <memory>

void addSearchIndexes(const std::string& target) {
    std::unique_ptr<DirectoryWriter> writer;
    if (isPostgresUri(target))
        writer =
            std::make_unique<PostgresDirectoryWriter>(target, WriterOpening::ExistingDirectory);
    else
        writer = std::make_unique<SqliteDirectoryWriter>(target, WriterOpening::ExistingDirectory);
    createSearchIndexes(*writer);
    writer->commit();
}
