#include "PostgresDirectoryWriter.h"

#include <libpq-fe.h>

#include <algorithm>
#include <cctype>
#include <utility>
#include <vector>

namespace {

constexpr std::size_t CopyChunkBytes = 256 * 1024;
constexpr std::string_view TablesToReplace = "plant_phones, plant_address, priv_phones, streets";

// libpq prints notices (such as "table does not exist, skipping") on stderr; the
// build reports its own outcome.
void ignoreNotice(void*, const char*) {}

std::string firstLine(const char* message) {
    std::string text = message ? message : "";
    const std::size_t end = text.find('\n');
    return end == std::string::npos ? text : text.substr(0, end);
}

void appendCopyText(std::string& buffer, std::string_view text) {
    for (const char c : text) {
        switch (c) {
        case '\\':
            buffer += "\\\\";
            break;
        case '\t':
            buffer += "\\t";
            break;
        case '\n':
            buffer += "\\n";
            break;
        case '\r':
            buffer += "\\r";
            break;
        default:
            buffer += c;
        }
    }
}

} // namespace

bool isPostgresUri(std::string_view target) {
    return target.starts_with("postgresql://") || target.starts_with("postgres://");
}

namespace {

std::string percentDecoded(std::string_view text) {
    std::string decoded;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() &&
            std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
            std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
            decoded +=
                static_cast<char>(std::stoi(std::string(text.substr(i + 1, 2)), nullptr, 16));
            i += 2;
        } else {
            decoded += text[i];
        }
    }
    return decoded;
}

std::string lowerAscii(std::string text) {
    for (char& c : text)
        c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    return text;
}

bool isSpace(char c) {
    return std::isspace(static_cast<unsigned char>(c)) != 0;
}

using Span = std::pair<std::size_t, std::size_t>; // start, length

// The passwords of a keyword string ("host=db password='a b' dbname=dir"), quoted or not,
// as libpq reads it.
std::vector<Span> keywordPasswords(std::string_view text) {
    std::vector<Span> spans;
    std::size_t i = 0;
    while (i < text.size()) {
        if (isSpace(text[i])) {
            ++i;
            continue;
        }
        const std::size_t keyStart = i;
        while (i < text.size() && text[i] != '=' && !isSpace(text[i]))
            ++i;
        const std::string_view key = text.substr(keyStart, i - keyStart);
        while (i < text.size() && isSpace(text[i]))
            ++i;
        if (i >= text.size() || text[i] != '=')
            continue;
        ++i;
        while (i < text.size() && isSpace(text[i]))
            ++i;
        const std::size_t valueStart = i;
        if (i < text.size() && text[i] == '\'') {
            for (++i; i < text.size() && text[i] != '\''; ++i)
                if (text[i] == '\\')
                    ++i;
            i = std::min(i + 1, text.size());
        } else {
            while (i < text.size() && !isSpace(text[i]))
                i += text[i] == '\\' ? 2 : 1;
            i = std::min(i, text.size());
        }
        if (key == "password")
            spans.push_back({valueStart, i - valueStart});
    }
    return spans;
}

// The passwords of a URI: as libpq reads it, the user part ends at the first "@" before
// any "/", so that a password may hold "?", "#" or ":"; and a query parameter whose name,
// percent-decoded, is "password".
std::vector<Span> uriPasswords(std::string_view text) {
    std::vector<Span> spans;
    const std::size_t authorityStart = text.find("://") + 3;
    std::size_t authorityEnd = authorityStart;
    while (authorityEnd < text.size() && text[authorityEnd] != '@' && text[authorityEnd] != '/')
        ++authorityEnd;
    std::size_t queryFrom = authorityStart;
    if (authorityEnd < text.size() && text[authorityEnd] == '@') {
        const std::size_t colon = text.find(':', authorityStart);
        if (colon != std::string_view::npos && colon < authorityEnd)
            spans.push_back({colon + 1, authorityEnd - colon - 1});
        queryFrom = authorityEnd + 1;
    }
    std::size_t position = text.find('?', queryFrom);
    while (position != std::string_view::npos) {
        const std::size_t start = position + 1;
        const std::size_t end = std::min(text.find('&', start), text.size());
        const std::string_view parameter = text.substr(start, end - start);
        const std::size_t equals = parameter.find('=');
        if (equals != std::string_view::npos &&
            lowerAscii(percentDecoded(parameter.substr(0, equals))) == "password")
            spans.push_back({start + equals + 1, parameter.size() - equals - 1});
        position = end < text.size() ? end : std::string_view::npos;
    }
    return spans;
}

std::vector<Span> passwordSpans(std::string_view connection) {
    if (isPostgresUri(connection))
        return uriPasswords(connection);
    return connection.find('=') != std::string_view::npos ? keywordPasswords(connection)
                                                          : std::vector<Span>{};
}

// libpq's messages may quote a piece of the connection string (a bad percent-encoding): no
// password of the connection is left in them, as written or decoded.
std::string withoutPasswordsOf(std::string_view connection, std::string message) {
    for (const Span& span : passwordSpans(connection)) {
        const std::string_view raw = connection.substr(span.first, span.second);
        for (const std::string& secret : {std::string(raw), percentDecoded(raw)}) {
            if (secret.empty())
                continue;
            for (std::size_t at = message.find(secret); at != std::string::npos;
                 at = message.find(secret, at + 3))
                message.replace(at, secret.size(), "***");
        }
    }
    return message;
}

} // namespace

std::string withoutPassword(std::string_view connection) {
    std::string shown(connection);
    const std::vector<Span> spans = passwordSpans(connection);
    for (auto span = spans.rbegin(); span != spans.rend(); ++span)
        shown.replace(span->first, span->second, "***");
    return shown;
}

PostgresDirectoryWriter::PostgresDirectoryWriter(const std::string& uri, WriterOpening opening) {
    m_connection = PQconnectdb(uri.c_str());
    // The destructor does not run when the constructor throws: close the connection here.
    try {
        if (!m_connection || PQstatus(m_connection) != CONNECTION_OK)
            throw TargetError("cannot connect to " + withoutPassword(uri) + ": " +
                              withoutPasswordsOf(uri, m_connection
                                                          ? firstLine(PQerrorMessage(m_connection))
                                                          : "out of memory"));
        PQsetNoticeProcessor(m_connection, ignoreNotice, nullptr);
        if (PQsetClientEncoding(m_connection, "UTF8") != 0)
            fail("cannot send UTF-8 text");
        execute("begin");
        if (opening == WriterOpening::NewDirectory) {
            execute("drop table if exists " + std::string(TablesToReplace));
        } else {
            for (const TableLayout* table : directoryTables()) {
                PGresult* result =
                    PQexec(m_connection,
                           ("select 1 from " + std::string(table->name) + " limit 0").c_str());
                const bool present = PQresultStatus(result) == PGRES_TUPLES_OK;
                PQclear(result);
                if (!present)
                    throw TargetError(withoutPassword(uri) +
                                      " is not a directory database: it has no table " +
                                      table->name);
            }
        }
    } catch (...) {
        PQfinish(m_connection);
        throw;
    }
}

PostgresDirectoryWriter::~PostgresDirectoryWriter() {
    // Closing without a commit rolls the transaction back.
    PQfinish(m_connection);
}

void PostgresDirectoryWriter::fail(const std::string& what) const {
    const std::string reason =
        m_connection ? firstLine(PQerrorMessage(m_connection)) : "out of memory";
    throw TargetError(what + ": " + reason);
}

void PostgresDirectoryWriter::execute(const std::string& statement) {
    PGresult* result = PQexec(m_connection, statement.c_str());
    const ExecStatusType status = PQresultStatus(result);
    PQclear(result);
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
        fail("statement failed (" + statement.substr(0, 60) + ")");
}

void PostgresDirectoryWriter::beginTable(const TableLayout& table) {
    m_table = &table;
    m_tableName = table.name;
    m_widths.clear();
    for (const ColumnLayout& column : table.columns)
        m_widths.push_back(static_cast<std::size_t>(column.maxLength));
    startCopy();
}

void PostgresDirectoryWriter::startCopy() {
    const std::string statement =
        "copy " + m_tableName + " (" + columnList(*m_table) + ") from stdin";
    PGresult* result = PQexec(m_connection, statement.c_str());
    const ExecStatusType status = PQresultStatus(result);
    PQclear(result);
    if (status != PGRES_COPY_IN)
        fail("cannot fill " + m_tableName);
    m_copyBuffer.clear();
}

void PostgresDirectoryWriter::widenColumnsFor(std::span<const FieldValue> row) {
    for (std::size_t i = 0; i < row.size() && i < m_widths.size(); ++i) {
        if (!row[i].isText || m_widths[i] == 0 || row[i].text.size() <= m_widths[i])
            continue;
        const std::size_t length = characterCount(row[i].text);
        if (length <= m_widths[i])
            continue;
        // A longer varchar limit is a change of the catalogue only: the rows copied so
        // far are not rewritten.
        finishCopy();
        execute("alter table " + m_tableName + " alter column " + m_table->columns[i].name +
                " type varchar(" + std::to_string(length) + ")");
        m_widths[i] = length;
        startCopy();
    }
}

void PostgresDirectoryWriter::addRow(std::span<const FieldValue> row) {
    widenColumnsFor(row);
    for (std::size_t i = 0; i < row.size(); ++i) {
        if (i > 0)
            m_copyBuffer += '\t';
        if (row[i].isNull)
            m_copyBuffer += "\\N";
        else if (row[i].isText)
            appendCopyText(m_copyBuffer, row[i].text);
        else
            m_copyBuffer += std::to_string(row[i].number);
    }
    m_copyBuffer += '\n';
    if (m_copyBuffer.size() >= CopyChunkBytes)
        flushCopyBuffer();
}

void PostgresDirectoryWriter::flushCopyBuffer() {
    if (!m_copyBuffer.empty() && PQputCopyData(m_connection, m_copyBuffer.data(),
                                               static_cast<int>(m_copyBuffer.size())) != 1)
        fail("cannot fill " + m_tableName);
    m_copyBuffer.clear();
}

void PostgresDirectoryWriter::finishCopy() {
    flushCopyBuffer();
    if (PQputCopyEnd(m_connection, nullptr) != 1)
        fail("cannot fill " + m_tableName);
    bool failed = false;
    while (PGresult* result = PQgetResult(m_connection)) {
        failed = failed || PQresultStatus(result) != PGRES_COMMAND_OK;
        PQclear(result);
    }
    if (failed)
        fail("cannot fill " + m_tableName);
}

void PostgresDirectoryWriter::endTable() {
    finishCopy();
    m_table = nullptr;
}

void PostgresDirectoryWriter::commit() {
    execute("commit");
}
