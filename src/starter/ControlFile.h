#pragma once

#include "StarterSettings.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>

// One line of Ringbridge.ctl split into words. Tab, ";" and "=" separate words (a run counts as
// one, leading ones are skipped); blanks belong to the words.
struct ControlLine {
    std::string key;        // the first word, upper-cased
    std::string value;      // the second word; empty when there is none
    std::string restOfLine; // everything after the separators that follow the key
};

// Nothing for a comment (";" first) or a line without words.
std::optional<ControlLine> splitControlLine(std::string_view line);

enum class ControlLineResult {
    Applied,
    Ignored, // unknown key, or LOGFILE while the log is already open
    Invalid, // the value cannot be taken; the setting keeps its value
    LogFile, // LOGFILE set: the caller opens the run log now
};

struct ControlFileContext {
    bool fileIsUtf8 = true;      // else the file's text is CP866
    char decimalSeparator = '.'; // of the locale, for the two wait times
    bool logOpen = false;
};

ControlLineResult applyControlLine(StarterSettings& settings, const ControlLine& line,
                                   const ControlFileContext& context);

// Helpers shared by the control-file readers.
std::optional<int> parseDecimalInteger(std::string_view text);
std::optional<float> parseDecimalNumber(std::string_view text, char decimalSeparator);
std::string_view trimBlanks(std::string_view text);
std::string upperCaseAscii(std::string_view text);

// What reading a whole control file tells its reader, line by line.
struct ControlFileEvents {
    std::function<void(int lineNumber)> invalidLine; // the value of that line was not taken
    std::function<bool()> openLog;                   // a LOGFILE line: open it; true when open
    std::function<void()> lineApplied;               // after each line with a key
};

// Applies every line of the file's bytes, in order, to the settings. Lines are numbered from
// 1, comments included.
void applyControlText(StarterSettings& settings, std::string_view bytes, char decimalSeparator,
                      const ControlFileEvents& events);
