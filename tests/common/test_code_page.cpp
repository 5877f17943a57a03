/*
 * Checks the conversions between UTF-8 and two one-byte Russian code pages, Windows-1251 and
 * CP866, in three ways. Letters are checked against bytes computed from their place in the
 * alphabet, odd input against written tables, and the whole range of bytes and basic-plane
 * characters against glibc's iconv. The rule behind nearly all expectations is that a character
 * the page lacks, or a byte that is not UTF-8, becomes one "?". Where iconv refuses a character,
 * the tests put that "?" in its place before comparing.
 */
#include "CodePage.h"

#include <gtest/gtest.h>

#include <iconv.h>

#include <optional>

namespace {

using CodePage::Page;

// The names are those iconv knows. A third page would fall to CP866 here, so extend this choice
// together with the enumeration.
const char* iconvName(Page page) {
    return page == Page::Windows1251 ? "CP1251" : "CP866";
}

// One conversion by glibc's iconv; nothing when iconv refuses the text.
std::optional<std::string> iconvConvert(const char* from, const char* to, const std::string& text) {
    // iconv_open takes the target first and the source second, the reverse of this helper's own
    // parameters.
    iconv_t converter = ::iconv_open(to, from);
    if (converter == reinterpret_cast<iconv_t>(-1))
        return std::nullopt;
    // iconv moves a non-const pointer through its input, so it works on a copy of the text.
    std::string input = text;
    // Room for four output bytes per input byte, which is the longest UTF-8 sequence; the extra
    // four keep the buffer non-empty for an empty text.
    std::string output(text.size() * 4 + 4, '\0');
    char* in = input.data();
    char* out = output.data();
    size_t inLeft = input.size(), outLeft = output.size();
    size_t result = ::iconv(converter, &in, &inLeft, &out, &outLeft);
    ::iconv_close(converter);
    // Both signs of a refusal count: the error value, and input left unread. Without them a
    // half-converted text would pass as the expected one.
    if (result == static_cast<size_t>(-1) || inLeft != 0)
        return std::nullopt;
    // outLeft is what iconv did not fill, so the difference is the number of bytes written.
    output.resize(output.size() - outLeft);
    return output;
}

// Encodes by hand, so that the expected text does not come from the code under test. Surrogates
// are not refused, so callers must leave them out. Example: 0x0410 (А) gives 0xC0 | 0x10 = 0xD0
// and 0x80 | 0x10 = 0x90.
std::string utf8Of(char32_t character) {
    std::string text;
    if (character < 0x80) {
        text += static_cast<char>(character);
    } else if (character < 0x800) {
        text += static_cast<char>(0xC0 | (character >> 6));
        text += static_cast<char>(0x80 | (character & 0x3F));
    } else if (character < 0x10000) {
        text += static_cast<char>(0xE0 | (character >> 12));
        text += static_cast<char>(0x80 | ((character >> 6) & 0x3F));
        text += static_cast<char>(0x80 | (character & 0x3F));
    } else {
        text += static_cast<char>(0xF0 | (character >> 18));
        text += static_cast<char>(0x80 | ((character >> 12) & 0x3F));
        text += static_cast<char>(0x80 | ((character >> 6) & 0x3F));
        text += static_cast<char>(0x80 | (character & 0x3F));
    }
    return text;
}

std::string byte(int value) {
    return std::string(1, static_cast<char>(value));
}

// Byte of the Russian letter with index 0..31 of the alphabet without Ё (А..Я, а..я).
int upperLetterByte(Page page, int index) {
    return page == Page::Windows1251 ? 0xC0 + index : 0x80 + index;
}
// CP866 splits the small letters in two runs: index 15 (п) is 0xAF, but index 16 (р) starts again
// at 0xE0, and index 31 (я) is 0xEF. Windows-1251 keeps them in one run from 0xE0 to 0xFF.
int lowerLetterByte(Page page, int index) {
    if (page == Page::Windows1251)
        return 0xE0 + index;
    return index < 16 ? 0xA0 + index : 0xE0 + index - 16;
}

TEST(CodePage, EveryRussianLetterBothWaysInBothPages) {
    for (Page page : {Page::Windows1251, Page::Cp866}) {
        for (int index = 0; index < 32; ++index) {
            // The capitals start at U+0410 and the small letters at U+0430, 32 of each in alphabet
            // order. Ё lies outside both runs and is checked among the special characters.
            const std::string upper = utf8Of(0x0410 + index);
            const std::string lower = utf8Of(0x0430 + index);
            EXPECT_EQ(CodePage::fromUtf8(upper, page), byte(upperLetterByte(page, index))) << upper;
            EXPECT_EQ(CodePage::fromUtf8(lower, page), byte(lowerLetterByte(page, index))) << lower;
            EXPECT_EQ(CodePage::toUtf8(byte(upperLetterByte(page, index)), page), upper);
            EXPECT_EQ(CodePage::toUtf8(byte(lowerLetterByte(page, index)), page), lower);
        }
    }
}

// One UTF-8 text with the bytes expected in each page. The fields are plain C strings, so a case
// cannot hold a NUL.
struct SpecialCase {
    const char* utf8;
    const char* windows1251;
    const char* cp866;
};

TEST(CodePage, SpecialCharactersAndTheQuestionMarkRule) {
    const SpecialCase cases[] = {
        {"Ё", "\xA8", "\xF0"},
        {"ё", "\xB8", "\xF1"},
        {"№", "\xB9", "\xFC"},
        {"€", "\x88", "?"}, // the euro sign exists in Windows-1251 only
        {"«»", "\xAB\xBB", "??"},
        {"═╬", "??", "\xCD\xCE"},
        {"中文", "??", "??"},
        {"😀", "?", "?"}, // a four-byte sequence is one character
        {"", "", ""},
        {"Tel. 12-34, _x_", "Tel. 12-34, _x_", "Tel. 12-34, _x_"},
        {"\t\r\n", "\t\r\n", "\t\r\n"},
        // Bytes that are not UTF-8 become one "?" each.
        {"\xFF", "?", "?"},
        {"a\xD0", "a?", "a?"}, // a sequence cut short at the end
        {"\xE2\x82"
         "A",
         "??A", "??A"},                       // cut short before another character
        {"\xC0\xAF", "??", "??"},             // overlong form of "/"
        {"\xED\xA0\x80", "???", "???"},       // a surrogate
        {"\xF4\x90\x80\x80", "????", "????"}, // beyond U+10FFFF
        {"\x80Я", "?\xDF", "?\x9F"},          // a stray continuation byte
    };
    for (const SpecialCase& testCase : cases) {
        EXPECT_EQ(CodePage::fromUtf8(testCase.utf8, Page::Windows1251), testCase.windows1251)
            << testCase.utf8;
        EXPECT_EQ(CodePage::fromUtf8(testCase.utf8, Page::Cp866), testCase.cp866) << testCase.utf8;
        // Each character or bad byte gives exactly one byte, so the length of the expected CP866
        // text is also the expected character count: "中文" is six bytes but counts 2.
        EXPECT_EQ(CodePage::characterCount(testCase.utf8), std::string(testCase.cp866).size())
            << testCase.utf8;
    }
}

TEST(CodePage, ConvertedTextKeepsItsLengthInCharacters) {
    // Mixes letters, signs missing from one or both pages, a four-byte character and a stray byte,
    // since callers that pad columns by characterCount need the two lengths to agree for such text
    // too.
    const std::string text = "Иванов Пётр № 5 — «Ёлка» 中 😀 \xFF end";
    for (Page page : {Page::Windows1251, Page::Cp866})
        EXPECT_EQ(CodePage::fromUtf8(text, page).size(), CodePage::characterCount(text));
}

TEST(CodePage, AgreesWithIconvOnEveryByte) {
    for (Page page : {Page::Windows1251, Page::Cp866}) {
        // Byte 0 is included: byte() builds a string of length one, so the NUL is not taken for an
        // end.
        for (int value = 0; value < 256; ++value) {
            std::optional<std::string> expected =
                iconvConvert(iconvName(page), "UTF-8", byte(value));
            // glibc leaves 0x98 of Windows-1251 undefined, as Windows does.
            EXPECT_EQ(CodePage::toUtf8(byte(value), page), expected.value_or("?"))
                << iconvName(page) << " byte " << value;
        }
    }
}

TEST(CodePage, AgreesWithIconvOnEveryCharacterOfTheBasicPlane) {
    for (Page page : {Page::Windows1251, Page::Cp866}) {
        int mismatches = 0;
        for (char32_t character = 1; character < 0x10000; ++character) {
            // Surrogates have no valid UTF-8 form, and utf8Of would encode them regardless.
            if (character >= 0xD800 && character <= 0xDFFF)
                continue;
            const std::string text = utf8Of(character);
            std::optional<std::string> expected = iconvConvert("UTF-8", iconvName(page), text);
            // The counter rises for every mismatch, but only the first nine are printed, so a
            // broken table does not flood the log with thousands of failures.
            if (CodePage::fromUtf8(text, page) != expected.value_or("?") && ++mismatches < 10)
                ADD_FAILURE() << iconvName(page) << " U+" << std::hex << unsigned(character);
        }
        EXPECT_EQ(mismatches, 0) << iconvName(page);
    }
}

TEST(CodePage, WholeTextsAgreeWithIconv) {
    // Holds only characters that both pages have; one missing character would make iconv refuse
    // the whole text and would spoil the way back.
    const std::string text = "      *** Выборка из таблицы квартирных телефонов ***\r\n"
                             "ФИО                  Телефон Улица                Дом    Кв.  \r\n"
                             "Ёжиков Ёлкин ёж, Щукин Ъ Ь Э Ю Я; №12 ___";
    for (Page page : {Page::Windows1251, Page::Cp866}) {
        const std::string bytes = CodePage::fromUtf8(text, page);
        EXPECT_EQ(bytes, iconvConvert("UTF-8", iconvName(page), text).value_or("iconv failed"));
        EXPECT_EQ(CodePage::toUtf8(bytes, page), text);
    }
}

TEST(CodePage, AppendFormsAddToTheCallersBuffer) {
    std::string buffer = "ab";
    // The page may change between calls on one buffer: Д is 0x84 by Oem, while К is 0xCA by Ansi.
    // Earlier bytes stay as they are.
    CodePage::appendFromUtf8(buffer, "Дом", CodePage::Oem);
    CodePage::appendFromUtf8(buffer, "", CodePage::Oem);
    CodePage::appendFromUtf8(buffer, "Кв.", CodePage::Ansi);
    EXPECT_EQ(buffer, "ab\x84\xAE\xAC\xCA\xE2.");
    std::string text = "x";
    CodePage::appendToUtf8(text, "\x84\xAE\xAC", CodePage::Oem);
    EXPECT_EQ(text, "xДом");
}

TEST(CodePage, TellsValidUtf8) {
    // The overlong cases sit just below the least value of their length: C1 BF would be 0x7F, E0
    // 9F BF 0x7FF and F0 8F BF BF 0xFFFF. Texts are std::string so that the NUL case keeps its
    // length.
    const std::pair<std::string, bool> cases[] = {
        {"", true},
        {"plain ascii", true},
        {"Ёлка № 5", true},
        {"😀", true},
        {"\xEF\xBF\xBF", true},          // U+FFFF
        {"\xF4\x8F\xBF\xBF", true},      // U+10FFFF
        {"\xF0\x8F\xBF\xBF", false},     // overlong four-byte form
        {"\xE0\x9F\xBF", false},         // overlong three-byte form
        {"\xC1\xBF", false},             // overlong two-byte form
        {"\xED\xBF\xBF", false},         // surrogate
        {"\xD0", false},                 // cut short
        {"\xBF", false},                 // continuation alone
        {"\xD4\xC8\xCE", false},         // "ФИО" in Windows-1251
        {"\x94\x88\x8E", false},         // "ФИО" in CP866
        {"\xF8\x88\x80\x80\x80", false}, // five-byte form
        {std::string("a\0b", 3), true},  // NUL is a character
    };
    for (const auto& [bytes, valid] : cases)
        EXPECT_EQ(CodePage::isValidUtf8(bytes), valid) << bytes;
}

TEST(CodePage, ControlFileTextIsUtf8OrElseCp866) {
    EXPECT_EQ(CodePage::controlFileText("CIDSTRING Номер: \r\n"), "CIDSTRING Номер: \r\n");
    // 0x8B is a continuation byte with no lead before it, so the text fails as UTF-8 and is read
    // as CP866, giving Лог. Valid UTF-8 comes back unchanged.
    EXPECT_EQ(CodePage::controlFileText("LOGFILE C:\\\x8B\xAE\xA3.log"), "LOGFILE C:\\Лог.log");
    EXPECT_EQ(CodePage::controlFileText(""), "");
}

} // namespace
