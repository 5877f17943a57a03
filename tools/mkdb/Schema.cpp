#include "Schema.h"

#include "SchemaText.h"

#include <algorithm>
#include <cctype>

namespace {

std::string withoutComments(std::string_view text) {
    std::string result;
    std::size_t position = 0;
    while (position < text.size()) {
        const std::size_t comment = text.find("--", position);
        if (comment == std::string_view::npos) {
            result.append(text.substr(position));
            break;
        }
        result.append(text.substr(position, comment - position));
        const std::size_t lineEnd = text.find('\n', comment);
        if (lineEnd == std::string_view::npos)
            break;
        position = lineEnd;
    }
    return result;
}

std::string trimmed(std::string_view text) {
    const auto isSpace = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
    while (!text.empty() && isSpace(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isSpace(text.back()))
        text.remove_suffix(1);
    return std::string(text);
}

bool createsIndex(std::string statement) {
    std::transform(statement.begin(), statement.end(), statement.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return statement.starts_with("create index") || statement.starts_with("create unique index");
}

} // namespace

Schema parseSchema(std::string_view sqlText) {
    Schema schema;
    const std::string text = withoutComments(sqlText);
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find(';', start);
        if (end == std::string::npos)
            end = text.size();
        std::string statement = trimmed(std::string_view(text).substr(start, end - start));
        if (!statement.empty())
            (createsIndex(statement) ? schema.indexStatements : schema.tableStatements)
                .push_back(std::move(statement));
        start = end + 1;
    }
    return schema;
}

const Schema& directorySchema() {
    static const Schema schema = parseSchema(kSchemaText);
    return schema;
}
