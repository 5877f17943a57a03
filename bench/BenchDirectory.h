#pragma once

#include "DatabaseConnection.h"
#include "SearchCondition.h"
#include "Statement.h"

#include <string>
#include <vector>

struct sqlite3;

// The searches that the figures run on the benchmark database (quorvex-mkdb --private
// 1000000 --plants 50000, fixed seed). The texts were chosen from its data for the row
// counts each figure asks for; every program prints the counts it got on a "#" line.
namespace BenchSearches {
// Phone begins with 3342 or 6469 (two slots): about 1 000 rows.
ConditionSlots phonePrefix();
// Fio contains АН: about 100 000 rows. Data and text are upper case, so SQLite's own like
// (which folds ASCII only) gives the same rows as the case-folding one.
ConditionSlots fioContains();
// Street begins with П or Б (two slots): about 300 000 rows, over any size limit.
ConditionSlots streetPrefix();
// Every subscriber: phone begins with "%" matches all 1 000 000 rows.
ConditionSlots everySubscriber();
} // namespace BenchSearches

Statement privateStatement(const ConditionSlots& conditions);

// One field's text for a Private search.
struct SlotText {
    const char* field;
    std::string text; // UTF-8
    MatchType matchType;
};
// The texts in slots 1, 2, ... one each, or all of them in slot 1 with sameSlot.
ConditionSlots privateSlots(const std::vector<SlotText>& texts, bool sameSlot = false);

// A read-only connection of the SQLite C API on the same file, with the same case-folding
// like as the shell's connections, so that a statement means the same on both.
class SqliteBaseline {
public:
    explicit SqliteBaseline(const std::string& path);
    ~SqliteBaseline();
    SqliteBaseline(const SqliteBaseline&) = delete;
    SqliteBaseline& operator=(const SqliteBaseline&) = delete;

    bool isOpen() const { return m_handle != nullptr; }

    struct StepResult {
        double seconds = -1; // -1 when the statement failed
        long long rows = 0;
        long long textBytes = 0; // UTF-8 bytes of every value read
    };
    // Prepares, binds and steps the statement once to its end (or its first maxRows rows),
    // reading every column as text.
    StepResult stepOnce(const Statement& statement, long long maxRows = -1) const;

    // The rows of plain sql (no parameters), every column as UTF-8 text.
    std::vector<std::vector<std::string>> rows(const std::string& sql) const;

private:
    sqlite3* m_handle = nullptr;
};

// The shell's connection setting for the same file.
ConnectionSetting benchConnection(const std::string& path);

// The benchmark database's path: argv[1], else QUORVEX_BENCH_DATABASE.
std::string benchDatabasePath(int argc, char** argv);
