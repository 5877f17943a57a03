/*
 * Fills the directory tables of a PostgreSQL database over one libpq connection and in one
 * transaction. For a new edition the constructor takes an advisory lock and puts a fresh schema
 * first in search_path, so that unqualified names in later statements land there. beginTable,
 * addRow and endTable then stream each table as COPY text through m_copyBuffer; other statements
 * have to wait until endTable. commit repeats trySwap until the live tables can be locked and
 * replaced. Errors surface as TargetError, and closing the connection uncommitted undoes the work.
 * Further functions find passwords in connection strings and put "***" in their place.
 */
#include "PostgresDirectoryWriter.h"

#include <libpq-fe.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <thread>
#include <utility>
#include <vector>

namespace {

// Rows gather in m_copyBuffer until it reaches this size, so that libpq is called once per chunk
// and not once per row.
constexpr std::size_t CopyChunkBytes = 256 * 1024;
// How long one attempt at the swap waits for the live tables' lock, and how long the
// attempts go on before the build gives up.
constexpr int SwapLockTimeoutMs = 40;
constexpr auto SwapPatience = std::chrono::minutes(10);

std::string joined(const std::vector<std::string>& names) {
    std::string list;
    for (const std::string& name : names)
        list += (list.empty() ? "" : ", ") + name;
    return list;
}

// The four directory tables in a schema, for a statement that names them all.
std::string qualifiedTables(const std::string& schema) {
    std::vector<std::string> names;
    for (const TableLayout* table : directoryTables())
        names.push_back(schema + "." + table->name);
    return joined(names);
}

// libpq prints notices (such as "table does not exist, skipping") on stderr; the
// build reports its own outcome.
void ignoreNotice(void*, const char*) {}

// libpq ends its messages with a newline and may add lines of detail; the first line alone fits a
// one-line report. A null message gives an empty text.
std::string firstLine(const char* message) {
    std::string text = message ? message : "";
    const std::size_t end = text.find('\n');
    return end == std::string::npos ? text : text.substr(0, end);
}

// In COPY's text format a tab ends a field, a newline ends a row and a backslash starts an escape,
// so none of them may stand bare inside a value. A value that reads \N goes out with its backslash
// doubled and so stays distinct from the null mark that addRow writes.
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
        // A percent sign without two hex digits after it is copied as it stands, so stoi never
        // sees bad input: "a%40b" becomes "a@b", while "50%" stays "50%".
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
        // A word without "=" is passed over. The scan already stands at the next word or at the
        // end, so the loop still moves forward.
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
            // An unterminated quote or a backslash as the last character carries i past the end;
            // clamping keeps the span inside the text.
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
    // The "://" is sure to be found, because passwordSpans calls this only for text that
    // isPostgresUri accepts.
    const std::size_t authorityStart = text.find("://") + 3;
    std::size_t authorityEnd = authorityStart;
    while (authorityEnd < text.size() && text[authorityEnd] != '@' && text[authorityEnd] != '/')
        ++authorityEnd;
    std::size_t queryFrom = authorityStart;
    if (authorityEnd < text.size() && text[authorityEnd] == '@') {
        const std::size_t colon = text.find(':', authorityStart);
        if (colon != std::string_view::npos && colon < authorityEnd)
            spans.push_back({colon + 1, authorityEnd - colon - 1});
        // The query is looked for behind the "@"; otherwise a "?" within the password would pass
        // for its start.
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
        // The next round starts one past this "&"; a parameter that reaches the end of the text is
        // the last one.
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
            // "desk:@db" has an empty password. An empty text is found at every position, so
            // replacing it would fill the message with stars without end.
            if (secret.empty())
                continue;
            // The search resumes behind the three stars just written, so that a password which
            // itself consists of stars cannot match them again and loop forever.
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
    // Spans come in ascending order. Replacing from the last to the first keeps the offsets of the
    // earlier ones valid, although "***" may differ in length from the password.
    for (auto span = spans.rbegin(); span != spans.rend(); ++span)
        shown.replace(span->first, span->second, "***");
    return shown;
}

PostgresDirectoryWriter::PostgresDirectoryWriter(const std::string& uri, WriterOpening opening,
                                                 const std::string& grantRole)
    : m_opening(opening)
    , m_shownUri(withoutPassword(uri)) {
    m_connection = PQconnectdb(uri.c_str());
    // The destructor does not run when the constructor throws: close the connection here.
    try {
        // PQconnectdb returns null only when memory runs out; a refused connection still gives an
        // object, which carries the error message and must be closed.
        if (!m_connection || PQstatus(m_connection) != CONNECTION_OK)
            throw TargetError("cannot connect to " + m_shownUri + ": " +
                              withoutPasswordsOf(uri, m_connection
                                                          ? firstLine(PQerrorMessage(m_connection))
                                                          : "out of memory"));
        PQsetNoticeProcessor(m_connection, ignoreNotice, nullptr);
        if (PQsetClientEncoding(m_connection, "UTF8") != 0)
            fail("cannot send UTF-8 text");
        // So that an administrator sees the build in pg_stat_activity.
        execute("set application_name = 'quorvex-mkdb'");
        if (opening == WriterOpening::NewDirectory) {
            startNewEdition(grantRole);
        } else {
            execute("begin");
            // Reads no rows, but fails when a table is missing or may not be read. The transaction
            // begun above stays open for the statements that follow and ends in commit().
            for (const TableLayout* table : directoryTables()) {
                PGresult* result =
                    PQexec(m_connection,
                           ("select 1 from " + std::string(table->name) + " limit 0").c_str());
                const bool present = PQresultStatus(result) == PGRES_TUPLES_OK;
                PQclear(result);
                if (!present)
                    throw TargetError(m_shownUri +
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
    // Closing without a commit rolls the transaction back and ends the advisory lock.
    PQfinish(m_connection);
}

// The reason is read from the connection, not from a result, so callers may clear their result
// first but must not send another statement before calling this.
void PostgresDirectoryWriter::fail(const std::string& what) const {
    const std::string reason =
        m_connection ? firstLine(PQerrorMessage(m_connection)) : "out of memory";
    throw TargetError(what + ": " + reason);
}

// Flattens the result: two rows of three columns come back as six strings, and a caller steps
// through them by the column count. A null field reads as "", the same as an empty text, and no
// rows give an empty vector.
std::vector<std::string> PostgresDirectoryWriter::rows(const std::string& statement,
                                                       const std::vector<std::string>& values) {
    std::vector<const char*> parameters;
    for (const std::string& value : values)
        parameters.push_back(value.c_str());
    PGresult* result =
        PQexecParams(m_connection, statement.c_str(), static_cast<int>(parameters.size()), nullptr,
                     parameters.data(), nullptr, nullptr, 0);
    if (PQresultStatus(result) != PGRES_TUPLES_OK) {
        PQclear(result);
        fail("statement failed (" + statement.substr(0, 60) + ")");
    }
    std::vector<std::string> fields;
    for (int row = 0; row < PQntuples(result); ++row)
        for (int column = 0; column < PQnfields(result); ++column)
            fields.emplace_back(PQgetvalue(result, row, column));
    PQclear(result);
    return fields;
}

// For names that become part of a statement's text, where $1 cannot stand, as in GRANT or ALTER
// TABLE. The result carries its own double quotes, so it must not be used as a bound value or
// compared with a catalogue name.
std::string PostgresDirectoryWriter::identifier(const std::string& name) const {
    char* quoted = PQescapeIdentifier(m_connection, name.c_str(), name.size());
    if (!quoted)
        fail("cannot quote the name " + name);
    std::string text(quoted);
    PQfreemem(quoted);
    return text;
}

void PostgresDirectoryWriter::startNewEdition(const std::string& grantRole) {
    // The lock is taken before the transaction and belongs to the session, so it outlasts a
    // rollback and ends when the connection closes. The "try" form answers "f" at once instead of
    // waiting for the other build.
    if (rows("select pg_try_advisory_lock($1::int, $2::int)",
             {std::to_string(BuildLockClass), std::to_string(BuildLockObject)}) !=
        std::vector<std::string>{"t"})
        throw TargetError(m_shownUri +
                          ": another quorvex-mkdb is building a new edition of this directory "
                          "now; nothing changed, run again once it has finished");
    // The role is checked before anything is built, so that a mistyped name fails now and not at
    // the swap after a long build.
    if (!grantRole.empty()) {
        if (rows("select 1 from pg_roles where rolname = $1", {grantRole}).empty())
            throw TargetError(m_shownUri + " has no role " + grantRole +
                              " to grant the directory to (--grant); nothing changed");
        m_grantRoleName = grantRole;
        m_grantRole = identifier(grantRole);
    }
    execute("begin");
    // The desks find the tables through their search_path: the live edition is where
    // its tables are now, or for a first build where new tables would go.
    std::vector<std::string> schema =
        rows("select n.nspname from pg_class c join pg_namespace n on n.oid = c.relnamespace "
             "where c.oid = coalesce(to_regclass('priv_phones'), to_regclass('streets'), "
             "to_regclass('plant_address'), to_regclass('plant_phones'))");
    if (schema.empty())
        schema = rows("select coalesce(current_schema(), '')");
    if (schema.empty() || schema.front().empty())
        throw TargetError(m_shownUri +
                          ": no schema to build the directory in (search_path names none that "
                          "exists); nothing changed");
    // This lookup has to precede the change of search_path below, since it asks where unqualified
    // names lead for the desks.
    m_liveSchemaName = schema.front();
    m_liveSchema = identifier(m_liveSchemaName);
    // The build is one transaction, so a dead one leaves nothing; a schema of this name
    // can only be a leftover of something else that stopped, and the advisory lock says
    // that no build uses it.
    execute("drop schema if exists " + std::string(NewEditionSchema) + " cascade");
    // Before the search_path names the new schema, so that the extension stays out of it.
    execute("create extension if not exists pg_trgm");
    execute("create schema " + std::string(NewEditionSchema));
    // A path of "$user", public becomes quorvex_new_edition, "$user", public: new tables go into
    // the first schema, while extensions and other objects are still found through the rest. "set
    // local" ends with the transaction.
    const std::string path = rows("select current_setting('search_path')").front();
    execute("set local search_path = " + std::string(NewEditionSchema) + ", " +
            (path.empty() ? m_liveSchema : path));
}

void PostgresDirectoryWriter::execute(const std::string& statement) {
    // Statistics for the new edition's tables only, not for every table of the database.
    const std::string text = m_opening == WriterOpening::NewDirectory && statement == "analyze"
                                 ? "analyze " + qualifiedTables(NewEditionSchema)
                                 : statement;
    PGresult* result = PQexec(m_connection, text.c_str());
    const ExecStatusType status = PQresultStatus(result);
    PQclear(result);
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
        fail("statement failed (" + text.substr(0, 60) + ")");
}

void PostgresDirectoryWriter::beginTable(const TableLayout& table) {
    m_table = &table;
    // The name stays unqualified, so search_path decides which schema's table is filled.
    m_tableName = table.name;
    m_widths.clear();
    for (const ColumnLayout& column : table.columns)
        m_widths.push_back(static_cast<std::size_t>(column.maxLength));
    startCopy();
}

// Also resumes a table after widenColumnsFor has interrupted it: rows of an earlier COPY stay, and
// a new one appends to them. The column list fixes the order in which addRow must receive its
// fields.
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
        // A declared length of 0 means no limit. The byte size is a quick first test, since UTF-8
        // never has fewer bytes than characters: "ИВАНОВ" has 12 bytes, so against a limit of 10
        // only the character count shows that its 6 letters fit.
        if (!row[i].isText || m_widths[i] == 0 || row[i].text.size() <= m_widths[i])
            continue;
        const std::size_t length = characterCount(row[i].text);
        if (length <= m_widths[i])
            continue;
        // A longer varchar limit is a change of the catalogue only: the rows copied so
        // far are not rewritten.
        finishCopy();
        // The connection accepts no other statement during a COPY, which is why the copy is ended
        // before this one and started again after it.
        execute("alter table " + m_tableName + " alter column " + m_table->columns[i].name +
                " type varchar(" + std::to_string(length) + ")");
        m_widths[i] = length;
        startCopy();
    }
}

void PostgresDirectoryWriter::addRow(std::span<const FieldValue> row) {
    // Must come before the first field is appended: widening flushes the buffer and ends the COPY,
    // which would otherwise send half a row.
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
    // Checked only after a complete row, so a chunk may exceed the limit by part of a row.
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
    // This only sends the end mark. Whether the server accepted the rows shows in the results read
    // below, for instance when a value does not suit its column.
    if (PQputCopyEnd(m_connection, nullptr) != 1)
        fail("cannot fill " + m_tableName);
    bool failed = false;
    // Results have to be read until null, even after a failure, before the connection takes its
    // next statement.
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

bool PostgresDirectoryWriter::trySwap() {
    // A lock that times out puts the transaction into a failed state. Without the savepoint, the
    // finished edition would be lost with the first busy attempt.
    execute("savepoint swap");
    execute("set local lock_timeout = '" + std::to_string(SwapLockTimeoutMs) + "ms'");
    std::vector<std::string> liveTables;
    // The live schema is named explicitly, because search_path now leads to the new edition's
    // tables of the same names. A first build finds none here and skips the lock and the drop.
    for (const TableLayout* table : directoryTables())
        if (!rows("select 1 from pg_class c join pg_namespace n on n.oid = c.relnamespace "
                  "where n.nspname = $1 and c.relname = $2 and c.relkind in ('r', 'p')",
                  {m_liveSchemaName, table->name})
                 .empty())
            liveTables.push_back(m_liveSchema + "." + table->name);
    if (!liveTables.empty()) {
        PGresult* result =
            PQexec(m_connection,
                   ("lock table only " + joined(liveTables) + " in access exclusive mode").c_str());
        const bool locked = PQresultStatus(result) == PGRES_COMMAND_OK;
        // The state points into the result, so it has to be compared before PQclear. 55P03 is
        // PostgreSQL's lock_not_available, the one failure worth another attempt; others end the
        // build.
        const char* state = PQresultErrorField(result, PG_DIAG_SQLSTATE);
        const bool busy = !locked && state && std::string_view(state) == "55P03";
        PQclear(result);
        if (busy) {
            // Also releases the locks gained on some of the tables and undoes the lock_timeout set
            // since the savepoint, so searches go on during the pause.
            execute("rollback to savepoint swap");
            return false;
        }
        if (!locked)
            fail("cannot lock the live directory");
    }
    // The owner and privileges of each live table, re-issued on its successor once it has
    // taken the live table's place.
    std::vector<std::string> carried;
    // Read before the drop, because a table's owner and privileges vanish from the catalogue with
    // it. The names in the statements will by then mean the new tables.
    for (const std::string& table : liveTables) {
        const std::string owner =
            rows("select pg_get_userbyid(relowner) from pg_class where oid = $1::regclass", {table})
                .front();
        carried.push_back("alter table " + table + " owner to " + identifier(owner));
        // One row for each privilege and grantee. A table whose privileges were never changed has
        // a null relacl and gives no rows, and a grantee without a role name is PUBLIC.
        const std::vector<std::string> grants =
            rows("select a.privilege_type, coalesce(r.rolname, ''), a.is_grantable "
                 "from pg_class c cross join aclexplode(c.relacl) a "
                 "left join pg_roles r on r.oid = a.grantee where c.oid = $1::regclass",
                 {table});
        // The fields SELECT, desk, f on table streets in schema public become: grant SELECT on
        // table "public".streets to "desk".
        for (std::size_t i = 0; i + 2 < grants.size(); i += 3)
            carried.push_back("grant " + grants[i] + " on table " + table + " to " +
                              (grants[i + 1].empty() ? "public" : identifier(grants[i + 1])) +
                              (grants[i + 2] == "t" ? " with grant option" : ""));
    }
    // The old tables must go first, since a schema cannot hold two tables of one name. There is no
    // cascade, so a view that depends on a live table makes the drop, and with it the build, fail.
    if (!liveTables.empty())
        execute("drop table " + joined(liveTables));
    for (const TableLayout* table : directoryTables())
        execute("alter table " + std::string(NewEditionSchema) + "." + table->name +
                " set schema " + m_liveSchema);
    for (const std::string& statement : carried)
        execute(statement);
    if (!m_grantRole.empty()) {
        execute("grant select on table " + qualifiedTables(m_liveSchema) + " to " + m_grantRole);
        // A role may have usage already, for instance through PUBLIC; the grant, which needs
        // rights over the schema, is then not asked for.
        if (rows("select has_schema_privilege($1, $2, 'USAGE')",
                 {m_grantRoleName, m_liveSchemaName}) != std::vector<std::string>{"t"})
            execute("grant usage on schema " + m_liveSchema + " to " + m_grantRole);
    }
    // Without cascade the drop succeeds only on an empty schema, so anything that was created
    // there and not moved stops the swap before the commit.
    execute("drop schema " + std::string(NewEditionSchema));
    execute("release savepoint swap");
    execute("commit");
    return true;
}

void PostgresDirectoryWriter::commit() {
    if (m_opening != WriterOpening::NewDirectory) {
        execute("commit");
        return;
    }
    // A search that holds a live table keeps the swap waiting; the searches queued behind
    // the waiting lock wait at most its lock_timeout, then go on while the build pauses.
    const auto start = std::chrono::steady_clock::now();
    std::chrono::milliseconds pause(100);
    while (!trySwap()) {
        // Tested only after a failed attempt, so at least one is made however long the build took.
        if (std::chrono::steady_clock::now() - start > SwapPatience)
            throw TargetError(m_shownUri +
                              ": the live directory's tables stayed in use for ten minutes "
                              "(pg_locks names the sessions holding them); nothing changed");
        std::this_thread::sleep_for(pause);
        // The pauses run 100, 200, 400, 800, 1600 and then 2000 ms: short at first to catch a
        // brief gap, and capped so that a later gap is not missed for long.
        pause = std::min(pause * 2, std::chrono::milliseconds(2000));
    }
}
