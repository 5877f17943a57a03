#pragma once

#include <string>
#include <string_view>
#include <vector>

// The schema's statements, split so that the indexes are built after the data:
// one pass over sorted data instead of index upkeep on every row.
struct Schema {
    std::vector<std::string> tableStatements;
    std::vector<std::string> indexStatements;
};

// Splits SQL text at ";" after dropping "--" comments. The schema holds no string
// literals, so no ";" or "--" inside quotes needs care.
Schema parseSchema(std::string_view sqlText);

// The schema compiled into the tool.
const Schema& directorySchema();
