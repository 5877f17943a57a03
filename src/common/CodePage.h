#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// The program holds its texts as UTF-8. Files of the classic code pages are bytes:
// "ANSI" is Windows-1251 and "OEM" is CP866 (text reports, the starter's control files).
//
// Conversions are character by character: a character that the target code page lacks
// becomes one "?", and every byte of input that is not valid UTF-8 becomes one "?", so a
// text keeps its length in characters. Whole strings are converted through tables, with
// no allocation per character; the append forms reuse the caller's buffer.
namespace CodePage {

enum class Page { Windows1251, Cp866 };
constexpr Page Ansi = Page::Windows1251;
constexpr Page Oem = Page::Cp866;

// UTF-8 text to code-page bytes.
std::string fromUtf8(std::string_view utf8, Page page);
void appendFromUtf8(std::string& out, std::string_view utf8, Page page);

// Code-page bytes to UTF-8. A byte without a character in the page (0x98 in Windows-1251)
// becomes "?".
std::string toUtf8(std::string_view bytes, Page page);
void appendToUtf8(std::string& out, std::string_view bytes, Page page);

// True when the bytes are well-formed UTF-8 (no overlong forms, no surrogates, nothing
// above U+10FFFF). An empty text is valid.
bool isValidUtf8(std::string_view bytes);

// Characters in a UTF-8 text, counting each byte that is not valid UTF-8 as one character
// (the count that fromUtf8 keeps).
std::size_t characterCount(std::string_view utf8);

// Text of a control file: the bytes as they are when they are valid UTF-8, else read as
// CP866 (files written under DOS or Windows).
std::string controlFileText(std::string_view bytes);

} // namespace CodePage
