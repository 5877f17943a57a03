#pragma once

#include "Schema.h"

#include <cstdint>
#include <functional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

// A column of a directory table: text with its declared length in characters, or an
// integer (maxLength 0).
struct ColumnLayout {
    const char* name;
    int maxLength;
};

struct TableLayout {
    const char* name;
    std::vector<ColumnLayout> columns;
};

// The four tables in the order in which they are filled; the lengths are those that
// docs/schema.sql declares.
const TableLayout& streetsLayout();
const TableLayout& privPhonesLayout();
const TableLayout& plantAddressLayout();
const TableLayout& plantPhonesLayout();

// The table with its phone column, if any, as long as numbers of phoneDigits digits.
TableLayout withPhoneLength(const TableLayout& layout, int phoneDigits);

// "name, name, ...": the table's columns in order, for an insert or a copy.
std::string columnList(const TableLayout& table);

// One value of a row: an integer, text (UTF-8) when `isText`, or no value when `isNull`
// (an imported key that was empty or not a number).
struct FieldValue {
    FieldValue(std::nullptr_t)
        : isNull(true) {}
    FieldValue(std::int64_t value)
        : number(value) {}
    FieldValue(std::string_view value)
        : isText(true)
        , text(value) {}
    FieldValue(const std::string& value)
        : isText(true)
        , text(value) {}

    bool isText = false;
    bool isNull = false;
    std::int64_t number = 0;
    std::string_view text;
};

// The target refused or failed: it cannot be reached, or a statement failed there.
class TargetError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Characters (code points) in UTF-8 text, as the databases count varchar lengths.
std::size_t characterCount(std::string_view utf8);

// Throws std::logic_error when a row does not fit its table: a builder fault that
// must never reach a database.
void checkRow(const TableLayout& table, std::span<const FieldValue> row);

// The four tables in a form to check that a database holds them, for messages.
const std::vector<const TableLayout*>& directoryTables();

// The index phase of a build: before each of its steps, that step's number (from 0) of all.
using IndexProgressReport = std::function<void(std::size_t step, std::size_t steps)>;

// What a writer opens: a directory it builds anew, or a directory already there whose
// rows it leaves alone (to add the search indexes to it).
enum class WriterOpening { NewDirectory, ExistingDirectory };

// Where a directory is built: an SQLite file or a PostgreSQL database. The schema's
// table statements run first (createDirectoryTables), then the tables are filled one
// after the other, then the index statements run (finishDirectory) and `commit` makes
// the result visible at once.
class DirectoryWriter {
public:
    virtual ~DirectoryWriter() = default;

    virtual SchemaDialect dialect() const = 0;
    virtual void execute(const std::string& statement) = 0;
    virtual void beginTable(const TableLayout& table) = 0;
    virtual void addRow(std::span<const FieldValue> row) = 0;
    virtual void endTable() = 0;
    virtual void commit() = 0;

    // The rows of the two numbers' tables (priv_phones as table 0, plant_phones as table 1)
    // whose number another row of either has too, each group of one number in a row, in the
    // order of table and row (counted from 0 in the order written); called once the
    // directory is finished. Writers that cannot read their rows back answer false, and the
    // builder then keeps the numbers itself.
    using SharedPhoneVisit =
        std::function<void(std::string_view phone, int table, std::uint64_t row)>;
    virtual bool findsSharedPhones() const { return false; }
    virtual void visitSharedPhones(const SharedPhoneVisit&) {}
};

// The steps around the filling of the tables that every directory build takes, whatever
// fills them: the tables first; then the indexes that the searches need and the
// planner's statistics.
// A numbering plan longer than 7 digits declares the phone columns as long as its numbers.
void createDirectoryTables(DirectoryWriter& writer, int phoneDigits = 7);
void finishDirectory(DirectoryWriter& writer, const IndexProgressReport& progress = {});
