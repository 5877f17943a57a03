/*
 * Turns short lists of field texts into search conditions, and those into a SQLite statement for
 * the Private directory. The same statement can then be stepped through the plain SQLite C API to
 * give a time, a row count and a byte count. The baseline class holds one read-only handle, opened
 * in its constructor; when opening or registering the like function fails, the handle stays null
 * and later calls return a failed or empty result.
 */
#include "BenchDirectory.h"

#include "BenchHarness.h"
#include "CaseFoldingLike.h"

#include <QByteArray>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <sqlite3.h>

namespace {

const DirectoryDescription& privateDirectory() {
    return directoryDescription(DirectoryId::Private);
}

} // namespace

ConditionSlots privateSlots(const std::vector<SlotText>& texts, bool sameSlot) {
    ConditionSlots conditions;
    int slot = 0;
    for (const SlotText& text : texts) {
        const int index = privateDirectory().conditionFieldIndex(QString::fromLatin1(text.field));
        conditions[slot].setText(index, QString::fromStdString(text.text));
        conditions[slot].matchTypes[index] = int(text.matchType);
        // phonePrefix puts 3342 in conditions[0] and 6469 in conditions[1]. Both texts have the
        // same field index, so in one slot the second would write over the first one's match type.
        if (!sameSlot)
            ++slot;
    }
    return conditions;
}

namespace BenchSearches {

ConditionSlots phonePrefix() {
    return privateSlots(
        {{"phone", "3342", MatchType::BeginsWith}, {"phone", "6469", MatchType::BeginsWith}});
}

ConditionSlots fioContains() {
    return privateSlots({{"fio", "АН", MatchType::Contains}});
}

ConditionSlots streetPrefix() {
    return privateSlots(
        {{"street", "П", MatchType::BeginsWith}, {"street", "Б", MatchType::BeginsWith}});
}

ConditionSlots everySubscriber() {
    return privateSlots({{"phone", "%", MatchType::BeginsWith}});
}

} // namespace BenchSearches

Statement privateStatement(const ConditionSlots& conditions) {
    return buildStatement(privateDirectory(), conditions, SqlDialect::SQLite);
}

SqliteBaseline::SqliteBaseline(const std::string& path) {
    if (sqlite3_open_v2(path.c_str(), &m_handle, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "bench: cannot open %s\n", path.c_str());
        // SQLite usually hands out a handle even when opening fails, and it has to be closed too;
        // closing null does nothing.
        sqlite3_close(m_handle);
        m_handle = nullptr;
        return;
    }
    QString error;
    if (!registerCaseFoldingLike(m_handle, &error)) {
        std::fprintf(stderr, "bench: %s\n", qPrintable(error));
        sqlite3_close(m_handle);
        m_handle = nullptr;
    }
}

SqliteBaseline::~SqliteBaseline() {
    sqlite3_close(m_handle);
}

SqliteBaseline::StepResult SqliteBaseline::stepOnce(const Statement& statement,
                                                    long long maxRows) const {
    StepResult result;
    if (!m_handle)
        return result;
    // Started before the conversion and the prepare, so the time covers them as well as the
    // stepping.
    const Stopwatch watch;
    const QByteArray sql = statement.executableSql.toUtf8();
    sqlite3_stmt* prepared = nullptr;
    if (sqlite3_prepare_v2(m_handle, sql.constData(), int(sql.size()), &prepared, nullptr) !=
        SQLITE_OK)
        return result;
    for (int i = 0; i < statement.parameters.size(); ++i) {
        const QByteArray value = statement.parameters[i].toString().toUtf8();
        // SQLite numbers parameters from 1. SQLITE_TRANSIENT makes it copy the text, because value
        // is gone before the first step.
        sqlite3_bind_text(prepared, i + 1, value.constData(), int(value.size()), SQLITE_TRANSIENT);
    }
    const int columns = sqlite3_column_count(prepared);
    // With maxRows 0 the loop ends before any step, and this start value makes that a success.
    // With maxRows 2 the test 2 < 2 fails first, so no third row is fetched.
    int rc = SQLITE_DONE;
    while ((maxRows < 0 || result.rows < maxRows) && (rc = sqlite3_step(prepared)) == SQLITE_ROW) {
        ++result.rows;
        for (int c = 0; c < columns; ++c) {
            const unsigned char* text = sqlite3_column_text(prepared, c);
            if (text)
                result.textBytes += sqlite3_column_bytes(prepared, c);
        }
    }
    sqlite3_finalize(prepared);
    // SQLITE_ROW here means that maxRows ended the loop. After any other code seconds stays -1,
    // while rows and textBytes keep what was read so far.
    if (rc == SQLITE_DONE || rc == SQLITE_ROW)
        result.seconds = watch.seconds();
    return result;
}

std::vector<std::vector<std::string>> SqliteBaseline::rows(const std::string& sql) const {
    std::vector<std::vector<std::string>> result;
    sqlite3_stmt* prepared = nullptr;
    if (!m_handle ||
        sqlite3_prepare_v2(m_handle, sql.c_str(), int(sql.size()), &prepared, nullptr) != SQLITE_OK)
        return result;
    const int columns = sqlite3_column_count(prepared);
    while (sqlite3_step(prepared) == SQLITE_ROW) {
        std::vector<std::string>& row = result.emplace_back();
        for (int c = 0; c < columns; ++c) {
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(prepared, c));
            // The text is fetched before its length, so that the length counts the UTF-8 bytes. A
            // null column becomes an empty string.
            row.emplace_back(text ? text : "", std::size_t(sqlite3_column_bytes(prepared, c)));
        }
    }
    sqlite3_finalize(prepared);
    return result;
}

ConnectionSetting benchConnection(const std::string& path) {
    ConnectionSetting setting;
    setting.kind = ConnectionSetting::Kind::SQLite;
    setting.databaseName = QString::fromStdString(path);
    return setting;
}

std::string benchDatabasePath(int argc, char** argv) {
    if (argc > 1)
        return argv[1];
    // Read only when no argument was given; with neither, the path is empty.
    const char* fromEnvironment = std::getenv("QUORVEX_BENCH_DATABASE");
    return fromEnvironment ? fromEnvironment : "";
}
