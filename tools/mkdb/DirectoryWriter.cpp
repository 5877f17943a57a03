/*
 * Describes the four directory tables as layouts and runs the steps that surround their filling.
 * Each layout lists its columns in the order in which a row must give its values, and checkRow
 * holds a row against it. The tables have to be created through createDirectoryTables before rows
 * go in, and finishDirectory builds the indexes after the last row.
 */
#include "DirectoryWriter.h"

#include "Schema.h"

#include <algorithm>

const TableLayout& streetsLayout() {
    static const TableLayout layout{"streets", {{"str_id", 0}, {"street", 20}}};
    return layout;
}

const TableLayout& privPhonesLayout() {
    static const TableLayout layout{
        "priv_phones", {{"fio", 20}, {"phone", 7}, {"bldg", 6}, {"aprt", 4}, {"str_id", 0}}};
    return layout;
}

const TableLayout& plantAddressLayout() {
    static const TableLayout layout{"plant_address",
                                    {{"abon_id", 0}, {"plant", 52}, {"bldg", 6}, {"str_id", 0}}};
    return layout;
}

const TableLayout& plantPhonesLayout() {
    static const TableLayout layout{"plant_phones",
                                    {{"abon_id", 0}, {"sub_name", 52}, {"phone", 7}}};
    return layout;
}

const std::vector<const TableLayout*>& directoryTables() {
    static const std::vector<const TableLayout*> tables{
        &streetsLayout(), &privPhonesLayout(), &plantAddressLayout(), &plantPhonesLayout()};
    return tables;
}

std::string columnList(const TableLayout& table) {
    std::string list;
    for (const ColumnLayout& column : table.columns)
        list += (list.empty() ? "" : ", ") + std::string(column.name);
    return list;
}

// Continuation bytes of UTF-8 look like 10xxxxxx, so counting the others counts code points: the
// two bytes D0 96 are one character.
std::size_t characterCount(std::string_view utf8) {
    std::size_t count = 0;
    for (const char byte : utf8)
        if ((static_cast<unsigned char>(byte) & 0xC0) != 0x80)
            ++count;
    return count;
}

void checkRow(const TableLayout& table, std::span<const FieldValue> row) {
    if (row.size() != table.columns.size())
        throw std::logic_error(std::string("wrong number of values for table ") + table.name);
    for (std::size_t i = 0; i < row.size(); ++i) {
        const ColumnLayout& column = table.columns[i];
        // A null value has isText false, so it passes only in an integer column (maxLength 0) and
        // is refused in a text one.
        if (row[i].isText != (column.maxLength > 0))
            throw std::logic_error(std::string("wrong kind of value for ") + table.name + "." +
                                   column.name);
        if (row[i].isText &&
            characterCount(row[i].text) > static_cast<std::size_t>(column.maxLength))
            throw std::logic_error(std::string("value too long for ") + table.name + "." +
                                   column.name + ": \"" + std::string(row[i].text) + "\"");
    }
}

TableLayout withPhoneLength(const TableLayout& layout, int phoneDigits) {
    // Works on a copy, as the layouts are shared statics. Lengths only grow: 5 digits keep 7, 10
    // digits give 10.
    TableLayout longer = layout;
    for (ColumnLayout& column : longer.columns)
        if (std::string_view(column.name) == "phone")
            column.maxLength = std::max(column.maxLength, phoneDigits);
    return longer;
}

void createDirectoryTables(DirectoryWriter& writer, int phoneDigits) {
    const std::string declared = "phone varchar(7)";
    // Each statement is taken by value, so the schema's own text stays as it is. With 10 digits
    // the declaration becomes varchar(10); a statement without that exact text runs unchanged.
    for (std::string statement : directorySchema().tableStatements) {
        if (const std::size_t at = statement.find(declared);
            at != std::string::npos && phoneDigits > 7)
            statement.replace(at, declared.size(),
                              "phone varchar(" + std::to_string(phoneDigits) + ")");
        writer.execute(statement);
    }
}

void finishDirectory(DirectoryWriter& writer, const IndexProgressReport& progress) {
    createSearchIndexes(writer, progress);
}
