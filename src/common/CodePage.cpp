/*
 * Converts text between UTF-8 and two single-byte pages whose lower half is ASCII. The two arrays
 * of upper-half characters are the only source of data: ReverseTable inverts them for encoding,
 * and utf8Forms turns them into ready byte sequences for decoding. Both derived tables are built
 * on first use and then shared read-only. ASCII bytes are copied straight through by the
 * conversion loops and never reach a table. Encoding, validation and counting all step through
 * UTF-8 with decodeSequence, so they agree on where a character ends and which bytes are bad.
 */
#include "CodePage.h"

#include <array>
#include <cstdint>
#include <vector>

namespace CodePage {
namespace {

constexpr char Unmapped = '?';
// Zero can serve as the marker because U+0000 belongs to the ASCII half and so never stands in an
// upper-half array.
constexpr char16_t NoCharacter = 0;

// Unicode characters of bytes 0x80..0xFF; the lower half is ASCII in both pages.
constexpr std::array<char16_t, 128> Windows1251Upper{
    0x0402,      0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021, // 80
    0x20AC,      0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F, // 88
    0x0452,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, // 90
    NoCharacter, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F, // 98
    0x00A0,      0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7, // A0
    0x0401,      0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407, // A8
    0x00B0,      0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7, // B0
    0x0451,      0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457, // B8
    0x0410,      0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417, // C0 А..
    0x0418,      0x0419, 0x041A, 0x041B, 0x041C, 0x041D, 0x041E, 0x041F, //
    0x0420,      0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427, // D0
    0x0428,      0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F, //    ..Я
    0x0430,      0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437, // E0 а..
    0x0438,      0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F, //
    0x0440,      0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447, // F0
    0x0448,      0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F, //    ..я
};

// The index is the byte minus 0x80, as in the array above; the order of the entries is therefore
// the mapping itself.
constexpr std::array<char16_t, 128> Cp866Upper{
    0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417, // 80 А..
    0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D, 0x041E, 0x041F, //
    0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427, // 90
    0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F, //    ..Я
    0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437, // A0 а..п
    0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F, //
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556, // B0 box drawing
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510, //
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, // C0
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567, //
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B, // D0
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580, //
    0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447, // E0 р..
    0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F, //    ..я
    0x0401, 0x0451, 0x0404, 0x0454, 0x0407, 0x0457, 0x040E, 0x045E, // F0 Ё ё Є є Ї ї Ў ў
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x2116, 0x00A4, 0x25A0, 0x00A0, // F8 ° ∙ · √ № ¤ ■ nbsp
};

// Unicode (BMP) to byte, in two levels: a block of 256 entries per high byte that holds
// any mapped character; 0 marks "no byte".
class ReverseTable {
public:
    // Inverts the array. For Windows-1251, index 0x40 holds U+0410, so the block for high byte
    // 0x04 gets 0x40 + 0x80 = 0xC0 at position 0x10.
    explicit ReverseTable(const std::array<char16_t, 128>& upper) {
        // Must come first: a high byte that is never assigned a block keeps index 0, and this
        // all-zero block answers for it.
        m_blocks.emplace_back(); // block 0: nothing mapped
        for (size_t index = 0; index < upper.size(); ++index) {
            char16_t character = upper[index];
            if (character == NoCharacter)
                continue;
            uint8_t& block = m_blockOfHighByte[character >> 8];
            if (block == 0) {
                // The new block's index is taken before it is appended. 128 characters need at
                // most 128 blocks besides block 0, so the index fits a byte.
                block = static_cast<uint8_t>(m_blocks.size());
                m_blocks.emplace_back();
            }
            m_blocks[block][character & 0xFF] = static_cast<uint8_t>(0x80 + index);
        }
    }

    // For characters beyond ASCII only: the arrays don't list ASCII, so 'A' would come back as
    // "?".
    char byteOf(char32_t character) const {
        // Keeps the high byte below 256, within m_blockOfHighByte.
        if (character > 0xFFFF)
            return Unmapped;
        uint8_t byte = m_blocks[m_blockOfHighByte[character >> 8]][character & 0xFF];
        return byte ? static_cast<char>(byte) : Unmapped;
    }

private:
    std::array<uint8_t, 256> m_blockOfHighByte{};
    std::vector<std::array<uint8_t, 256>> m_blocks;
};

// Function-local statics are initialised once, even with several threads calling. The first call
// builds both tables, whichever page it asks for.
const ReverseTable& reverseTable(Page page) {
    static const ReverseTable windows1251(Windows1251Upper);
    static const ReverseTable cp866(Cp866Upper);
    return page == Page::Windows1251 ? windows1251 : cp866;
}

bool isContinuation(unsigned char byte) {
    return (byte & 0xC0) == 0x80;
}

// Length of the well-formed UTF-8 sequence at text[0] (2..4 bytes, the lead byte not ASCII)
// and its character, or 0 when the bytes there are not one.
size_t decodeSequence(const unsigned char* text, size_t available, char32_t& character) {
    unsigned char lead = text[0];
    size_t length = 0;
    // The normal range of a second byte; some lead bytes narrow it below, which rules out bad
    // values without checking the finished character.
    unsigned char secondLow = 0x80, secondHigh = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        character = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        character = lead & 0x0F;
        if (lead == 0xE0)
            secondLow = 0xA0; // overlong below
        else if (lead == 0xED)
            secondHigh = 0x9F; // surrogates above
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        character = lead & 0x07;
        if (lead == 0xF0)
            secondLow = 0x90;
        else if (lead == 0xF4)
            secondHigh = 0x8F; // beyond U+10FFFF above
    } else {
        // Reached by a stray continuation byte, by 0xC0 and 0xC1, which could only start overlong
        // forms, and by leads above 0xF4.
        return 0;
    }
    // The length is tested first, so that a sequence cut off at the end of the text is never read
    // past its end.
    if (available < length || text[1] < secondLow || text[1] > secondHigh)
        return 0;
    // The second byte is visited again because its six bits are still to be added. For D0 90 the
    // lead leaves 0x10, which becomes 0x400 after the shift and 0x410 with the last bits.
    for (size_t index = 1; index < length; ++index) {
        if (!isContinuation(text[index]))
            return 0;
        character = (character << 6) | (text[index] & 0x3F);
    }
    return length;
}

// UTF-8 form of each upper-half byte, so decoding a page is a table copy.
struct Utf8Form {
    // Three bytes are enough: a char16_t entry is at most U+FFFF.
    std::array<char, 3> bytes{};
    uint8_t length = 0;
};

// There is no one-byte case for mapped characters, since the lowest in either array is U+00A0.
// U+0410 becomes D0 90, and U+20AC becomes E2 82 AC.
std::array<Utf8Form, 128> utf8Forms(const std::array<char16_t, 128>& upper) {
    std::array<Utf8Form, 128> forms{};
    for (size_t index = 0; index < upper.size(); ++index) {
        char16_t character = upper[index];
        Utf8Form& form = forms[index];
        if (character == NoCharacter) {
            form.bytes[0] = Unmapped;
            form.length = 1;
        } else if (character < 0x800) {
            form.bytes[0] = static_cast<char>(0xC0 | (character >> 6));
            form.bytes[1] = static_cast<char>(0x80 | (character & 0x3F));
            form.length = 2;
        } else {
            form.bytes[0] = static_cast<char>(0xE0 | (character >> 12));
            form.bytes[1] = static_cast<char>(0x80 | ((character >> 6) & 0x3F));
            form.bytes[2] = static_cast<char>(0x80 | (character & 0x3F));
            form.length = 3;
        }
    }
    return forms;
}

const std::array<Utf8Form, 128>& utf8FormsOf(Page page) {
    static const std::array<Utf8Form, 128> windows1251 = utf8Forms(Windows1251Upper);
    static const std::array<Utf8Form, 128> cp866 = utf8Forms(Cp866Upper);
    return page == Page::Windows1251 ? windows1251 : cp866;
}

} // namespace

// The input must not be a view into out, because the resize may move or overwrite that buffer.
void appendFromUtf8(std::string& out, std::string_view utf8, Page page) {
    const ReverseTable& table = reverseTable(page);
    const size_t start = out.size();
    out.resize(start + utf8.size()); // never more bytes than the UTF-8 text has
    char* target = out.data() + start;
    const auto* text = reinterpret_cast<const unsigned char*>(utf8.data());
    const size_t size = utf8.size();
    for (size_t position = 0; position < size;) {
        unsigned char byte = text[position];
        if (byte < 0x80) {
            *target++ = static_cast<char>(byte);
            ++position;
            continue;
        }
        char32_t character = 0;
        size_t length = decodeSequence(text + position, size - position, character);
        if (length == 0) {
            *target++ = Unmapped;
            ++position;
        } else {
            *target++ = table.byteOf(character);
            position += length;
        }
    }
    // Cuts off the surplus: each multi-byte sequence used 2 to 4 bytes of the reserved room but
    // produced one.
    out.resize(static_cast<size_t>(target - out.data()));
}

std::string fromUtf8(std::string_view utf8, Page page) {
    std::string out;
    appendFromUtf8(out, utf8, page);
    return out;
}

void appendToUtf8(std::string& out, std::string_view bytes, Page page) {
    const std::array<Utf8Form, 128>& forms = utf8FormsOf(page);
    const size_t start = out.size();
    // Room for the worst case, three UTF-8 bytes for each input byte, so the loop can write
    // without checks; the rest is trimmed at the end. As above, the input must not point into out.
    out.resize(start + bytes.size() * 3);
    char* target = out.data() + start;
    for (unsigned char byte : bytes) {
        if (byte < 0x80) {
            *target++ = static_cast<char>(byte);
            continue;
        }
        const Utf8Form& form = forms[byte - 0x80];
        for (uint8_t index = 0; index < form.length; ++index)
            *target++ = form.bytes[index];
    }
    out.resize(static_cast<size_t>(target - out.data()));
}

std::string toUtf8(std::string_view bytes, Page page) {
    std::string out;
    appendToUtf8(out, bytes, page);
    return out;
}

// Stops at the first bad sequence. ASCII is handled here because decodeSequence would reject it as
// a lead byte.
bool isValidUtf8(std::string_view bytes) {
    const auto* text = reinterpret_cast<const unsigned char*>(bytes.data());
    const size_t size = bytes.size();
    for (size_t position = 0; position < size;) {
        if (text[position] < 0x80) {
            ++position;
            continue;
        }
        char32_t character = 0;
        size_t length = decodeSequence(text + position, size - position, character);
        if (length == 0)
            return false;
        position += length;
    }
    return true;
}

std::size_t characterCount(std::string_view utf8) {
    const auto* text = reinterpret_cast<const unsigned char*>(utf8.data());
    const size_t size = utf8.size();
    size_t count = 0;
    // The count grows in the loop header, so the ASCII branch's continue counts too. The bytes 41
    // D0 90 FF count as 3.
    for (size_t position = 0; position < size; ++count) {
        if (text[position] < 0x80) {
            ++position;
            continue;
        }
        char32_t character = 0;
        size_t length = decodeSequence(text + position, size - position, character);
        position += length == 0 ? 1 : length;
    }
    return count;
}

// Pure ASCII passes the test and reads the same either way. A lone 0x80 is no UTF-8 sequence, so
// it is read as CP866 and becomes D0 90.
std::string controlFileText(std::string_view bytes) {
    return isValidUtf8(bytes) ? std::string(bytes) : toUtf8(bytes, Oem);
}

} // namespace CodePage
