/*
 * Splits CSV text in memory into records, one for each call of next, which moves a byte position
 * and a line counter forward. The constructor drops a byte order mark and picks the separator from
 * the first line. Values are first noted as offsets and lengths, the quoted ones by readQuoted,
 * and become views once the record is complete. The views point into the input or into a scratch
 * text that the following call clears, so they must be used or copied before it.
 */
#include "CsvReader.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr std::string_view ByteOrderMark = "\xEF\xBB\xBF";

char detectSeparator(std::string_view bytes) {
    std::size_t commas = 0, semicolons = 0, tabs = 0;
    bool quoted = false;
    for (const char c : bytes) {
        if (c == '"')
            quoted = !quoted;
        else if (quoted)
            continue;
        else if (c == '\n')
            break;
        else
            commas += c == ',', semicolons += c == ';', tabs += c == '\t';
    }
    // A comma wins its ties and is the answer when nothing was counted; semicolons win a tie with
    // tabs. Two semicolons, two tabs and no comma give a semicolon.
    if (semicolons > commas && semicolons >= tabs)
        return ';';
    if (tabs > commas && tabs > semicolons)
        return '\t';
    return ',';
}

} // namespace

// A CRLF line end leaves its CR before the LF (or the end of the bytes): not part of a value.
std::size_t CsvReader::valueEnd(std::size_t start, std::size_t stop) const {
    // A CR before a separator or inside a value stays. The size is compared first so that the byte
    // at stop is not read past the end.
    if (stop > start && m_bytes[stop - 1] == '\r' &&
        (stop == m_bytes.size() || m_bytes[stop] == '\n'))
        return stop - 1;
    return stop;
}

CsvReader::CsvReader(std::string_view bytes)
    : m_bytes(bytes) {
    if (m_bytes.starts_with(ByteOrderMark)) {
        m_byteOrderMark = true;
        m_bytes.remove_prefix(ByteOrderMark.size());
    }
    m_separator = detectSeparator(m_bytes);
}

void CsvReader::readQuoted(CsvRecord& record, Piece& piece) {
    const char* const data = m_bytes.data();
    const std::size_t end = m_bytes.size();
    std::size_t segment = ++m_position; // after the opening quote
    piece = {false, segment, 0};
    for (;;) {
        const void* found = std::memchr(data + m_position, '"', end - m_position);
        if (!found) {
            // The open quote takes the rest of the input. The piece keeps length 0, and the
            // position at the end makes the following call of next return false.
            record.unterminatedQuote = true;
            m_line += static_cast<std::size_t>(std::count(data + segment, data + end, '\n'));
            m_position = end;
            return;
        }
        const std::size_t quote = static_cast<std::size_t>(static_cast<const char*>(found) - data);
        m_line += static_cast<std::size_t>(std::count(data + m_position, data + quote, '\n'));
        if (quote + 1 < end && data[quote + 1] == '"') {
            // A doubled quote: the value so far and one quote go to the scratch text.
            if (!piece.inScratch)
                piece = {true, m_scratch.size(), 0};
            // For "a""b" this appends a and one quote, then goes on after the pair; the closing
            // quote adds b, giving a"b.
            m_scratch.append(data + segment, quote + 1 - segment);
            m_position = segment = quote + 2;
            continue;
        }
        if (piece.inScratch)
            m_scratch.append(data + segment, quote - segment);
        else
            piece.length = quote - segment;
        m_position = quote + 1;
        break;
    }
    // Anything between the closing quote and the separator belongs to the value.
    const std::size_t rest = m_position;
    while (m_position < end && data[m_position] != m_separator && data[m_position] != '\n')
        ++m_position;
    const std::size_t restEnd = valueEnd(rest, m_position);
    if (restEnd > rest) {
        // With "ab"c the value is no longer one stretch of the input, so ab is copied to the
        // scratch text and c joined to it.
        if (!piece.inScratch) {
            const std::size_t start = m_scratch.size();
            m_scratch.append(data + piece.offset, piece.length);
            piece = {true, start, 0};
        }
        m_scratch.append(data + rest, restEnd - rest);
    }
    if (piece.inScratch)
        piece.length = m_scratch.size() - piece.offset;
}

bool CsvReader::next(CsvRecord& record) {
    const char* const data = m_bytes.data();
    const std::size_t end = m_bytes.size();
    if (m_position >= end)
        return false;
    record.fields.clear();
    record.line = m_line;
    record.start = m_position;
    record.blank = false;
    record.unterminatedQuote = false;
    m_scratch.clear();
    m_pieces.clear();

    bool anyQuoted = false;
    for (;;) {
        Piece piece{false, m_position, 0};
        if (m_position < end && data[m_position] == '"') {
            anyQuoted = true;
            readQuoted(record, piece);
            if (record.unterminatedQuote) {
                m_pieces.push_back(piece);
                break;
            }
        } else {
            const std::size_t start = m_position;
            while (m_position < end && data[m_position] != m_separator && data[m_position] != '\n')
                ++m_position;
            piece = {false, start, valueEnd(start, m_position) - start};
        }
        m_pieces.push_back(piece);
        if (m_position >= end)
            break;
        if (data[m_position] == '\n') {
            ++m_position;
            ++m_line;
            break;
        }
        // After a separator another value always follows, even at the end of the input: "a," gives
        // two fields, the second empty.
        ++m_position; // the separator
    }

    // The views wait until now because the scratch text may move in memory as it grows, which
    // would leave earlier views dangling.
    for (const Piece& piece : m_pieces)
        record.fields.push_back(piece.inScratch
                                    ? std::string_view(m_scratch).substr(piece.offset, piece.length)
                                    : m_bytes.substr(piece.offset, piece.length));
    // A line holding only "" is not blank: its single value is empty, but it was quoted.
    record.blank = !anyQuoted && record.fields.size() == 1 && record.fields[0].empty();
    record.bytes = m_bytes.substr(record.start, m_position - record.start);
    return true;
}
