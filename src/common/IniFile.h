#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

// Outcome of writing the file. errorText is "Unable to write to <full path>" on failure,
// the text the operator is shown.
struct IniSaveResult {
    bool ok = true;
    std::string errorText;
    explicit operator bool() const { return ok; }
};

// A classic INI file such as Quorvex.ini.
//
// Reading: section and key names compare without regard to (Latin) case; a missing file,
// section or key reads as the caller's default; an integer value that is not an integer
// reads as the default, and "0x1f", "$1F" (optionally signed) are hexadecimal; a yes/no
// value is true when its integer is not 0; strings read as UTF-8. Among duplicate keys of a
// section the first one counts.
//
// Text: each line that is valid UTF-8 is UTF-8, any other line is Windows-1251 (the files
// of the old desks) and is converted to UTF-8 as it is read; a line holding a NUL or another
// control byte is left out, spoiling nothing else.
//
// Writing: changes are made in memory and reach the disk with save(). A save re-reads the
// file, replays this object's changes on it and writes the result to a temporary file in
// the same folder, which is flushed and renamed over the old one. So lines, keys and
// sections this program does not own are kept (written as UTF-8, so a Windows-1251 comment
// comes back converted, and without the lines that were left out), a hand edit of other keys
// made while the program runs survives, and a crash or a refused write never leaves half a
// file. The file is written only over a regular file (or through a symbolic link to one).
//
// Not thread-safe: the shell uses its settings from the GUI thread only.
class IniFile {
public:
    // Remembers the path as an absolute path and loads the file (a missing file is empty).
    explicit IniFile(const std::string& path);
    ~IniFile();
    IniFile(const IniFile&) = delete;
    IniFile& operator=(const IniFile&) = delete;

    const std::string& path() const { return m_path; }

    // Reads the file again and replays the changes not yet saved on it.
    void reload();

    // True when the last read found something that is not a regular file, or could not read
    // it (it was read as empty).
    bool fileWasUnreadable() const { return m_fileWasUnreadable; }
    // Lines the last read left out because they are not text.
    size_t droppedLineCount() const { return m_droppedLineCount; }

    bool hasSection(std::string_view section) const;
    bool hasKey(std::string_view section, std::string_view key) const;
    // Key names of a section in file order (as first written), empty for a missing section.
    std::vector<std::string> keys(std::string_view section) const;

    std::string readString(std::string_view section, std::string_view key,
                           std::string_view defaultValue = {}) const;
    int readInteger(std::string_view section, std::string_view key, int defaultValue) const;
    bool readBool(std::string_view section, std::string_view key, bool defaultValue) const;

    // In memory until save(). Returns false, changing nothing, when a name or the value
    // would not survive as one line of the file (a line break, bytes that are not UTF-8; in a
    // name also '[', ']', '=', or blanks at either end; an empty name; a key that begins with
    // ';' or '#', which reads back as a comment).
    bool writeString(std::string_view section, std::string_view key, std::string_view value);
    bool writeInteger(std::string_view section, std::string_view key, int value);
    bool writeBool(std::string_view section, std::string_view key, bool value);
    void eraseKey(std::string_view section, std::string_view key);
    void eraseSection(std::string_view section);

    // Writes the whole file atomically. On failure the old file is left intact and the
    // changes stay pending, so a later save can still write them.
    [[nodiscard]] IniSaveResult save();

    // writeString and save in one: for keys that must reach the disk at once.
    [[nodiscard]] IniSaveResult writeStringNow(std::string_view section, std::string_view key,
                                               std::string_view value);

    // Parses an integer by the file's rules; false when the text is not one.
    static bool parseInteger(std::string_view text, int& value);

private:
    struct Change;
    class Document;

    void readFromDisk(Document& into);
    static void apply(const Change& change, Document& document);
    static bool isValidName(std::string_view name);
    static bool isValidValue(std::string_view value);

    std::string m_path;
    std::unique_ptr<Document> m_document;
    std::vector<Change> m_pendingChanges;
    bool m_fileWasUnreadable = false;
    size_t m_droppedLineCount = 0;
};
