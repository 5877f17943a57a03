#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class DirectoryWriter;

// The kinds of database that the schema is written for.
enum class SchemaDialect { SQLite, PostgreSQL };

// One statement of the index part; some belong to one kind of database only.
struct SchemaStatement {
    std::string text;
    std::optional<SchemaDialect> onlyFor; // empty: both
};

// The schema's statements, split so that the indexes are built after the data:
// one pass over sorted data instead of index upkeep on every row.
struct Schema {
    std::vector<std::string> tableStatements;
    std::vector<SchemaStatement> indexStatements;

    // The index statements that run on the given kind of database, in order.
    std::vector<std::string> indexStatementsFor(SchemaDialect dialect) const;
};

// Splits SQL text into statements at ";" after dropping "--" comments, keeping ";" inside
// quotes and inside the body of a trigger (up to its "end"). A comment line "-- @sqlite",
// "-- @postgresql" or "-- @all" says which database the statements after it are for.
// Statements before the first index statement are table statements; all later ones belong
// to the index part.
Schema parseSchema(std::string_view sqlText);

// The schema compiled into the tool.
const Schema& directorySchema();

// Creates every index the searches use (the index part for the writer's kind of database)
// and updates the planner's statistics. The generator, the importer and --add-indexes run
// it once the tables hold their rows; every statement may run again on a database that has
// some of them already.
void createSearchIndexes(
    DirectoryWriter& writer,
    const std::function<void(std::size_t step, std::size_t steps)>& progress = {});
