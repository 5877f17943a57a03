/*
 * Writes the directory through one prepared insert per table, inside one transaction. A new
 * directory is built in a temporary file beside the target, which commit() closes and then renames
 * over it; an existing one is changed in place. Which of the two applies shows later in
 * m_partFile, which is null for an existing directory. For each table the calls run beginTable(),
 * addRow() per row, endTable(), and endTable() must come before the next table or commit().
 */
#include "SqliteDirectoryWriter.h"

#include <sqlite3.h>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

SqliteDirectoryWriter::SqliteDirectoryWriter(std::string targetPath, WriterOpening opening)
    : m_targetPath(std::move(targetPath)) {
    struct stat status {};
    // A target that does not exist passes this test, since stat then fails.
    if (::stat(m_targetPath.c_str(), &status) == 0 && S_ISDIR(status.st_mode))
        throw TargetError(m_targetPath + " is a directory");
    if (opening == WriterOpening::ExistingDirectory) {
        openExisting();
        return;
    }

    m_partFile = std::make_unique<TemporaryTargetFile>(m_targetPath);
    const std::string& partPath = m_partFile->path();
    // The destructor does not run when the constructor throws: close the database here.
    try {
        // There is no create flag because the temporary file already exists; SQLite takes an empty
        // file as an empty database. NOFOLLOW refuses a symbolic link under that name.
        if (sqlite3_open_v2(partPath.c_str(), &m_database,
                            SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOFOLLOW, nullptr) != SQLITE_OK)
            fail("cannot open " + partPath);
        // Checked after the open, because the file was opened by its name, which could have come
        // to mean another file since its creation.
        if (!m_partFile->isStillOurs())
            throw TargetError(partPath + " was replaced by another file");
        // Nothing to protect while building: the file is renamed into place only when done.
        execute("pragma journal_mode = off");
        // SQLite does not let this setting change inside a transaction, so it has to come before
        // "begin".
        execute("pragma synchronous = off");
        execute("pragma locking_mode = exclusive");
        // A negative size counts KiB, so this is a cache of 64 MiB.
        execute("pragma cache_size = -65536");
        execute("begin");
    } catch (...) {
        close();
        throw;
    }
}

void SqliteDirectoryWriter::openExisting() {
    if (::access(m_targetPath.c_str(), F_OK) != 0)
        throw TargetError("cannot open " + m_targetPath + ": " + std::strerror(errno));
    if (sqlite3_open_v2(m_targetPath.c_str(), &m_database, SQLITE_OPEN_READWRITE, nullptr) !=
        SQLITE_OK) {
        // The message belongs to the database handle, so it is copied before close() frees it.
        // SQLite gives a handle even when opening fails, except when memory runs out.
        const std::string reason = m_database ? sqlite3_errmsg(m_database) : "out of memory";
        close();
        throw TargetError("cannot open " + m_targetPath + ": " + reason);
    }
    try {
        // A shell that reads the directory meanwhile holds the commit back a moment.
        sqlite3_busy_timeout(m_database, 30000);
        execute("pragma cache_size = -65536");
        // "immediate" takes the write lock now rather than at the first change, so another writer
        // is met before any work is done. The wait set above applies here too.
        execute("begin immediate");
        for (const TableLayout* table : directoryTables()) {
            sqlite3_stmt* probe = nullptr;
            const std::string sql = "select 1 from " + std::string(table->name) + " limit 0";
            // Preparing resolves the table name, so it fails if the table is missing; the query is
            // never run. Finalizing a null statement does nothing.
            const bool present =
                sqlite3_prepare_v2(m_database, sql.c_str(), -1, &probe, nullptr) == SQLITE_OK;
            sqlite3_finalize(probe);
            if (!present)
                throw TargetError(m_targetPath + " is not a directory database: it has no table " +
                                  table->name);
        }
    } catch (...) {
        close();
        throw;
    }
}

SqliteDirectoryWriter::~SqliteDirectoryWriter() {
    // Closed before the temporary file goes, which removes it unless it was renamed.
    close();
}

void SqliteDirectoryWriter::fail(const std::string& what) const {
    const char* reason = m_database ? sqlite3_errmsg(m_database) : "out of memory";
    // The file is named, since a disk that is full or failing is the usual reason.
    const std::string& path = m_partFile->path();
    throw TargetError(what + (what.find(path) == std::string::npos ? " in " + path : "") + ": " +
                      reason);
}

// The statement goes first, since SQLite will not close a database that still has one. Both calls
// accept null and the pointers are reset, so the destructor may call this again after commit().
void SqliteDirectoryWriter::close() {
    sqlite3_finalize(m_insert);
    m_insert = nullptr;
    sqlite3_close(m_database);
    m_database = nullptr;
}

void SqliteDirectoryWriter::execute(const std::string& statement) {
    if (sqlite3_exec(m_database, statement.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK)
        fail("statement failed (" + statement.substr(0, 60) + ")");
}

void SqliteDirectoryWriter::beginTable(const TableLayout& table) {
    std::string placeholders;
    // Three columns give "?, ?, ?", filled by position in the order of columnList().
    for (std::size_t i = 0; i < table.columns.size(); ++i)
        placeholders += i == 0 ? "?" : ", ?";
    const std::string statement = "insert into " + std::string(table.name) + " (" +
                                  columnList(table) + ") values (" + placeholders + ")";
    if (sqlite3_prepare_v2(m_database, statement.c_str(), -1, &m_insert, nullptr) != SQLITE_OK)
        fail("cannot prepare the insert into " + std::string(table.name));
}

void SqliteDirectoryWriter::addRow(std::span<const FieldValue> row) {
    for (std::size_t i = 0; i < row.size(); ++i) {
        // SQLite numbers parameters from 1.
        const int parameter = static_cast<int>(i + 1);
        // SQLITE_STATIC makes SQLite use the caller's text without copying it, so the text must
        // stay unchanged until the step below has run.
        const int result =
            row[i].isNull   ? sqlite3_bind_null(m_insert, parameter)
            : row[i].isText ? sqlite3_bind_text(m_insert, parameter, row[i].text.data(),
                                                static_cast<int>(row[i].text.size()), SQLITE_STATIC)
                            : sqlite3_bind_int64(m_insert, parameter, row[i].number);
        if (result != SQLITE_OK)
            fail("cannot bind a value");
    }
    if (sqlite3_step(m_insert) != SQLITE_DONE)
        fail("cannot insert a row");
    // A statement that has run must be reset before it takes new values. The reset keeps the old
    // bindings, so each row has to supply every column.
    sqlite3_reset(m_insert);
}

void SqliteDirectoryWriter::endTable() {
    sqlite3_finalize(m_insert);
    m_insert = nullptr;
}

void SqliteDirectoryWriter::commit() {
    execute("commit");
    if (!m_partFile) { // an existing directory: its journal made the change safe
        close();
        return;
    }
    // Called directly rather than through close() so that the result can be checked. It succeeds
    // only if endTable() has finalized the insert. On failure the handle stays set, for the error
    // message and for the destructor.
    if (sqlite3_close(m_database) != SQLITE_OK)
        fail("cannot close " + m_partFile->path());
    m_database = nullptr;
    // Comes after the close, when SQLite has finished with the file; renameOver() flushes it to
    // disk before the target is replaced.
    m_partFile->renameOver(m_targetPath);
}
