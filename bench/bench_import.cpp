// Import figures: quorvex-mkdb --import of 1 000 000 subscribers from CSV into SQLite,
// against the sqlite3 shell's own .import of the same file into a table of the same
// columns; and against that .import followed by the indexes that the import builds, so
// that both end with the same searchable table. All run as programs, timed from spawn to
// exit. Then, for 250 000 subscribers (and 4 and 10 million when asked), the time against
// the indexed baseline and the peak resident set against that baseline's.
#include "BenchHarness.h"
#include "DirectoryGenerator.h"
#include "Schema.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Text as mdb-export writes it: in double quotes, quotes doubled.
void writeQuoted(std::ofstream& out, const unsigned char* text) {
    out << '"';
    for (const unsigned char* c = text; c && *c; ++c)
        out << (*c == '"' ? "\"\"" : std::string(1, static_cast<char>(*c)));
    out << '"';
}

// Writes one table of the database as CSV with a header row; text columns quoted.
bool exportTable(sqlite3* database, const std::string& table, const std::string& columns,
                 const std::string& path, bool withRows) {
    std::ofstream out(path, std::ios::binary);
    std::string header = columns;
    header.erase(std::remove(header.begin(), header.end(), ' '), header.end());
    out << header << "\n";
    if (!withRows)
        return bool(out);
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(database, ("select " + columns + " from " + table).c_str(), -1,
                           &statement, nullptr) != SQLITE_OK)
        return false;
    const int count = sqlite3_column_count(statement);
    while (sqlite3_step(statement) == SQLITE_ROW) {
        for (int i = 0; i < count; ++i) {
            if (i > 0)
                out << ',';
            if (sqlite3_column_type(statement, i) == SQLITE_INTEGER)
                out << sqlite3_column_int64(statement, i);
            else
                writeQuoted(out, sqlite3_column_text(statement, i));
        }
        out << '\n';
    }
    sqlite3_finalize(statement);
    return bool(out);
}

long long subscriberCount(const std::string& path) {
    sqlite3* database = nullptr;
    long long count = -1;
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_open_v2(path.c_str(), &database, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK &&
        sqlite3_prepare_v2(database, "select count(*) from priv_phones", -1, &statement, nullptr) ==
            SQLITE_OK &&
        sqlite3_step(statement) == SQLITE_ROW)
        count = sqlite3_column_int64(statement, 0);
    sqlite3_finalize(statement);
    sqlite3_close(database);
    return count;
}

// A program's run: seconds from spawn to exit and its peak resident set, or -1 for both
// when it could not run or failed.
struct ProcessCost {
    double seconds = -1;
    double peakBytes = -1;
};

ProcessCost measureProcess(const std::vector<std::string>& argv, const std::string& stdinPath) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!stdinPath.empty())
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, stdinPath.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    const Stopwatch watch;
    const pid_t pid = spawnProcess(argv, {}, &actions);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    rusage usage{};
    if (pid < 0 || ::wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0)
        return {};
    return {watch.seconds(), static_cast<double>(usage.ru_maxrss) * 1024};
}

// One import to measure: the CSV folder of a directory's subscribers and streets (the
// organisations' files hold their headers only), and the sqlite3 scripts of the baselines.
struct ImportCase {
    std::string csv, bareScript, indexedScript, baselineDb, importedDb;
};

bool prepareCase(const std::filesystem::path& folder, const std::string& sourceDb,
                 ImportCase& importCase) {
    std::filesystem::create_directories(folder / "csv");
    sqlite3* database = nullptr;
    if (sqlite3_open_v2(sourceDb.c_str(), &database, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
        return false;
    const std::string csv = (folder / "csv").string();
    const bool exported =
        exportTable(database, "streets", "str_id, street", csv + "/streets.csv", true) &&
        exportTable(database, "priv_phones", "fio, phone, bldg, aprt, str_id",
                    csv + "/priv_phones.csv", true) &&
        exportTable(database, "plant_address", "abon_id, plant, bldg, str_id",
                    csv + "/plant_address.csv", false) &&
        exportTable(database, "plant_phones", "abon_id, sub_name, phone", csv + "/plant_phones.csv",
                    false);
    sqlite3_close(database);
    if (!exported)
        return false;
    importCase.csv = csv;
    importCase.bareScript = (folder / "import.sql").string();
    importCase.indexedScript = (folder / "import-indexed.sql").string();
    importCase.baselineDb = (folder / "baseline.db").string();
    importCase.importedDb = (folder / "imported.db").string();
    std::ofstream script(importCase.bareScript), indexed(importCase.indexedScript);
    const std::string import =
        "create table priv_phones (fio varchar(20), phone varchar(7), bldg varchar(6), "
        "aprt varchar(4), str_id integer);\n"
        ".mode csv\n"
        ".import --skip 1 '" +
        csv + "/priv_phones.csv' priv_phones\n";
    script << import;
    indexed << import;
    // The other tables are empty in this import: their indexes cost nothing there.
    for (const std::string& statement : directorySchema().indexStatementsFor(SchemaDialect::SQLite))
        if (statement.find("priv_phones") != std::string::npos)
            indexed << statement << ";\n";
    indexed << "analyze;\n";
    return bool(script) && bool(indexed);
}

// The import's peak resident set against sqlite3's .import followed by the same indexes,
// and its time against that, for a directory of `subscribers` made here.
bool runSizeFigures(const std::filesystem::path& folder, const std::string& mkdb,
                    std::uint64_t subscribers, const std::string& label) {
    std::filesystem::create_directories(folder);
    const std::string sourceDb = (folder / "source.db").string();
    std::vector<std::string> build = {mkdb, "--private", std::to_string(subscribers), "--plants",
                                      "0"};
    if (subscribers > MostSubscribers)
        build.insert(build.end(), {"--phone-digits", "8"});
    build.push_back(sourceDb);
    ImportCase importCase;
    if (timeProcess(build, "/dev/null", "/dev/null") < 0 ||
        !prepareCase(folder, sourceDb, importCase)) {
        printUnmeasured("import_memory_" + label, 2, "the source directory could not be made");
        return false;
    }
    std::filesystem::remove(sourceDb);
    const bool large = subscribers > 1000000;
    const int runs = large ? 1 : 3, warmups = large ? 0 : 1;
    ProcessCost imported, baseline;
    std::vector<std::string> import = {mkdb, "--import", importCase.csv};
    if (subscribers > MostSubscribers)
        import.insert(import.end(), {"--phone-digits", "8"});
    import.push_back(importCase.importedDb);
    const auto importRun = [&] {
        imported = measureProcess(import, "");
        return imported.seconds;
    };
    const auto baselineRun = [&] {
        std::filesystem::remove(importCase.baselineDb);
        baseline = measureProcess({"sqlite3", importCase.baselineDb}, importCase.indexedScript);
        return baseline.seconds;
    };
    // The memory of the last runs of the time figure, so each size is imported only once
    // more than it is timed.
    runFigure({"import_csv_sqlite_indexed_" + label, 1.5, runs, warmups}, baselineRun, importRun);
    runFigure(
        {"import_memory_" + label, 2, 1, 0}, [&] { return baselineRun(), baseline.peakBytes; },
        [&] { return importRun(), imported.peakBytes; }, "bytes");
    const long long rows = subscriberCount(importCase.importedDb);
    printNote("import " + label + ": " + std::to_string(rows) + " subscribers imported, " +
              std::to_string(subscriberCount(importCase.baselineDb)) + " by sqlite3 .import");
    std::filesystem::remove_all(folder);
    return rows == static_cast<long long>(subscribers);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: bench_import DATABASE QUORVEX_MKDB\n";
        return 2;
    }
    const std::string source = argv[1], mkdb = argv[2];
    const std::filesystem::path folder = std::filesystem::absolute("import-bench");
    std::filesystem::remove_all(folder);
    ImportCase importCase;
    if (!prepareCase(folder, source, importCase))
        return 1;
    printNote("import: " +
              std::to_string(std::filesystem::file_size(importCase.csv + "/priv_phones.csv")) +
              " bytes of priv_phones.csv");
    const auto import = [&] {
        return timeProcess({mkdb, "--import", importCase.csv, importCase.importedDb}, "/dev/null",
                           "/dev/null");
    };
    const auto sqliteImport = [&](const std::string& script) {
        return [&importCase, script] {
            std::filesystem::remove(importCase.baselineDb);
            return timeProcess({"sqlite3", importCase.baselineDb}, script, "/dev/null");
        };
    };
    runFigure({"import_csv_sqlite", 1.5, 3}, sqliteImport(importCase.bareScript), import);
    runFigure({"import_csv_sqlite_indexed", 1.5, 3}, sqliteImport(importCase.indexedScript),
              import);
    const long long imported = subscriberCount(importCase.importedDb),
                    baseline = subscriberCount(importCase.baselineDb);
    printNote("import: " + std::to_string(imported) + " subscribers imported, " +
              std::to_string(baseline) + " by sqlite3 .import");
    std::filesystem::remove_all(folder);
    bool sound = imported == baseline && imported > 0;

    // Other sizes, each built here: 250 000 always; 4 and 10 million (minutes each, and
    // gigabytes of disk) when QUORVEX_BENCH_IMPORT_LARGE is set.
    std::vector<std::pair<std::uint64_t, std::string>> sizes = {{250000, "250k"}};
    if (const char* large = std::getenv("QUORVEX_BENCH_IMPORT_LARGE"); large && *large)
        sizes.insert(sizes.end(), {{4000000, "4m"}, {10000000, "10m"}});
    else
        printNote("import: 4m and 10m left out; QUORVEX_BENCH_IMPORT_LARGE=1 measures them");
    for (const auto& [subscribers, label] : sizes)
        sound = runSizeFigures(folder / label, mkdb, subscribers, label) && sound;
    return sound ? 0 : 1;
}
