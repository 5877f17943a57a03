// Ringbridge.ctl as the starter reads it: a whole file of any bytes. Line by line, every line
// is split into a key and a value by the file's rules, a value that cannot be taken leaves the
// settings as they were, and every text setting that reaches the console and the log is
// UTF-8; and the file reader that the starter runs comes to the same settings, reporting bad
// lines by their numbers in order.
#include "CodePage.h"
#include "ControlFile.h"
#include "ControlText.h"
#include "FuzzCheck.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <tuple>

namespace {

auto comparable(const StarterSettings& s) {
    return std::tie(s.waitTime, s.numberLength, s.numberOffset, s.cidString, s.dataWriteString,
                    s.voiceWriteString, s.notDetermChar, s.shellExe, s.logFile, s.activateShell,
                    s.answerFlag, s.logLevel, s.checkNumberValidity, s.tMailCtl, s.voiceWaitTime,
                    s.dataWaitTime);
}

bool isSeparator(char c) {
    return c == '\t' || c == ';' || c == '=';
}

bool hasSeparator(std::string_view text) {
    for (char c : text)
        if (isSeparator(c))
            return true;
    return false;
}

bool hasEdgeBlank(std::string_view text) {
    return !text.empty() && (text.front() == ' ' || text.front() == '\t' || text.back() == ' ' ||
                             text.back() == '\t');
}

void checkSplit(std::string_view line, const ControlLine& split) {
    FUZZ_CHECK(line.empty() || line.front() != ';');
    FUZZ_CHECK(!split.key.empty());
    FUZZ_CHECK(!hasSeparator(split.key) && !hasSeparator(split.value));
    for (char c : split.key)
        FUZZ_CHECK(c < 'a' || c > 'z');
    // The value is the first word of the rest, and the rest is the end of the line.
    FUZZ_CHECK(std::string_view(split.restOfLine).substr(0, split.value.size()) == split.value);
    FUZZ_CHECK(line.size() >= split.restOfLine.size() &&
               line.substr(line.size() - split.restOfLine.size()) == split.restOfLine);
    FUZZ_CHECK(split.restOfLine.empty() || !isSeparator(split.restOfLine.front()));
}

void checkSettings(const StarterSettings& settings) {
    for (const std::string* text : {&settings.cidString, &settings.shellExe, &settings.logFile,
                                    &settings.answerFlag, &settings.tMailCtl})
        FUZZ_CHECK(CodePage::isValidUtf8(*text));
    FUZZ_CHECK(!hasEdgeBlank(settings.cidString) && !hasEdgeBlank(settings.shellExe));
    FUZZ_CHECK(!hasEdgeBlank(settings.dataWriteString) && !hasEdgeBlank(settings.voiceWriteString));
    FUZZ_CHECK(std::isfinite(settings.voiceWaitTime) && std::isfinite(settings.dataWaitTime));
    FUZZ_CHECK(settings.logLevel == LogLevel::Normal || settings.logLevel == LogLevel::Debug);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    // The first byte picks the locale's decimal separator; the rest is the file.
    const char separators[] = {'.', ',', ' ', '\t'};
    ControlFileContext context;
    context.decimalSeparator = separators[data[0] % 4];
    const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
    context.fileIsUtf8 = isValidUtf8Text(bytes);

    StarterSettings settings;
    int lines = 0;
    for (std::string_view line : splitTextLines(bytes)) {
        ++lines;
        FUZZ_CHECK(line.find('\n') == std::string_view::npos);
        const std::optional<ControlLine> split = splitControlLine(line);
        if (!split)
            continue;
        checkSplit(line, *split);
        const StarterSettings before = settings;
        const ControlLineResult result = applyControlLine(settings, *split, context);
        if (result == ControlLineResult::Invalid || result == ControlLineResult::Ignored)
            FUZZ_CHECK(comparable(before) == comparable(settings));
        if (result == ControlLineResult::LogFile)
            context.logOpen = true;
        checkSettings(settings);
    }

    StarterSettings read;
    int lastBadLine = 0;
    bool logOpen = false;
    ControlFileEvents events;
    events.invalidLine = [&](int lineNumber) {
        FUZZ_CHECK(lineNumber > lastBadLine && lineNumber <= lines);
        lastBadLine = lineNumber;
    };
    events.openLog = [&] {
        FUZZ_CHECK(!logOpen); // a later LOGFILE line is skipped once the log is open
        logOpen = true;
        return true;
    };
    events.lineApplied = [&] { checkSettings(read); };
    applyControlText(read, bytes, context.decimalSeparator, events);
    FUZZ_CHECK(comparable(read) == comparable(settings));
    return 0;
}
