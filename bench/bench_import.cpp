// Import figures: quorvex-mkdb --import of 1 000 000 subscribers from CSV into SQLite,
// against the sqlite3 shell's own .import of the same file into a table of the same
// columns; and against that .import followed by the indexes that the import builds, so
// that both end with the same searchable table. All run as programs, timed from spawn to
// exit.
#include "BenchHarness.h"
#include "Schema.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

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
        sqlite3_prepare_v2(database, "select count(*) from priv_phones", -1, &statement,
                           nullptr) == SQLITE_OK &&
        sqlite3_step(statement) == SQLITE_ROW)
        count = sqlite3_column_int64(statement, 0);
    sqlite3_finalize(statement);
    sqlite3_close(database);
    return count;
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
    std::filesystem::create_directories(folder / "csv");

    // The subscribers and their streets; the organisations' files hold their headers only.
    sqlite3* database = nullptr;
    if (sqlite3_open_v2(source.c_str(), &database, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
        return 1;
    const std::string csv = (folder / "csv").string();
    const bool exported =
        exportTable(database, "streets", "str_id, street", csv + "/streets.csv", true) &&
        exportTable(database, "priv_phones", "fio, phone, bldg, aprt, str_id",
                    csv + "/priv_phones.csv", true) &&
        exportTable(database, "plant_address", "abon_id, plant, bldg, str_id",
                    csv + "/plant_address.csv", false) &&
        exportTable(database, "plant_phones", "abon_id, sub_name, phone",
                    csv + "/plant_phones.csv", false);
    sqlite3_close(database);
    if (!exported)
        return 1;
    printNote("import: " + std::to_string(std::filesystem::file_size(csv + "/priv_phones.csv")) +
              " bytes of priv_phones.csv");

    const std::string commands = (folder / "import.sql").string();
    const std::string indexedCommands = (folder / "import-indexed.sql").string();
    {
        std::ofstream script(commands), indexed(indexedCommands);
        const std::string import =
            "create table priv_phones (fio varchar(20), phone varchar(7), bldg varchar(6), "
            "aprt varchar(4), str_id integer);\n"
            ".mode csv\n"
            ".import --skip 1 '" +
            csv + "/priv_phones.csv' priv_phones\n";
        script << import;
        indexed << import;
        // The other tables are empty in this import: their indexes cost nothing there.
        for (const std::string& statement :
             directorySchema().indexStatementsFor(SchemaDialect::SQLite))
            if (statement.find("priv_phones") != std::string::npos)
                indexed << statement << ";\n";
        indexed << "analyze;\n";
    }
    const std::string baselineDb = (folder / "baseline.db").string();
    const std::string importedDb = (folder / "imported.db").string();
    const auto import = [&] {
        return timeProcess({mkdb, "--import", csv, importedDb}, "/dev/null", "/dev/null");
    };
    const auto sqliteImport = [&](const std::string& script) {
        return [&baselineDb, script] {
            std::filesystem::remove(baselineDb);
            return timeProcess({"sqlite3", baselineDb}, script, "/dev/null");
        };
    };
    runFigure({"import_csv_sqlite", 1.5, 3}, sqliteImport(commands), import);
    runFigure({"import_csv_sqlite_indexed", 1.5, 3}, sqliteImport(indexedCommands), import);
    const long long imported = subscriberCount(importedDb), baseline = subscriberCount(baselineDb);
    printNote("import: " + std::to_string(imported) + " subscribers imported, " +
              std::to_string(baseline) + " by sqlite3 .import");
    std::filesystem::remove_all(folder);
    return imported == baseline && imported > 0 ? 0 : 1;
}
