#pragma once

#include <cstdio>
#include <stdexcept>
#include <string>
#include <string_view>

enum class LogLevel { Normal = 0, Debug = 1 };

// Thrown by Fatal; main() ends the process with its code once the stack has unwound.
class StarterExit : public std::runtime_error {
public:
    explicit StarterExit(int exitCode);
    int exitCode() const { return m_exitCode; }

private:
    int m_exitCode;
};

// Every message of the starter goes to the console; those at or below the log level also go
// to the run log, which collects the sessions of all runs. Messages written while no log is
// open reach the console only.
class RunLog {
public:
    explicit RunLog(std::FILE* console = stdout);
    ~RunLog();
    RunLog(const RunLog&) = delete;
    RunLog& operator=(const RunLog&) = delete;

    void logLine(std::string_view text, LogLevel level);
    // Text as given, without a line end: the echo of what the modem sends.
    void logRaw(std::string_view text, LogLevel level);
    // The last message; throws StarterExit with the code.
    [[noreturn]] void fatal(std::string_view text, int exitCode);

    // A line for the console only (banner, progress before the log is open).
    void consoleLine(std::string_view text);
    void consoleText(std::string_view text);
    void beep();

    // Opens (appending) or creates the log at path and writes the session header. On failure
    // the console is told and the log stays closed, so that a later call may try again.
    bool open(const std::string& path);
    void close();
    bool isOpen() const { return m_logFile != nullptr; }

    void setLogLevel(LogLevel level) { m_logLevel = level; }
    LogLevel level() const { return m_logLevel; }

private:
    bool logged(LogLevel level) const;
    void beepOnWarning(std::string_view text);

    std::FILE* m_console;
    std::FILE* m_logFile = nullptr;
    LogLevel m_logLevel = LogLevel::Normal;
};

// The text cut to at most maxCharacters UTF-8 characters, never inside a character.
std::string_view cutToCharacters(std::string_view text, std::size_t maxCharacters);

// " *** Ringbridge session begins at <time>, <date> ***" in the locale's formats.
std::string sessionHeader();
