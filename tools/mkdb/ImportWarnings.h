#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

// What an import notices in a source row. Each kind is a warning unless the command line
// makes it an error (--fail-on); the words are those of the option and of the listing.
enum class ImportWarning {
    FieldCount,     // "fields": a row of the wrong number of fields, left out
    Quote,          // "quote": a quoted value that never ends, its row left out
    Encoding,       // "encoding": bytes that are no character, written as "?"
    Length,         // "length": longer than the column's declared length, kept whole
    Number,         // "number": a key that is not a whole number, written as no value
    DuplicateKey,   // "duplicate-key": a street or organisation key given again, left out
    Reference,      // "reference": a street or organisation key that no row has, kept
    DuplicatePhone, // "duplicate-phone": a number that another row has too, kept
    // Rows that no search reaches as they stand, kept so that nothing is lost:
    Phone,      // "phone": a number with other characters than digits ("55-12-3")
    Empty,      // "empty": no phone, name or street
    Unreadable, // "unreadable": "?" in place of every letter (saved without Cyrillic)
    LineBreak   // "line-break": a line break in a name or street (a stray quote)
};
constexpr std::size_t ImportWarningKinds = 12;

std::string_view warningName(ImportWarning kind);
// The set of kinds named by "kind,kind" or "all"; nothing when a word is no kind.
std::optional<std::uint32_t> parseWarningKinds(std::string_view text);

// Where in the source a case was found.
struct SourcePlace {
    std::string_view file;
    std::size_t line = 0;
    std::size_t field = 0;   // from 1; 0 for the whole row
    std::string_view column; // the column's name, empty for the whole row
    std::uint32_t table = 0; // the table's place in the import, for the file order
};

// The source cannot be imported: a table or column is missing, or a case that the
// command line made an error was found.
class SourceRefused : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Counts and lists the cases of an import: each as one line "FILE:LINE:FIELD: warning:
// COLUMN: text [kind]" on the listing, or thrown as a SourceRefused error when its kind
// is one that fails. Some cases are only known once every table is read (a number that a
// later row has too), so the lines are held and listed in file order by flush(); a case
// that fails lists those before it first.
class ImportWarnings {
public:
    using Listing = std::function<void(const std::string& line)>;
    ImportWarnings(std::uint32_t failingKinds, Listing listing);
    ~ImportWarnings();
    ImportWarnings(const ImportWarnings&) = delete;
    ImportWarnings& operator=(const ImportWarnings&) = delete;

    void report(ImportWarning kind, const SourcePlace& place, const std::string& text);
    // Lists the lines held so far, in file order.
    void flush();
    std::uint64_t count(ImportWarning kind) const {
        return m_counts[static_cast<std::size_t>(kind)];
    }
    std::uint64_t total() const;
    // "2 length, 1 reference", or "none".
    std::string summary() const;

private:
    struct HeldLine {
        std::uint32_t table = 0;
        std::size_t line = 0, field = 0;
        std::string text;
    };
    struct SpilledHeader {
        std::uint32_t table;
        std::size_t line, field, length;
    };
    void hold(const HeldLine& held);
    bool nextHeld(std::size_t& inOrderIndex, HeldLine& held);
    void flushBefore(const SourcePlace& place);

    std::uint32_t m_failingKinds;
    Listing m_listing;
    // Found in file order (spilled to a temporary file), and found late (numbers given
    // twice), merged by flush().
    std::FILE* m_spill = nullptr;
    bool m_spillFailed = false;
    std::vector<HeldLine> m_inOrder;
    std::vector<HeldLine> m_late;
    std::array<std::uint64_t, ImportWarningKinds> m_counts{};
};

// "FILE:LINE:FIELD: " (FIELD left out for a whole row).
std::string placeText(const SourcePlace& place);

// Text from a source as a message shows it: control characters (a line break, ESC, BEL,
// C1 codes) written as \n, \t, \r or \xHH, so that no value can forge a line of the
// listing or reach the terminal as a command.
std::string escapedText(std::string_view utf8);
