#include "SqliteDirectoryWriter.h"

#include <sqlite3.h>

#include "MkdbOptions.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <iostream>
#include <string_view>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// SQLite's lock bytes: on the database file (pending, reserved and shared), and on a WAL
// file's -shm (its read and write locks and the one every connection holds).
constexpr off_t DatabaseLockBytes = 0x40000000;
constexpr off_t DatabaseLockLength = 512;
constexpr off_t SharedMemoryLockBytes = 120;
constexpr off_t SharedMemoryLockLength = 9;

// Whether any process holds one of SQLite's locks of the file; false when it does not exist.
bool isLockedBySqlite(const std::string& path, off_t start, off_t length) {
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0)
        return false;
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = start;
    lock.l_len = length;
    const bool locked = ::fcntl(descriptor, F_GETLK, &lock) == 0 && lock.l_type != F_UNLCK;
    ::close(descriptor);
    return locked;
}

// The files beside a database that SQLite reads with it: a rollback journal, or a WAL and
// its index. A journal left by a writer that died would be "rolled back" by the next
// opener onto the new file, a WAL replayed onto it: either turns the new directory into a
// corrupt one.
const std::vector<std::string>& sideFileEndings() {
    static const std::vector<std::string> endings{"-journal", "-wal", "-shm"};
    return endings;
}

// Before the new file takes the target's name: the side files of the old one are removed
// when no process uses them (said on the standard error), and the build refuses to replace
// a database that another program is writing or holds open in WAL mode.
void settleSideFiles(const std::string& target) {
    std::vector<std::string> present;
    for (const std::string& ending : sideFileEndings()) {
        struct stat status {};
        if (::lstat((target + ending).c_str(), &status) == 0)
            present.push_back(target + ending);
    }
    if (present.empty())
        return;
    if (isLockedBySqlite(target, DatabaseLockBytes, DatabaseLockLength) ||
        isLockedBySqlite(target + "-shm", SharedMemoryLockBytes, SharedMemoryLockLength))
        throw TargetError(target + " is in use by another program (" + present.front() +
                          "); it was not replaced: run the build again once that program has "
                          "closed it");
    for (const std::string& file : present) {
        if (::unlink(file.c_str()) != 0 && errno != ENOENT)
            throw TargetError("cannot remove " + file + ", left by a program that wrote " + target +
                              ": " + std::strerror(errno) + "; " + target + " was not replaced");
        std::cerr << ProgramName << ": removed " << file
                  << ", left by a program that wrote the old " << target << "\n";
    }
}

// " (File too large: ...)" when the file has grown to the file-size limit (ulimit -f): a
// write past it fails with EFBIG, which SQLite reports only as an I/O error or a full disk.
std::string fileSizeLimitReached(const std::string& path) {
    constexpr off_t Slack = 1 << 20; // a write that would have crossed the limit
    rlimit limit{};
    struct stat status {};
    if (::getrlimit(RLIMIT_FSIZE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY ||
        ::stat(path.c_str(), &status) != 0 ||
        status.st_size + Slack < static_cast<off_t>(limit.rlim_cur))
        return {};
    return std::string(" (") + std::strerror(EFBIG) + ": the file-size limit, ulimit -f, is " +
           std::to_string(limit.rlim_cur) + " bytes)";
}

// The replaced target, read through its name as every later reader will: its pages must
// check out, and nothing beside it may rewrite them.
void checkReplacedTarget(const std::string& target) {
    for (const std::string& ending : sideFileEndings())
        if (::access((target + ending).c_str(), F_OK) == 0)
            throw TargetError(target + ending + " appeared beside the new " + target +
                              " while it was renamed into place; check it before use");
    sqlite3* database = nullptr;
    std::string problem;
    if (sqlite3_open_v2(target.c_str(), &database, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        problem = database ? sqlite3_errmsg(database) : "out of memory";
    } else {
        sqlite3_stmt* check = nullptr;
        if (sqlite3_prepare_v2(database, "pragma quick_check(1)", -1, &check, nullptr) !=
                SQLITE_OK ||
            sqlite3_step(check) != SQLITE_ROW)
            problem = sqlite3_errmsg(database);
        else if (const auto* result = sqlite3_column_text(check, 0);
                 !result || std::string_view(reinterpret_cast<const char*>(result)) != "ok")
            problem = result ? reinterpret_cast<const char*>(result) : "no answer";
        sqlite3_finalize(check);
    }
    sqlite3_close(database);
    if (!problem.empty())
        throw TargetError(target + " reads corrupt after it was replaced: " + problem);
}

} // namespace

SqliteDirectoryWriter::SqliteDirectoryWriter(std::string targetPath, WriterOpening opening)
    : m_targetPath(std::move(targetPath)) {
    struct stat status {};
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
        if (sqlite3_open_v2(partPath.c_str(), &m_database,
                            SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOFOLLOW, nullptr) != SQLITE_OK)
            fail("cannot open " + partPath);
        if (!m_partFile->isStillOurs())
            throw TargetError(partPath + " was replaced by another file");
        // Nothing to protect while building: the file is renamed into place only when done.
        execute("pragma journal_mode = off");
        execute("pragma synchronous = off");
        execute("pragma locking_mode = exclusive");
        execute("pragma cache_size = -2000");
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
    std::string reason = m_database ? sqlite3_errmsg(m_database) : "out of memory";
    reason += fileSizeLimitReached(m_partFile ? m_partFile->path() : m_targetPath);
    // The file is named, since a disk that is full or failing is the usual reason.
    const std::string& path = m_partFile ? m_partFile->path() : m_targetPath;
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

void SqliteDirectoryWriter::visitSharedPhones(const SharedPhoneVisit& visit) {
    // Both tables in the order of their phone index, walked side by side: no number is
    // held but those of the group at hand, and nothing is sorted.
    // Finalized however the walk ends: a visit may throw (a case that --fail-on makes an
    // error).
    struct Walk {
        sqlite3_stmt* statement = nullptr;
        bool atRow = false;
        ~Walk() { sqlite3_finalize(statement); }
        std::string_view phone() const {
            return {reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)),
                    static_cast<std::size_t>(sqlite3_column_bytes(statement, 0))};
        }
    };
    Walk walks[2];
    const char* tables[2] = {"priv_phones", "plant_phones"};
    const auto step = [this, &walks](int table) {
        const int result = sqlite3_step(walks[table].statement);
        if (result != SQLITE_ROW && result != SQLITE_DONE)
            fail("cannot read the numbers back");
        walks[table].atRow = result == SQLITE_ROW;
    };
    for (int table = 0; table < 2; ++table) {
        const std::string sql = std::string("select phone, rowid from ") + tables[table] +
                                " where phone > '' order by phone, rowid";
        if (sqlite3_prepare_v2(m_database, sql.c_str(), -1, &walks[table].statement, nullptr) !=
            SQLITE_OK)
            fail("cannot read the numbers back");
        step(table);
    }
    struct Use {
        int table;
        std::uint64_t row;
    };
    std::string groupPhone;
    std::vector<Use> group;
    const auto endGroup = [&] {
        if (group.size() > 1)
            for (const Use& use : group)
                visit(groupPhone, use.table, use.row);
        group.clear();
    };
    while (walks[0].atRow || walks[1].atRow) {
        // The smaller number next; of equal ones, the subscribers' first.
        const int table =
            !walks[1].atRow || (walks[0].atRow && walks[0].phone() <= walks[1].phone()) ? 0 : 1;
        const std::string_view phone = walks[table].phone();
        if (group.empty() || phone != groupPhone) {
            endGroup();
            groupPhone.assign(phone);
        }
        group.push_back(
            {table,
             static_cast<std::uint64_t>(sqlite3_column_int64(walks[table].statement, 1)) - 1});
        step(table);
    }
    endGroup();
}

void SqliteDirectoryWriter::commit() {
    execute("commit");
    if (!m_partFile) { // an existing directory: its journal made the change safe
        close();
        return;
    }
    if (sqlite3_close(m_database) != SQLITE_OK)
        fail("cannot close " + m_partFile->path());
    m_database = nullptr;
    settleSideFiles(m_targetPath);
    m_partFile->renameOver(m_targetPath);
    checkReplacedTarget(m_targetPath);
}
