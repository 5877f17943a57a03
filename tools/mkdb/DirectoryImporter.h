#pragma once

#include "CsvReader.h"
#include "DirectoryWriter.h"
#include "ImportText.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class DirectoryWriter;
class ImportSource;
class ImportWarnings;
struct TableLayout;

// Rows of one table: read from the source, and written to the target.
struct ImportedCounts {
    std::string table;
    std::uint64_t read = 0;
    std::uint64_t written = 0;
};

// Where an import stands, for a progress line: the table being read, its rows so far,
// and the bytes read of all tables.
using ImportProgressReport = std::function<void(const std::string& table, std::uint64_t rows,
                                                std::uint64_t bytesRead, std::uint64_t bytesTotal)>;

// Turns the four tables of a source into a directory: columns found by their header
// names in any order (others ignored), every value checked, every case reported to the
// warnings with its file, line and field. The rows keep what they hold: a value longer
// than its column, a key that no row has, a number that two rows share. Only rows that
// cannot be read as rows are left out, and they are listed.
class DirectoryImporter {
public:
    // phoneDigits: the numbering plan's; longer numbers are cases of their own ("length").
    DirectoryImporter(ImportSource& source, SourceEncoding encoding, ImportWarnings& warnings,
                      int phoneDigits = 7);
    ~DirectoryImporter();

    // Reads every table's header. Throws SourceRefused listing every missing table and
    // column, before anything is written anywhere.
    void prepare();
    // Fills the writer: tables, rows, indexes (it is committed by the caller). The cases
    // are listed in file order once the directory is finished (the indexes built).
    std::vector<ImportedCounts> writeInto(DirectoryWriter& writer,
                                          const ImportProgressReport& progress,
                                          const IndexProgressReport& indexProgress = {});

private:
    struct Table;
    ImportedCounts writeTable(Table& table, std::uint32_t tableIndex, DirectoryWriter& writer,
                              const ImportProgressReport& progress);
    void reportDuplicatePhones();
    void reportSharedPhones(DirectoryWriter& writer);
    void reportSharedPhone(std::string_view phone, std::uint32_t tableIndex, std::size_t line,
                           std::uint32_t firstTable, std::size_t firstLine);

    ImportSource& m_source;
    SourceEncoding m_encoding;
    ImportWarnings& m_warnings;
    int m_phoneDigits;
    std::array<TableLayout, 4> m_layouts; // in the order of the import, phones as long as asked
    std::vector<std::unique_ptr<Table>> m_tables;
    std::uint64_t m_bytesTotal = 0;
    std::uint64_t m_bytesBefore = 0;
    bool m_holdNumbers = true;
    class Keys;
    std::unique_ptr<Keys> m_keys;
};
