#pragma once

#include <cstdio>
#include <string>

// A console for RunLog that the test reads back.
class CapturedConsole {
public:
    CapturedConsole();
    ~CapturedConsole();
    CapturedConsole(const CapturedConsole&) = delete;
    CapturedConsole& operator=(const CapturedConsole&) = delete;

    std::FILE* file() const { return m_file; }
    std::string text() const;

private:
    std::FILE* m_file;
};

// How many bells (beeps) a console text holds.
std::size_t bells(const std::string& text);
