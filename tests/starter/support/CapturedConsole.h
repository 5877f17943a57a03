#pragma once

#include <cstdio>
#include <string>

// A console for TRunLog that the test reads back.
class CapturedConsole {
public:
    CapturedConsole();
    ~CapturedConsole();
    CapturedConsole(const CapturedConsole&) = delete;
    CapturedConsole& operator=(const CapturedConsole&) = delete;

    std::FILE* File() const { return m_file; }
    std::string Text() const;

private:
    std::FILE* m_file;
};

// How many bells (beeps) a console text holds.
std::size_t Bells(const std::string& text);
