/*
 * Copies the four tables of an old directory from CSV into a DirectoryWriter, warning about
 * doubtful values on the way. prepare comes first: it opens each file, matches its header to the
 * layout and leaves the reader at the first data row, or refuses the source as a whole. writeInto
 * then copies the tables in a fixed order, so that the street and organisation keys are known
 * before other rows refer to them. Most doubtful rows are kept; those with broken structure or an
 * unusable primary key are left out. Numbers shared between rows are reported last, from memory or
 * through the writer's index.
 */
#include "DirectoryImporter.h"

#include "DirectoryWriter.h"
#include "ImportSource.h"
#include "ImportWarnings.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <climits>
#include <optional>
#include <tuple>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace {

// Sets the pace both of progress reports and of giving read bytes back to the source.
constexpr std::uint64_t ProgressEveryRows = 8192;
// Equals no real column index, so a test such as c == rules.phone is simply false for a table
// without that column.
constexpr std::size_t NoColumn = static_cast<std::size_t>(-1);
// Characters, not bytes: 60 Cyrillic letters are 120 bytes of UTF-8.
constexpr std::size_t ShownValueCharacters = 60;

// What a table's rows must agree with, beyond their own columns.
struct TableRules {
    // Refers into the importer's m_layouts, whose elements must stay where they are once prepare
    // has run.
    const TableLayout& layout;
    std::size_t primaryKey = NoColumn; // a key that is unique and present in every row
    std::size_t reference = NoColumn;  // a key that must name a row of the referenced table
    const char* referenced = "";       // "street" or "organisation"
    std::size_t phone = NoColumn;      // a number that no other row of either directory has
};

// Makes header names comparable with the layouts' lower-case ones: " Fio" becomes "fio". It
// changes ASCII letters alone, so it can run on bytes that are not decoded yet.
std::string lowerTrimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    std::string result(text);
    for (char& c : result)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c + 32);
    return result;
}

// Gives no value for empty text, for anything left over after the digits ("12a", "12.0") and for
// numbers out of range; " +12 " gives 12.
std::optional<std::int64_t> wholeNumber(std::string_view text) {
    while (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ')
        text.remove_suffix(1);
    // from_chars takes a minus sign but no plus sign, so the plus is removed first.
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The keys are 32-bit integers in the old directory and in PostgreSQL alike.
    if (text.empty() || error != std::errc{} || end != text.data() + text.size() ||
        value < INT_MIN || value > INT_MAX)
        return std::nullopt;
    return value;
}

// A value as a message shows it: quoted, cut when long.
std::string shown(std::string_view utf8) {
    std::string text;
    std::size_t characters = 0;
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        // A byte of the form 10xxxxxx continues a UTF-8 character and is not counted. The cut
        // falls on the first byte of the 61st character, before it is added, so no character is
        // split, and a text of exactly 60 is shown whole.
        if ((static_cast<unsigned char>(utf8[i]) & 0xC0) != 0x80 &&
            ++characters > ShownValueCharacters)
            return "\"" + text + "...\"";
        text += utf8[i];
    }
    return "\"" + escapedText(text) + "\"";
}

// Names and streets are one line by nature; an organisation's name or department may take
// two, as the old directory's did.
bool isOneLineText(const ColumnLayout& column) {
    const std::string_view name = column.name;
    return name == "fio" || name == "street";
}

// The columns by which a row is found: without a value no search reaches it.
bool isRequired(const ColumnLayout& column) {
    const std::string_view name = column.name;
    return name == "fio" || name == "street" || name == "plant" || name == "phone";
}

// True for empty text as well; the callers deal with that case before they ask.
bool isDigits(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Text whose letters all became "?": a file saved in a code page without Cyrillic. Any
// letter, Latin or not (every byte above ASCII is part of one here), makes it readable.
bool isQuestionMarksOnly(std::string_view text) {
    bool anyQuestionMark = false;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x80 || (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z'))
            return false;
        anyQuestionMark = anyQuestionMark || c == '?';
    }
    return anyQuestionMark;
}

// A number as the duplicate check holds it: 16 bytes, the digits as an integer with their
// count (so that "012" and "12" differ), rather than a string per row.
struct NumberKey {
    // The most digits that fit: 17 of them need 57 bits, and the count takes 5 more. With 18 the
    // shift could push bits out of the 64.
    static constexpr std::size_t MostDigits = 17;
    static std::optional<std::uint64_t> of(std::string_view phone) {
        if (phone.empty() || phone.size() > MostDigits || !isDigits(phone))
            return std::nullopt;
        std::uint64_t value = 0;
        for (const char c : phone)
            value = value * 10 + static_cast<std::uint64_t>(c - '0');
        // The low 5 bits hold the count: "012" gives 12 * 32 + 3 = 387 and "12" gives 386.
        return value << 5 | phone.size();
    }
    // The reverse of of(): 387 gives the value 12 and the length 3, so one zero is put back in
    // front, making "012".
    static std::string text(std::uint64_t key) {
        std::string digits = std::to_string(key >> 5);
        const std::size_t length = key & 31;
        return std::string(length > digits.size() ? length - digits.size() : 0, '0') + digits;
    }
};

} // namespace

// The source line of each row written, for the messages about rows found later in the
// target: a run starts where a row's line stops being the previous row's plus one (a row
// left out, a blank line, a value over several lines), so a regular file needs one run.
class RowLines {
public:
    void add(std::uint64_t row, std::size_t line) {
        const std::int64_t offset =
            static_cast<std::int64_t>(line) - static_cast<std::int64_t>(row);
        if (m_runs.empty() || m_runs.back().offset != offset)
            m_runs.push_back({row, offset});
    }
    // Finds the first run that begins after the row and steps back one, to the run that holds it.
    // Gives 0, which is no line's number, when no run begins at or before the row.
    std::size_t lineOf(std::uint64_t row) const {
        auto run =
            std::upper_bound(m_runs.begin(), m_runs.end(), row,
                             [](std::uint64_t r, const Run& run) { return r < run.firstRow; });
        if (run == m_runs.begin())
            return 0;
        return static_cast<std::size_t>(static_cast<std::int64_t>(row) + std::prev(run)->offset);
    }

private:
    struct Run {
        std::uint64_t firstRow;
        std::int64_t offset;
    };
    std::vector<Run> m_runs;
};

// What one file needs between prepare and writeTable. The source is declared before the reader and
// the text, which work on its bytes, so it is destroyed after them.
struct DirectoryImporter::Table {
    TableRules rules;
    SourceTable source;
    std::unique_ptr<CsvReader> reader;
    std::unique_ptr<FileText> text;
    // A row must have exactly this many fields, including those of columns that the layout does
    // not use.
    std::size_t headerFields = 0;
    std::vector<std::size_t> sourceField; // per column of the layout: its field in the file
    RowLines rowLines;                    // of the numbers' tables
};

// The keys and numbers seen so far, for the checks across rows and tables.
class DirectoryImporter::Keys {
public:
    // Every number where it stands; sorted once both directories are read, which costs
    // far less than a look-up per row. Numbers of digits only (nearly all) are held as
    // integers; the few others as text.
    struct NumberUse {
        // The widths of these four members add up to 16 bytes without padding, which counts when
        // each number of a directory is held.
        std::uint64_t key;
        std::uint32_t line;
        std::uint16_t table;
        std::uint16_t field;
    };
    // For numbers that do not fit a NumberUse: those with other characters than digits, with more
    // than 17 digits, or with a line or field too large for the narrow members.
    struct TextUse {
        std::string phone;
        std::size_t line;
        std::uint32_t table, field;
    };
    // Filled from the primary keys of the two tables as they are read, and asked when later rows
    // refer to them.
    std::unordered_set<std::int64_t> streets, organisations;
    std::vector<NumberUse> numbers;
    std::vector<TextUse> texts;

    void add(std::string_view phone, std::uint32_t table, std::uint32_t field, std::size_t line) {
        const std::optional<std::uint64_t> key = NumberKey::of(phone);
        if (key && line <= UINT32_MAX && field <= UINT16_MAX)
            numbers.push_back({*key, static_cast<std::uint32_t>(line),
                               static_cast<std::uint16_t>(table),
                               static_cast<std::uint16_t>(field)});
        else
            texts.push_back({std::string(phone), line, table, field});
    }

    // Where a table's own primary keys go. Whatever is not the streets table gets the
    // organisations, so it is meant for the two tables that have such a key.
    std::unordered_set<std::int64_t>& of(const TableLayout& layout) {
        return std::string_view(layout.name) == streetsLayout().name ? streets : organisations;
    }
    // The streets table gets an answer too, though it refers to nothing; its rules name no
    // reference column, so that set is not consulted.
    std::unordered_set<std::int64_t>& referencedBy(const TableLayout& layout) {
        return std::string_view(layout.name) == plantPhonesLayout().name ? organisations : streets;
    }
};

// The order of m_layouts is relied on elsewhere: the rules in prepare are matched to it by
// position, and reportSharedPhones takes tables 1 and 3 for those with numbers.
DirectoryImporter::DirectoryImporter(ImportSource& source, SourceEncoding encoding,
                                     ImportWarnings& warnings, int phoneDigits)
    : m_source(source)
    , m_encoding(encoding)
    , m_warnings(warnings)
    , m_phoneDigits(phoneDigits)
    , m_layouts{streetsLayout(), withPhoneLength(privPhonesLayout(), phoneDigits),
                plantAddressLayout(), withPhoneLength(plantPhonesLayout(), phoneDigits)}
    , m_keys(std::make_unique<Keys>()) {}

// Defined here because the unique_ptr members can destroy Table and Keys only where both types are
// complete.
DirectoryImporter::~DirectoryImporter() = default;

// Goes through all the tables before it throws, so that one SourceRefused lists the problems of
// each, a line apiece. To be called once: a second call would add the tables and their bytes
// again.
void DirectoryImporter::prepare() {
    // The numbers are column positions in each layout. A subscriber's row is name, number,
    // building, apartment, street, hence 1 for the phone and 4 for the reference to a street.
    const std::array<TableRules, 4> rules = {
        TableRules{m_layouts[0], 0},
        TableRules{m_layouts[1], NoColumn, 4, "street", 1},
        TableRules{m_layouts[2], 0, 3, "street"},
        TableRules{m_layouts[3], NoColumn, 0, "organisation", 2},
    };
    std::string problems;
    const auto refuse = [&problems](const std::string& line) {
        problems += (problems.empty() ? "" : "\n") + line;
    };
    for (const TableRules& rule : rules) {
        auto table = std::make_unique<Table>(Table{rule, {}, nullptr, nullptr, 0, {}, {}});
        try {
            table->source = m_source.table(rule.layout.name);
        } catch (const SourceRefused& missing) {
            refuse(missing.what());
            continue;
        }
        table->reader = std::make_unique<CsvReader>(table->source.bytes);
        // Telling the code page reads the whole file, which the rows read again later.
        table->text = std::make_unique<FileText>(
            table->reader->content(), table->reader->hasByteOrderMark(), m_encoding,
            [this](std::string_view piece) { m_source.release(piece); });
        // Counts the content without the byte-order mark, as position() does, so that progress
        // ends exactly at the total.
        m_bytesTotal += table->reader->content().size();

        CsvRecord header;
        bool found = false;
        // Blank lines above the header are passed over; header.line then still gives its true line
        // for the messages.
        while ((found = table->reader->next(header)) && header.blank) {
        }
        const std::string place = table->source.file + ":" + std::to_string(header.line) + ": ";
        if (!found) {
            refuse(table->source.file + ":1: error: no header row (the file is empty)");
            continue;
        }
        if (header.unterminatedQuote) {
            refuse(place + "error: the header row has a quoted name that does not end");
            continue;
        }
        std::vector<std::string> names;
        for (const std::string_view field : header.fields)
            names.push_back(lowerTrimmed(field));
        std::string missing;
        // Columns are found by name, so a file may have them in another order and have more of
        // them. If a name stands twice, the first one counts.
        for (const ColumnLayout& column : rule.layout.columns) {
            std::size_t index = 0;
            while (index < names.size() && names[index] != column.name)
                ++index;
            // An entry is added even for a missing column, which keeps the list parallel to the
            // layout; a table with such a gap is refused below.
            table->sourceField.push_back(index < names.size() ? index : NoColumn);
            if (index == names.size())
                missing += (missing.empty() ? "" : ", ") + std::string(column.name);
        }
        if (!missing.empty()) {
            std::string had;
            for (const std::string& name : names)
                had += (had.empty() ? "" : ", ") + escapedText(name);
            // The names in the list are joined by commas, so a comma in it means more than one
            // column.
            refuse(place + "error: the table " + rule.layout.name + " lacks the column" +
                   (missing.find(',') == std::string::npos ? " " : "s ") + missing +
                   " (its header names " + had + ")");
            continue;
        }
        table->headerFields = header.fields.size();
        // When nothing was refused, all four tables are here in the order of the rules, so an
        // index into m_tables is also one into m_layouts.
        m_tables.push_back(std::move(table));
    }
    if (!problems.empty())
        throw SourceRefused(problems);
}

// Needs a prepare that did not throw. The counts returned are in the order of the tables.
std::vector<ImportedCounts> DirectoryImporter::writeInto(DirectoryWriter& writer,
                                                         const ImportProgressReport& progress,
                                                         const IndexProgressReport& indexProgress) {
    createDirectoryTables(writer, m_phoneDigits);
    // A target that reads its rows back finds the shared numbers through its index, which
    // costs no memory; otherwise every number is held until all are read.
    m_holdNumbers = !writer.findsSharedPhones();
    std::vector<ImportedCounts> counts;
    m_bytesBefore = 0;
    // Streets come before subscribers and organisations, and organisations before their numbers: a
    // reference is checked against the keys read so far, so another order would report good rows
    // as pointing nowhere.
    for (std::size_t i = 0; i < m_tables.size(); ++i) {
        counts.push_back(writeTable(*m_tables[i], static_cast<std::uint32_t>(i), writer, progress));
        m_bytesBefore += m_tables[i]->reader->content().size();
    }
    // Comes before the reports, because a writer that finds shared numbers itself does so through
    // its index.
    finishDirectory(writer, indexProgress);
    if (m_holdNumbers)
        reportDuplicatePhones();
    else
        reportSharedPhones(writer);
    m_warnings.flush();
    return counts;
}

// The warning stands at the later use and names the first one. It may be called just for tables
// whose rules have a phone column, as it indexes by that; the 1 is added since messages count
// fields from 1.
void DirectoryImporter::reportSharedPhone(std::string_view phone, std::uint32_t tableIndex,
                                          std::size_t line, std::uint32_t firstTable,
                                          std::size_t firstLine) {
    const Table& table = *m_tables[tableIndex];
    const TableRules& rules = table.rules;
    m_warnings.report(ImportWarning::DuplicatePhone,
                      {table.source.file, line, table.sourceField[rules.phone] + 1,
                       rules.layout.columns[rules.phone].name, tableIndex},
                      "the number " + shown(phone) + " is also on " +
                          m_tables[firstTable]->source.file + ":" + std::to_string(firstLine) +
                          "; kept");
}

void DirectoryImporter::reportSharedPhones(DirectoryWriter& writer) {
    // The writer's tables 0 and 1 are the importer's second and fourth.
    constexpr std::uint32_t Tables[2] = {1, 3};
    // A copy of the number, so the comparison does not depend on the view lasting after the
    // callback returns.
    std::string current;
    std::uint32_t firstTable = 0;
    std::size_t firstLine = 0;
    // Relies on equal numbers coming one after another. The first of a group is remembered and
    // each further one reported against it, so a number on three rows gives two warnings.
    writer.visitSharedPhones([&](std::string_view phone, int table, std::uint64_t row) {
        const std::uint32_t tableIndex = Tables[table];
        // The row must be counted from 0 over the rows written, as writeTable counts them for
        // rowLines.
        const std::size_t line = m_tables[tableIndex]->rowLines.lineOf(row);
        if (phone != current) {
            current.assign(phone);
            firstTable = tableIndex;
            firstLine = line;
            return;
        }
        reportSharedPhone(phone, tableIndex, line, firstTable, firstLine);
    });
}

void DirectoryImporter::reportDuplicatePhones() {
    const auto report = [this](const std::string& phone, std::uint32_t tableIndex, std::uint32_t,
                               std::size_t line, std::uint32_t firstTable, std::size_t firstLine) {
        reportSharedPhone(phone, tableIndex, line, firstTable, firstLine);
    };
    // The uses of a number in the order in which they were read, so that the first of
    // each is where the number was first given; sorted in place, since a stable sort would
    // want as much memory again.
    const auto inFileOrder = [](const auto& a, const auto& b) {
        return std::tie(a.table, a.line, a.field) < std::tie(b.table, b.line, b.field);
    };
    std::vector<Keys::NumberUse>& numbers = m_keys->numbers;
    std::sort(numbers.begin(), numbers.end(), [&inFileOrder](const auto& a, const auto& b) {
        // Sorting by key brings equal numbers together, and the file order within a key puts the
        // earliest use at the front of its group.
        return a.key != b.key ? a.key < b.key : inFileOrder(a, b);
    });
    for (std::size_t first = 0, i = 1; i < numbers.size(); ++i) {
        if (numbers[i].key != numbers[first].key)
            first = i;
        else
            report(NumberKey::text(numbers[i].key), numbers[i].table, numbers[i].field,
                   numbers[i].line, numbers[first].table, numbers[first].line);
    }
    numbers = {};
    std::vector<Keys::TextUse>& texts = m_keys->texts;
    std::sort(texts.begin(), texts.end(), [&inFileOrder](const auto& a, const auto& b) {
        return a.phone != b.phone ? a.phone < b.phone : inFileOrder(a, b);
    });
    // The same walk for the numbers held as text, which are compared character by character.
    for (std::size_t first = 0, i = 1; i < texts.size(); ++i) {
        if (texts[i].phone != texts[first].phone)
            first = i;
        else
            report(texts[i].phone, texts[i].table, texts[i].field, texts[i].line,
                   texts[first].table, texts[first].line);
    }
    texts = {};
}

namespace {

// The cases of a text value by which a search would miss its row.
void checkReachable(ImportWarnings& warnings, const ColumnLayout& column, bool isPhone,
                    std::string_view value, const SourcePlace& place) {
    // True for empty text as well as for spaces alone. Past this test a value has some other
    // character, so isDigits is not asked about empty text.
    const bool blank = value.find_first_not_of(' ') == std::string_view::npos;
    if (blank) {
        if (isRequired(column))
            warnings.report(ImportWarning::Empty, place,
                            std::string(isPhone ? "no number" : "no text") +
                                "; kept, but no search by it finds the row");
        return;
    }
    // A number made of question marks is reported as a bad number and not a second time as
    // unreadable.
    if (isPhone && !isDigits(value))
        warnings.report(ImportWarning::Phone, place,
                        shown(value) +
                            " is not a number of digits; kept, but a search by number misses it");
    else if (!isPhone && isQuestionMarksOnly(value))
        warnings.report(ImportWarning::Unreadable, place,
                        shown(value) + " has \"?\" for every letter (saved in a code page "
                                       "without Cyrillic?); kept as it is");
    // Tested apart from the cases above, so one value can draw two warnings.
    if (isOneLineText(column) && value.find_first_of("\r\n") != std::string_view::npos)
        warnings.report(ImportWarning::LineBreak, place,
                        shown(value) + " holds a line break (a stray quote may have joined "
                                       "two rows); kept as it is");
}

} // namespace

ImportedCounts DirectoryImporter::writeTable(Table& table, std::uint32_t tableIndex,
                                             DirectoryWriter& writer,
                                             const ImportProgressReport& progress) {
    const TableLayout& layout = table.rules.layout;
    const std::string& file = table.source.file;
    const std::size_t columns = layout.columns.size();
    // One buffer for each column: the views that decode returns may lie in them and are in use
    // until addRow, so a shared buffer could overwrite an earlier column.
    std::vector<std::string> storage(columns);
    std::vector<FieldValue> row;
    row.reserve(columns);
    // Null for a table without a primary key; it is used only in the branch for that column.
    std::unordered_set<std::int64_t>* ownKeys =
        table.rules.primaryKey != NoColumn ? &m_keys->of(layout) : nullptr;
    std::unordered_set<std::int64_t>& referencedKeys = m_keys->referencedBy(layout);
    // A negative key becomes a large size_t in the same way when stored and when looked up, so it
    // still finds its line.
    std::unordered_map<std::size_t, std::size_t> keyLines; // key row's line, for messages

    writer.beginTable(layout);
    CsvRecord record;
    std::uint64_t rows = 0, written = 0;
    // How far into the content bytes have been given back. It advances by what release returns, so
    // a part not taken this time is offered again at the next turn.
    std::size_t released = 0;
    while (table.reader->next(record)) {
        if (record.blank)
            continue;
        // Counts the rows that are left out below too; only blank lines are not rows.
        ++rows;
        if (rows % ProgressEveryRows == 0) {
            // The rows before this one are in the writer: their bytes are not needed again.
            released +=
                m_source.release(table.reader->content().substr(released, record.start - released));
            if (progress)
                progress(layout.name, rows, m_bytesBefore + table.reader->position(), m_bytesTotal);
        }
        // The open quote is in the last field, so the number of fields is also its position
        // counted from 1. The value has run to the end of the file, so no record follows.
        if (record.unterminatedQuote) {
            m_warnings.report(ImportWarning::Quote,
                              {file, record.line, record.fields.size(), {}, tableIndex},
                              "a quoted value begins here and never ends; this row and the "
                              "rest of the file are left out");
            continue;
        }
        // This also keeps the look-ups below within bounds: each sourceField is less than
        // headerFields. An unquoted comma in a value, for example, makes 6 fields out of 5.
        if (record.fields.size() != table.headerFields) {
            m_warnings.report(ImportWarning::FieldCount, {file, record.line, 0, {}, tableIndex},
                              std::to_string(record.fields.size()) +
                                  " fields where the header has " +
                                  std::to_string(table.headerFields) + "; row left out");
            continue;
        }
        // Has to come before any field of the record is decoded; a null result means there is
        // nothing to warn about.
        if (const char* mixed = table.text->beginRecord(record.bytes))
            m_warnings.report(ImportWarning::Encoding, {file, record.line, 0, {}, tableIndex},
                              mixed);

        row.clear();
        bool leftOut = false;
        // The primary key is column 0 where there is one, so a row refused for its key gets no
        // warnings about its other columns.
        for (std::size_t c = 0; c < columns && !leftOut; ++c) {
            const ColumnLayout& column = layout.columns[c];
            const std::size_t fieldIndex = table.sourceField[c];
            const SourcePlace place{file, record.line, fieldIndex + 1, column.name, tableIndex};
            bool repaired = false;
            const std::string_view value =
                table.text->decode(record.fields[fieldIndex], storage[c], repaired);
            if (repaired)
                m_warnings.report(ImportWarning::Encoding, place,
                                  std::string("bytes that are no ") + table.text->encodingName() +
                                      " text, written as \"?\": " + shown(value));
            // A declared length marks a text column; the columns below this branch hold whole
            // numbers.
            if (column.maxLength > 0) {
                const std::size_t most = static_cast<std::size_t>(column.maxLength);
                // Text never has more characters than bytes, so the characters are counted only
                // when the bytes exceed the limit. With a limit of 50, 30 Cyrillic letters are 60
                // bytes but still fit.
                if (value.size() > most && characterCount(value) > most)
                    m_warnings.report(ImportWarning::Length, place,
                                      std::to_string(characterCount(value)) +
                                          " characters, longer than the declared " +
                                          std::to_string(most) + "; kept whole: " + shown(value));
                checkReachable(m_warnings, column, c == table.rules.phone, value, place);
                // Empty numbers are not held, or the rows without one would be reported as sharing
                // it.
                if (c == table.rules.phone && !value.empty() && m_holdNumbers)
                    m_keys->add(value, tableIndex, static_cast<std::uint32_t>(fieldIndex + 1),
                                record.line);
                row.emplace_back(value);
                continue;
            }

            // No number can mean an empty field or one that cannot be read; the second flag tells
            // them apart for the messages.
            const std::optional<std::int64_t> number = wholeNumber(value);
            const bool empty = value.find_first_not_of(' ') == std::string_view::npos;
            if (c == table.rules.primaryKey) {
                if (!number) {
                    m_warnings.report(
                        ImportWarning::Number, place,
                        (empty ? std::string("no key") : shown(value) + " is not a whole number") +
                            "; row left out");
                    leftOut = true;
                } else if (!ownKeys->insert(*number).second) {
                    m_warnings.report(
                        ImportWarning::DuplicateKey, place,
                        "the key " + std::to_string(*number) + " is given again (first on line " +
                            std::to_string(keyLines[static_cast<std::size_t>(*number)]) +
                            "); row left out");
                    leftOut = true;
                } else {
                    // Nothing after this point leaves the row out, so each key in the set belongs
                    // to a row that is written.
                    keyLines[static_cast<std::size_t>(*number)] = record.line;
                    row.emplace_back(*number);
                }
                continue;
            }
            if (!number && !empty)
                m_warnings.report(ImportWarning::Number, place,
                                  shown(value) + " is not a whole number; written as no value");
            // The set has only keys of rows that were written, so a reference to an organisation
            // left out is reported here as well. An unreadable key such as "12a" draws two
            // warnings, one for the number and one for the missing reference.
            if (c == table.rules.reference && (!number || !referencedKeys.count(*number)))
                m_warnings.report(ImportWarning::Reference, place,
                                  (number
                                       ? "no " + std::string(table.rules.referenced) +
                                             " has the key " + std::to_string(*number)
                                       : "no " + std::string(table.rules.referenced) + " given") +
                                      "; kept, but no search finds it");
            // Each column adds exactly one value, null if need be, so that the row stays in step
            // with the layout's columns.
            if (number)
                row.emplace_back(*number);
            else
                row.emplace_back(nullptr);
        }
        if (leftOut)
            continue;
        writer.addRow(row);
        // Must come before written is raised: at this point it is the row's own index, counted
        // from 0. Tables without numbers are not asked for lines later, so they keep none.
        if (table.rules.phone != NoColumn)
            table.rowLines.add(written, record.line);
        ++written;
    }
    writer.endTable();
    // Brings the progress to the end of this file whatever the number of rows; a table with fewer
    // than 8192 of them gets this report alone.
    if (progress)
        progress(layout.name, rows, m_bytesBefore + table.reader->content().size(), m_bytesTotal);
    // The difference between the two counts is the number of rows left out.
    return {layout.name, rows, written};
}
