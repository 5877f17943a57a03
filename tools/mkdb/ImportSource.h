#pragma once

#include <deque>
#include <stdexcept>
#include <string>
#include <string_view>

// The source cannot be read: no such folder or file, a file that cannot be opened, or
// mdb-export missing or failing.
class SourceUnreadable : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One table of a source as CSV bytes, and the name that messages give its file.
struct SourceTable {
    std::string file;
    std::string_view bytes;
};

// Where an import reads its tables: a folder holding one CSV file per table (TABLE.csv,
// the name in any case), or an MS Access file (.mdb, .accdb) whose tables mdb-export of
// mdbtools writes as CSV. The bytes stay valid as long as the source.
class ImportSource {
public:
    // exportSilence: the seconds that mdb-export may send nothing before it is ended.
    explicit ImportSource(std::string path, int exportSilence = DefaultExportSilence);
    static constexpr int DefaultExportSilence = 60;
    ~ImportSource();
    ImportSource(const ImportSource&) = delete;
    ImportSource& operator=(const ImportSource&) = delete;

    bool isAccessFile() const { return m_accessFile; }
    // Throws SourceRefused when the source has no such table, SourceUnreadable when it
    // cannot be read.
    SourceTable table(const std::string& name);
    // Tells that these bytes of a table are read and will not be looked at again for now:
    // a mapped file gives back the pages that lie wholly inside them, so that a large file
    // never stays resident as a whole. Returns how many of the bytes, from their start,
    // are given back (up to the last whole page).
    std::size_t release(std::string_view bytes);
    // Whether path names the source or one of the files read from it (following links),
    // which an import must not replace.
    bool isReadFrom(const std::string& path) const;

private:
    SourceTable fileOfFolder(const std::string& name);
    SourceTable exportedTable(const std::string& name);

    std::string m_path;
    int m_exportSilence;
    bool m_accessFile = false;
    struct Mapping {
        void* address;
        std::size_t length;
    };
    std::deque<Mapping> m_mappings;
    struct FileIdentity {
        unsigned long device;
        unsigned long inode;
    };
    std::deque<FileIdentity> m_filesRead;
    std::deque<std::string> m_exports;
};

// The full path of a program found on PATH, empty when there is none.
std::string findOnPath(std::string_view program);
