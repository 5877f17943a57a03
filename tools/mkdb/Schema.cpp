/*
 * Splits an SQL script into table statements and index statements, and runs the index statements
 * through a DirectoryWriter. The reader makes one pass over the text: comments and quoted text go
 * to their own methods, other characters are gathered, and a ";" outside a trigger body files the
 * statement gathered so far. The built-in schema is parsed once and shared, and index building
 * picks from it what suits the writer's dialect.
 */
#include "Schema.h"

#include "DirectoryWriter.h"
#include "SchemaText.h"

#include <algorithm>
#include <cctype>

namespace {

std::string lowered(std::string_view text) {
    std::string result(text);
    // A plain char may be negative for non-ASCII bytes, which tolower does not accept, hence the
    // unsigned parameter.
    std::transform(result.begin(), result.end(), result.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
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

bool isWordCharacter(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_';
}

// Anything but "create table", in any case but with exactly one space, counts, so an insert would
// also start the index part.
bool startsIndexPart(const std::string& statement) {
    const std::string text = lowered(statement);
    return !text.starts_with("create table");
}

// Reads the text statement by statement, following the dialect markers.
class SchemaReader {
public:
    explicit SchemaReader(std::string_view text)
        : m_text(text) {}

    Schema read() {
        while (m_position < m_text.size()) {
            const char c = m_text[m_position];
            if (c == '-' && m_text.substr(m_position, 2) == "--") {
                readComment();
            } else if (c == '\'' || c == '"') {
                readQuoted(c);
            } else if (c == ';' && !insideTriggerBody()) {
                finishStatement();
                ++m_position;
            } else {
                m_statement += c;
                m_unquoted += c;
                ++m_position;
            }
        }
        // The last statement may lack its ";"; blank text left after the final one is dropped.
        finishStatement();
        return std::move(m_schema);
    }

private:
    void readComment() {
        std::size_t end = m_text.find('\n', m_position);
        if (end == std::string_view::npos)
            end = m_text.size();
        const std::string comment = trimmed(m_text.substr(m_position + 2, end - m_position - 2));
        if (comment == "@sqlite")
            m_dialect = SchemaDialect::SQLite;
        else if (comment == "@postgresql")
            m_dialect = SchemaDialect::PostgreSQL;
        else if (comment == "@all")
            m_dialect.reset();
        // The newline itself stays unread, so it still separates the words before and after the
        // comment.
        m_position = end;
    }

    // For 'it''s' the scan meets the doubled quote at offset 3, jumps to 5, stops at the closing
    // quote at 6 and takes 7 characters. An unclosed quote runs to the end of the text.
    void readQuoted(char quote) {
        std::size_t end = m_position + 1;
        while (end < m_text.size()) {
            if (m_text[end] == quote) {
                if (end + 1 < m_text.size() && m_text[end + 1] == quote) {
                    end += 2; // a doubled quote stays inside
                    continue;
                }
                break;
            }
            ++end;
        }
        end = std::min(end + 1, m_text.size());
        m_statement.append(m_text.substr(m_position, end - m_position));
        // A blank stands in, so that a quoted 'end' is not taken for the word that closes a
        // trigger.
        m_unquoted += ' ';
        m_position = end;
    }

    // A trigger's body holds statements of its own: its ";" end at the word "end".
    bool insideTriggerBody() const {
        const std::string text = lowered(trimmed(m_unquoted));
        if (!text.starts_with("create trigger"))
            return false;
        // Finds the last whole word: after "begin delete from t" it is "t", so the ";" stays in
        // the statement; after "end" the trigger is complete. A name such as week_end does not
        // match.
        std::size_t end = text.size();
        while (end > 0 && !isWordCharacter(text[end - 1]))
            --end;
        std::size_t start = end;
        while (start > 0 && isWordCharacter(text[start - 1]))
            --start;
        return text.substr(start, end - start) != "end";
    }

    void finishStatement() {
        std::string statement = trimmed(m_statement);
        m_statement.clear();
        m_unquoted.clear();
        if (statement.empty())
            return;
        // The dialect is read when the statement ends, so a marker inside a statement applies to
        // that one too. A table statement under a dialect marker also opens the index part, which
        // never closes again.
        if (!m_inIndexPart && !m_dialect && !startsIndexPart(statement)) {
            m_schema.tableStatements.push_back(std::move(statement));
            return;
        }
        m_inIndexPart = true;
        m_schema.indexStatements.push_back({std::move(statement), m_dialect});
    }

    std::string_view m_text;
    std::size_t m_position = 0;
    std::string m_statement;
    std::string m_unquoted; // the statement with its quoted text blanked out
    std::optional<SchemaDialect> m_dialect;
    bool m_inIndexPart = false;
    Schema m_schema;
};

} // namespace

std::vector<std::string> Schema::indexStatementsFor(SchemaDialect dialect) const {
    std::vector<std::string> statements;
    for (const SchemaStatement& statement : indexStatements)
        if (!statement.onlyFor || *statement.onlyFor == dialect)
            statements.push_back(statement.text);
    return statements;
}

Schema parseSchema(std::string_view sqlText) {
    return SchemaReader(sqlText).read();
}

const Schema& directorySchema() {
    static const Schema schema = parseSchema(SchemaText);
    return schema;
}

void createSearchIndexes(DirectoryWriter& writer,
                         const std::function<void(std::size_t step, std::size_t steps)>& progress) {
    const std::vector<std::string> statements =
        directorySchema().indexStatementsFor(writer.dialect());
    // With 5 statements there are 6 steps, and progress receives 0 to 5, each before its work
    // begins.
    const std::size_t steps = statements.size() + 1; // and the statistics
    for (std::size_t i = 0; i < statements.size(); ++i) {
        if (progress)
            progress(i, steps);
        writer.execute(statements[i]);
    }
    if (progress)
        progress(statements.size(), steps);
    writer.execute("analyze");
}
