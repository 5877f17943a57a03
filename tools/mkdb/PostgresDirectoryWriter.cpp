/*
 * Loads rows into PostgreSQL by COPY, inside one transaction that the constructor begins and
 * commit() ends. addRow() turns each row into a line of COPY text in m_copyBuffer, and
 * flushCopyBuffer() sends the buffer on when it is large or the table ends. Between beginTable()
 * and endTable() the connection is in copy mode and takes no other statement, so execute() belongs
 * outside that pair. A column that proves too narrow interrupts the copy: it is finished, the
 * column altered and a new copy started.
 */
#include "PostgresDirectoryWriter.h"

#include <libpq-fe.h>

namespace {

constexpr std::size_t CopyChunkBytes = 256 * 1024;
constexpr std::string_view TablesToReplace = "plant_phones, plant_address, priv_phones, streets";

// libpq prints notices (such as "table does not exist, skipping") on stderr; the
// build reports its own outcome.
void ignoreNotice(void*, const char*) {}

// libpq ends its messages with a newline and may add detail lines, so the cut keeps an error to
// one line. A null message gives an empty string.
std::string firstLine(const char* message) {
    std::string text = message ? message : "";
    const std::size_t end = text.find('\n');
    return end == std::string::npos ? text : text.substr(0, end);
}

// COPY's text format separates columns by tabs and rows by newlines, and gives the backslash a
// meaning of its own. Escaping it keeps a text that really is \N apart from the null mark: it is
// sent as \\N.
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

std::string withoutPassword(std::string_view uri) {
    std::string text(uri);
    const std::size_t schemeEnd = text.find("://");
    if (schemeEnd != std::string::npos) {
        const std::size_t authorityStart = schemeEnd + 3;
        const std::size_t authorityEnd = text.find_first_of("/?", authorityStart);
        // The search runs backwards from the end of the authority, so a password that holds "@" is
        // covered whole, and an "@" in the path or query is not taken for the separator.
        const std::size_t at =
            text.rfind('@', authorityEnd == std::string::npos ? text.size() - 1 : authorityEnd);
        if (at != std::string::npos && at >= authorityStart) {
            const std::size_t colon = text.find(':', authorityStart);
            if (colon != std::string::npos && colon < at)
                text.replace(colon + 1, at - colon - 1, "***");
        }
    }
    // The query part can carry a password too: "?password=pw&host=x" becomes
    // "?password=***&host=x". The match also covers longer names that end in "password", such as
    // sslpassword.
    for (std::size_t position = text.find("password="); position != std::string::npos;
         position = text.find("password=", position + 1)) {
        const std::size_t valueStart = position + 9;
        const std::size_t valueEnd = text.find('&', valueStart);
        text.replace(valueStart,
                     (valueEnd == std::string::npos ? text.size() : valueEnd) - valueStart, "***");
    }
    return text;
}

PostgresDirectoryWriter::PostgresDirectoryWriter(const std::string& uri, WriterOpening opening) {
    m_connection = PQconnectdb(uri.c_str());
    // The destructor does not run when the constructor throws: close the connection here.
    try {
        if (!m_connection || PQstatus(m_connection) != CONNECTION_OK)
            fail("cannot connect to " + withoutPassword(uri));
        PQsetNoticeProcessor(m_connection, ignoreNotice, nullptr);
        if (PQsetClientEncoding(m_connection, "UTF8") != 0)
            fail("cannot send UTF-8 text");
        // The drop below and all later statements join this transaction, which is why closing the
        // connection is enough to undo them.
        execute("begin");
        if (opening == WriterOpening::NewDirectory) {
            execute("drop table if exists " + std::string(TablesToReplace));
        } else {
            for (const TableLayout* table : directoryTables()) {
                // With "limit 0" the query returns no rows but still succeeds when the table
                // exists, so the status alone answers the question, whatever the table's size.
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
    // PQerrorMessage belongs to the connection rather than to a result, so callers may clear their
    // result before they come here.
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

// Keeps a pointer to the layout, so the table passed in must outlive the matching endTable().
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
    // PGRES_COPY_IN means that the server now waits for data; finishCopy() has to end this state
    // before another statement can run.
    if (status != PGRES_COPY_IN)
        fail("cannot fill " + m_tableName);
    m_copyBuffer.clear();
}

void PostgresDirectoryWriter::widenColumnsFor(std::span<const FieldValue> row) {
    for (std::size_t i = 0; i < row.size() && i < m_widths.size(); ++i) {
        // A width of 0 means no limit. UTF-8 text never has more characters than bytes, so a text
        // whose bytes fit needs no count.
        if (!row[i].isText || m_widths[i] == 0 || row[i].text.size() <= m_widths[i])
            continue;
        // varchar limits count characters: 20 Cyrillic letters take 40 bytes, yet fit a column of
        // 20 and leave it as it is.
        const std::size_t length = characterCount(row[i].text);
        if (length <= m_widths[i])
            continue;
        // A longer varchar limit is a change of the catalogue only: the rows copied so
        // far are not rewritten.
        finishCopy();
        execute("alter table " + m_tableName + " alter column " + m_table->columns[i].name +
                " type varchar(" + std::to_string(length) + ")");
        // Recording the new width spares later rows of up to this length another interruption of
        // the copy.
        m_widths[i] = length;
        startCopy();
    }
}

void PostgresDirectoryWriter::addRow(std::span<const FieldValue> row) {
    // This must come before the row enters the buffer: widening flushes the buffer, and half a
    // row, or a row too long for the old limit, would go out with it.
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
    // The size is tested only after a whole row, so a chunk may exceed the limit by part of one
    // row.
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
    // The null argument ends the copy normally; a message there would make the server reject it.
    if (PQputCopyEnd(m_connection, nullptr) != 1)
        fail("cannot fill " + m_tableName);
    bool failed = false;
    // The results must be read until null before libpq accepts the next command. The loop
    // therefore only notes a failure and reports it once the results are used up.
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
