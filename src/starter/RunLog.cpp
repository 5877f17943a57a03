#include "RunLog.h"

#include <ctime>

namespace {

// A message line is cut to this many characters, as the console buffer of the starter allows.
constexpr std::size_t MaxMessageCharacters = 999;

bool IsContinuationByte(unsigned char byte) {
    return (byte & 0xC0) == 0x80;
}

} // namespace

TStarterExit::TStarterExit(int exitCode)
    : std::runtime_error("ringbridge exit " + std::to_string(exitCode))
    , m_exitCode(exitCode) {}

std::string_view CutToCharacters(std::string_view text, std::size_t maxCharacters) {
    std::size_t characters = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (IsContinuationByte(static_cast<unsigned char>(text[i])))
            continue;
        if (characters == maxCharacters)
            return text.substr(0, i);
        ++characters;
    }
    return text;
}

std::string SessionHeader() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char timeText[64] = {};
    char dateText[64] = {};
    std::strftime(timeText, sizeof timeText, "%X", &local);
    std::strftime(dateText, sizeof dateText, "%x", &local);
    return std::string(" *** Ringbridge session begins at ") + timeText + ", " + dateText + " ***";
}

TRunLog::TRunLog(std::FILE* console)
    : m_console(console) {}

TRunLog::~TRunLog() {
    Close();
}

bool TRunLog::Logged(LogLevel level) const {
    return m_logFile && static_cast<int>(level) <= static_cast<int>(m_logLevel);
}

void TRunLog::BeepOnWarning(std::string_view text) {
    if (text.find("Warning") != std::string_view::npos)
        Beep();
}

void TRunLog::LogLine(std::string_view text, LogLevel level) {
    std::string_view cut = CutToCharacters(text, MaxMessageCharacters);
    ConsoleLine(cut);
    if (Logged(level)) {
        std::fwrite(cut.data(), 1, cut.size(), m_logFile);
        std::fputc('\n', m_logFile);
        std::fflush(m_logFile);
    }
    BeepOnWarning(text);
}

void TRunLog::LogRaw(std::string_view text, LogLevel level) {
    ConsoleText(text);
    if (Logged(level)) {
        std::fwrite(text.data(), 1, text.size(), m_logFile);
        std::fflush(m_logFile);
    }
    BeepOnWarning(text);
}

void TRunLog::Fatal(std::string_view text, int exitCode) {
    LogLine(text, LogLevel::Normal);
    Beep();
    Close();
    throw TStarterExit(exitCode);
}

void TRunLog::ConsoleText(std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), m_console);
    std::fflush(m_console);
}

void TRunLog::ConsoleLine(std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), m_console);
    std::fputc('\n', m_console);
    std::fflush(m_console);
}

// The console's bell stands in for the PC speaker.
void TRunLog::Beep() {
    ConsoleText("\a");
}

bool TRunLog::Open(const std::string& path) {
    std::FILE* file = std::fopen(path.c_str(), "ae");
    if (!file) {
        ConsoleLine("Cannot open log file:");
        ConsoleLine(path);
        Beep();
        return false;
    }
    m_logFile = file;
    std::string header = "\n" + SessionHeader() + "\n";
    std::fwrite(header.data(), 1, header.size(), m_logFile);
    std::fflush(m_logFile);
    return true;
}

void TRunLog::Close() {
    if (m_logFile) {
        std::fclose(m_logFile);
        m_logFile = nullptr;
    }
}
