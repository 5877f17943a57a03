#pragma once

#include <string>
#include <string_view>
#include <vector>

// Control files are read as UTF-8, or as CP866 (the DOS code page they were once written in)
// where the file is not valid UTF-8. The decision is made once per file, so that one line that
// happens to be valid UTF-8 is not read differently from the rest.
bool isValidUtf8Text(std::string_view bytes);

// The bytes as UTF-8 text: unchanged when the file is UTF-8, else converted from CP866.
std::string decodeControlText(std::string_view bytes, bool fileIsUtf8);

// The words of a text between runs of any of the separator characters.
std::vector<std::string_view> splitWords(std::string_view text, std::string_view separators);

// The lines of a file's text, each without its "\n" or "\r\n".
std::vector<std::string_view> splitTextLines(std::string_view text);
