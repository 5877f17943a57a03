#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// One record of a CSV file.
struct CsvRecord {
    std::vector<std::string_view> fields; // valid until the next call of CsvReader::next
    std::size_t line = 0;                 // the line on which the record begins (from 1)
    std::size_t start = 0;                // its first byte's offset in the content
    std::string_view bytes;               // the record as it stands in the file
    bool blank = false;                   // an empty line, which holds no record
    // A quoted value that runs to the end of the file: its record is not a record.
    bool unterminatedQuote = false;
};

// Reads CSV as mdb-export writes it by default (comma separator, text in double quotes
// with doubled quotes inside, line breaks inside quoted values) and as spreadsheets write
// it (semicolon or tab separator, a UTF-8 byte-order mark, CRLF line ends). The separator
// is the one of ",", ";" and tab that the first line holds most often outside quotes. The
// bytes are read in place: they must outlive the reader.
class CsvReader {
public:
    explicit CsvReader(std::string_view bytes);

    bool hasByteOrderMark() const { return m_byteOrderMark; }
    char separator() const { return m_separator; }
    // The bytes after the byte-order mark, which the records come from.
    std::string_view content() const { return m_bytes; }
    // How many of those bytes have been read.
    std::size_t position() const { return m_position; }

    // The next record; false at the end of the bytes.
    bool next(CsvRecord& record);

private:
    struct Piece {
        bool inScratch;
        std::size_t offset;
        std::size_t length;
    };
    void readQuoted(CsvRecord& record, Piece& piece);
    std::size_t valueEnd(std::size_t start, std::size_t stop) const;

    std::string_view m_bytes;
    bool m_byteOrderMark = false;
    char m_separator = ',';
    std::size_t m_position = 0;
    std::size_t m_line = 1;
    // Quoted values with doubled quotes, unescaped; the pieces locate each field.
    std::string m_scratch;
    std::vector<Piece> m_pieces;
};
