/*
 * Decodes control-file bytes to UTF-8 and splits text into lines and words. Both splitters return
 * views into the text they are given, so that text must outlive the result; decodeControlText
 * returns a string of its own.
 */
#include "ControlText.h"

#include "CodePage.h"

bool isValidUtf8Text(std::string_view bytes) {
    return CodePage::isValidUtf8(bytes);
}

std::string decodeControlText(std::string_view bytes, bool fileIsUtf8) {
    return fileIsUtf8 ? std::string(bytes) : CodePage::toUtf8(bytes, CodePage::Oem);
}

std::vector<std::string_view> splitTextLines(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        std::size_t end = text.find('\n');
        // Without a newline end is npos, and substr takes all that is left.
        std::string_view line = text.substr(0, end);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        lines.push_back(line);
        if (end == std::string_view::npos)
            break;
        // Empty lines inside the text are kept, but a final newline adds none: "a\n\nb\n" gives
        // "a", "" and "b".
        text.remove_prefix(end + 1);
    }
    return lines;
}

std::vector<std::string_view> splitWords(std::string_view text, std::string_view separators) {
    std::vector<std::string_view> words;
    std::size_t position = 0;
    while ((position = text.find_first_not_of(separators, position)) != std::string_view::npos) {
        std::size_t end = text.find_first_of(separators, position);
        words.push_back(text.substr(position, end - position));
        if (end == std::string_view::npos)
            break;
        position = end;
    }
    return words;
}
