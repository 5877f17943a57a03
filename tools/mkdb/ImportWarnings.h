#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

// What an import notices in a source row. Each kind is a warning unless the command line
// makes it an error (--fail-on); the words are those of the option and of the listing.
enum class ImportWarning {
    FieldCount,    // "fields": a row of the wrong number of fields, left out
    Quote,         // "quote": a quoted value that never ends, its row left out
    Encoding,      // "encoding": bytes that are no character, written as "?"
    Length,        // "length": longer than the column's declared length, kept whole
    Number,        // "number": a key that is not a whole number, written as no value
    DuplicateKey,  // "duplicate-key": a street or organisation key given again, left out
    Reference,     // "reference": a street or organisation key that no row has, kept
    DuplicatePhone // "duplicate-phone": a number that another row has too, kept
};
constexpr std::size_t ImportWarningKinds = 8;

std::string_view warningName(ImportWarning kind);
// The set of kinds named by "kind,kind" or "all"; nothing when a word is no kind.
std::optional<std::uint32_t> parseWarningKinds(std::string_view text);

// Where in the source a case was found.
struct SourcePlace {
    std::string_view file;
    std::size_t line = 0;
    std::size_t field = 0;   // from 1; 0 for the whole row
    std::string_view column; // the column's name, empty for the whole row
};

// The source cannot be imported: a table or column is missing, or a case that the
// command line made an error was found.
class SourceRefused : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Counts and lists the cases of an import: each as one line "FILE:LINE:FIELD: warning:
// COLUMN: text [kind]" on the listing, or thrown as a SourceRefused error when its kind
// is one that fails.
class ImportWarnings {
public:
    using Listing = std::function<void(const std::string& line)>;
    ImportWarnings(std::uint32_t failingKinds, Listing listing);

    void report(ImportWarning kind, const SourcePlace& place, const std::string& text);
    std::uint64_t count(ImportWarning kind) const {
        return m_counts[static_cast<std::size_t>(kind)];
    }
    std::uint64_t total() const;
    // "2 length, 1 reference", or "none".
    std::string summary() const;

private:
    std::uint32_t m_failingKinds;
    Listing m_listing;
    std::array<std::uint64_t, ImportWarningKinds> m_counts{};
};

// "FILE:LINE:FIELD: " (FIELD left out for a whole row).
std::string placeText(const SourcePlace& place);
