/*
 * Keeps console output in an anonymous temporary file, which text() rereads from the start, ending
 * at its end so that later writes are appended.
 */
#include "CapturedConsole.h"

#include <algorithm>

CapturedConsole::CapturedConsole()
    : m_file(std::tmpfile()) {}

CapturedConsole::~CapturedConsole() {
    std::fclose(m_file);
}

std::string CapturedConsole::text() const {
    std::fflush(m_file);
    std::rewind(m_file);
    std::string text;
    for (int c; (c = std::fgetc(m_file)) != EOF;)
        text += static_cast<char>(c);
    return text;
}

std::size_t bells(const std::string& text) {
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\a'));
}
