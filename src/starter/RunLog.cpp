/*
 * Writes the starter's messages to a console stream and, when a log is open and the level allows
 * it, to a file that is only appended to. Messages come in through logLine or logRaw, which write
 * to the console first, then ask logged() about the file, and last sound the bell if the text
 * holds "Warning". Both streams are flushed after each message, so an abrupt end loses little.
 * fatal() takes the same path and then leaves by exception.
 */
#include "RunLog.h"

#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A message line is cut to this many characters, as the console buffer of the starter allows.
constexpr std::size_t MaxMessageCharacters = 999;

// In UTF-8 the bytes after the first of a character have the form 10xxxxxx. For C3 A9, A9 & C0 is
// 80, so only C3 counts as a character.
bool isContinuationByte(unsigned char byte) {
    return (byte & 0xC0) == 0x80;
}

} // namespace

StarterExit::StarterExit(int exitCode)
    : std::runtime_error("ringbridge exit " + std::to_string(exitCode))
    , m_exitCode(exitCode) {}

std::string_view cutToCharacters(std::string_view text, std::size_t maxCharacters) {
    std::size_t characters = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (isContinuationByte(static_cast<unsigned char>(text[i])))
            continue;
        // Tested only where a character starts, so the last one kept has all its bytes: C3 A9
        // between "a" and "b", cut to 2 characters, gives 3 bytes.
        if (characters == maxCharacters)
            return text.substr(0, i);
        ++characters;
    }
    return text;
}

std::string sessionHeader() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char timeText[64] = {};
    char dateText[64] = {};
    std::strftime(timeText, sizeof timeText, "%X", &local);
    std::strftime(dateText, sizeof dateText, "%x", &local);
    return std::string(" *** Ringbridge session begins at ") + timeText + ", " + dateText + " ***";
}

RunLog::RunLog(std::FILE* console)
    : m_console(console) {}

RunLog::~RunLog() {
    close();
}

bool RunLog::logged(LogLevel level) const {
    // With the level at Normal (0) a Debug (1) message stays out of the file; with Debug set both
    // pass.
    return m_logFile && static_cast<int>(level) <= static_cast<int>(m_logLevel);
}

void RunLog::beepOnWarning(std::string_view text) {
    if (text.find("Warning") != std::string_view::npos)
        beep();
}

void RunLog::logLine(std::string_view text, LogLevel level) {
    std::string_view cut = cutToCharacters(text, MaxMessageCharacters);
    consoleLine(cut);
    if (logged(level)) {
        std::fwrite(cut.data(), 1, cut.size(), m_logFile);
        std::fputc('\n', m_logFile);
        std::fflush(m_logFile);
    }
    // The whole text is searched, so a "Warning" beyond the cut still beeps.
    beepOnWarning(text);
}

void RunLog::logRaw(std::string_view text, LogLevel level) {
    consoleText(text);
    if (logged(level)) {
        std::fwrite(text.data(), 1, text.size(), m_logFile);
        std::fflush(m_logFile);
    }
    beepOnWarning(text);
}

void RunLog::fatal(std::string_view text, int exitCode) {
    logLine(text, LogLevel::Normal);
    beep();
    // Messages logged while the stack unwinds reach the console only.
    close();
    throw StarterExit(exitCode);
}

void RunLog::consoleText(std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), m_console);
    std::fflush(m_console);
}

void RunLog::consoleLine(std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), m_console);
    std::fputc('\n', m_console);
    std::fflush(m_console);
}

// The console's bell stands in for the PC speaker.
void RunLog::beep() {
    consoleText("\a");
}

bool RunLog::open(const std::string& path) {
    // Only ever appended to a regular file: a FIFO, a device or a terminal named as the log
    // is refused at once (O_NONBLOCK keeps a FIFO from holding us up).
    int handle = ::open(path.c_str(),
                        O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
    struct stat info {};
    // The open descriptor is examined, not the path, so the file checked is the one written to.
    bool regular = handle >= 0 && ::fstat(handle, &info) == 0 && S_ISREG(info.st_mode);
    std::FILE* file = nullptr;
    if (regular) {
        ::fcntl(handle, F_SETFL, O_APPEND);
        // On success the stream owns the descriptor and fclose() closes it; on failure it is still
        // ours and is closed below.
        file = ::fdopen(handle, "a");
    }
    if (!file) {
        if (handle >= 0)
            ::close(handle);
        consoleLine("Cannot open log file:");
        consoleLine(path);
        if (handle >= 0 && !regular)
            consoleLine("Warning: the log is not a regular file; the session goes on without it");
        beep();
        return false;
    }
    m_logFile = file;
    std::string header = "\n" + sessionHeader() + "\n";
    std::fwrite(header.data(), 1, header.size(), m_logFile);
    std::fflush(m_logFile);
    return true;
}

void RunLog::close() {
    if (m_logFile) {
        std::fclose(m_logFile);
        // Makes a second call harmless, as when the destructor runs after fatal().
        m_logFile = nullptr;
    }
}
