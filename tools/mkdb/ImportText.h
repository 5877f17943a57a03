#pragma once

#include <functional>
#include <string>
#include <string_view>

// The code page of an imported file: UTF-8 (the one that mdb-export writes) or
// Windows-1251 (the old desk's own), told apart per line unless the command line says.
enum class SourceEncoding { Detect, Utf8, Windows1251 };

// How one file's values become UTF-8 text.
class FileText {
public:
    // A file with a byte-order mark is UTF-8; otherwise it is UTF-8 when all of it is
    // valid UTF-8, Windows-1251 when no line of it is UTF-8 text beyond ASCII, and else
    // (a file of both, such as a UTF-8 file with a line pasted from an old program) told
    // apart line by line. An encoding given on the command line wins.
    // doneWith, when given, is told of each piece of the content once it has been looked at.
    using DoneWith = std::function<void(std::string_view)>;
    FileText(std::string_view content, bool byteOrderMark, SourceEncoding option,
             const DoneWith& doneWith = {});

    bool isWindows1251() const { return m_windows1251; }
    const char* encodingName() const { return m_windows1251 ? "Windows-1251" : "UTF-8"; }
    // Decides the code page of the record whose bytes these are, for the values that
    // follow. In a file of both, a record of the code page that fewer lines have gets a
    // warning, which is returned (else null): it is the line to look at.
    const char* beginRecord(std::string_view recordBytes);

    // The value as UTF-8: the bytes themselves where they already are, else converted
    // into storage. Bytes that are no character of the file's encoding (and NUL, which
    // no database takes in text) become "?", and `repaired` is set.
    std::string_view decode(std::string_view value, std::string& storage, bool& repaired) const;

private:
    bool m_windows1251 = false;
    bool m_perLine = false;
    bool m_mostlyUtf8 = false;
    // Whether values may hold bytes to repair: false when the whole file was checked.
    bool m_mayNeedRepair = true;
};
