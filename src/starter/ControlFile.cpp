/*
 * Turns the bytes of a control file into settings. applyControlText decides the encoding once,
 * splits each line into an upper-cased key and its value with splitControlLine, and lets
 * applyControlLine choose the setting by that key. The result code then selects the callback: a
 * value that was not taken is reported by line number, and a LOGFILE line asks for the log to be
 * opened. Whether that succeeded is kept in the context and affects the LOGFILE lines that follow.
 */
#include "ControlFile.h"

#include "ControlText.h"

#include <charconv>
#include <cmath>

namespace {

bool isSeparator(char c) {
    return c == '\t' || c == ';' || c == '=';
}

// Returns line.size() when nothing but separators is left, which callers use as "no word here";
// substr accepts that position and gives an empty text.
std::size_t skipSeparators(std::string_view line, std::size_t position) {
    while (position < line.size() && isSeparator(line[position]))
        ++position;
    return position;
}

std::size_t wordEnd(std::string_view line, std::size_t position) {
    while (position < line.size() && !isSeparator(line[position]))
        ++position;
    return position;
}

std::string converted(std::string_view value, const ControlFileContext& context) {
    return decodeControlText(value, context.fileIsUtf8);
}

} // namespace

std::string_view trimBlanks(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

// Bytes outside a to z pass unchanged, so the result does not depend on the locale and the text
// need not be decoded first.
std::string upperCaseAscii(std::string_view text) {
    std::string upper(text);
    for (char& c : upper)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return upper;
}

std::optional<int> parseDecimalInteger(std::string_view text) {
    std::string_view number = trimBlanks(text);
    // std::from_chars accepts a minus sign but no plus sign, so "+5" is parsed as "5".
    if (!number.empty() && number.front() == '+')
        number.remove_prefix(1);
    int value = 0;
    auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
    // The end check refuses trailing characters: "12x" parses as 12 but stops before the x. A
    // value too large for an int comes back as an error.
    if (number.empty() || error != std::errc() || end != number.data() + number.size())
        return std::nullopt;
    return value;
}

std::optional<float> parseDecimalNumber(std::string_view text, char decimalSeparator) {
    std::string number(trimBlanks(text));
    if (number.empty())
        return std::nullopt;
    // The filter keeps out "inf" and "nan", which std::from_chars would accept. It also ties the
    // number to one separator: with a comma, "2,5" becomes "2.5" and is taken, while "2.5" is
    // refused.
    for (char& c : number) {
        bool allowed = (c >= '0' && c <= '9') || c == '-' || c == '+' || c == 'e' || c == 'E' ||
                       c == decimalSeparator;
        if (!allowed)
            return std::nullopt;
        if (c == decimalSeparator)
            c = '.';
    }
    std::string_view digits = number;
    if (digits.front() == '+')
        digits.remove_prefix(1);
    float value = 0;
    auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // A number beyond the range of float, such as "1e99", is refused here through the error code.
    if (digits.empty() || error != std::errc() || end != digits.data() + digits.size() ||
        !std::isfinite(value))
        return std::nullopt;
    return value;
}

std::optional<ControlLine> splitControlLine(std::string_view line) {
    // A semicolon makes a comment only as the very first character. Later in the line it separates
    // words, so "WAITTIME=5;note" has the value "5".
    if (!line.empty() && line.front() == ';')
        return std::nullopt;
    std::size_t keyStart = skipSeparators(line, 0);
    if (keyStart == line.size())
        return std::nullopt;
    std::size_t keyEnd = wordEnd(line, keyStart);
    std::size_t valueStart = skipSeparators(line, keyEnd);
    std::size_t valueEnd = wordEnd(line, valueStart);
    ControlLine split;
    split.key = upperCaseAscii(line.substr(keyStart, keyEnd - keyStart));
    split.value = std::string(line.substr(valueStart, valueEnd - valueStart));
    // For "DATAWRITESTRING=AT+X=1;Y" the value stops at "AT+X", while restOfLine keeps "AT+X=1;Y".
    split.restOfLine = std::string(line.substr(valueStart));
    return split;
}

ControlLineResult applyControlLine(StarterSettings& settings, const ControlLine& line,
                                   const ControlFileContext& context) {
    const std::string& key = line.key;
    const std::string& value = line.value;

    // The setting is written only after parsing has succeeded, so a refused value leaves the
    // earlier one in place.
    auto integer = [&](int& setting) {
        std::optional<int> parsed = parseDecimalInteger(value);
        if (!parsed)
            return ControlLineResult::Invalid;
        setting = *parsed;
        return ControlLineResult::Applied;
    };
    auto number = [&](float& setting) {
        std::optional<float> parsed = parseDecimalNumber(value, context.decimalSeparator);
        if (!parsed)
            return ControlLineResult::Invalid;
        setting = *parsed;
        return ControlLineResult::Applied;
    };
    // Text is never refused: a key without a value stores an empty string.
    auto strippedText = [&](std::string& setting) {
        setting = std::string(trimBlanks(converted(value, context)));
        return ControlLineResult::Applied;
    };
    // AT strings hold "=" and ";" of their own, so they take the whole rest of the line.
    auto modemString = [&](std::string& setting) {
        // Unlike the other texts, these are not decoded; the bytes are stored as they stand in the
        // file.
        setting = std::string(trimBlanks(line.restOfLine));
        return ControlLineResult::Applied;
    };

    if (key == "WAITTIME")
        return integer(settings.waitTime);
    if (key == "NUMBERLENGTH")
        return integer(settings.numberLength);
    if (key == "NUMBEROFFSET")
        return integer(settings.numberOffset);
    if (key == "ACTIVATESHELL")
        return integer(settings.activateShell);
    if (key == "CHECKNUMBERVALIDITY")
        return integer(settings.checkNumberValidity);
    if (key == "VOICEWAITTIME")
        return number(settings.voiceWaitTime);
    if (key == "DATAWAITTIME")
        return number(settings.dataWaitTime);
    if (key == "CIDSTRING")
        return strippedText(settings.cidString);
    if (key == "SHELLEXE")
        return strippedText(settings.shellExe);
    if (key == "LOGFILE") {
        // While the log is open, logFile goes on naming the file that was set before. If opening
        // failed, logOpen is still false and a later LOGFILE line gets another try.
        if (context.logOpen)
            return ControlLineResult::Ignored;
        // The Applied result of the helper is dropped, because the caller has to learn that the
        // log is to be opened now.
        strippedText(settings.logFile);
        return ControlLineResult::LogFile;
    }
    if (key == "ANSWERFLAG") {
        // Converted but not trimmed, so blanks around the value are kept, unlike in CIDSTRING or
        // SHELLEXE.
        settings.answerFlag = converted(value, context);
        return ControlLineResult::Applied;
    }
    if (key == "T-MAILCTL") {
        settings.tMailCtl = converted(value, context);
        return ControlLineResult::Applied;
    }
    if (key == "DATAWRITESTRING")
        return modemString(settings.dataWriteString);
    if (key == "VOICEWRITESTRING")
        return modemString(settings.voiceWriteString);
    if (key == "NOTDETERMCHAR") {
        if (value.empty())
            return ControlLineResult::Invalid;
        // Takes the first byte of the raw value, neither trimmed nor decoded, so a leading blank
        // becomes the character.
        settings.notDetermChar = value.front();
        return ControlLineResult::Applied;
    }
    if (key == "LOGLEVEL") {
        std::string level = upperCaseAscii(trimBlanks(value));
        if (level == "NORMAL")
            settings.logLevel = LogLevel::Normal;
        else if (level == "DEBUG")
            settings.logLevel = LogLevel::Debug;
        else
            return ControlLineResult::Invalid;
        return ControlLineResult::Applied;
    }
    return ControlLineResult::Ignored;
}

void applyControlText(StarterSettings& settings, std::string_view bytes, char decimalSeparator,
                      const ControlFileEvents& events) {
    ControlFileContext context;
    // Tested on the whole file, before any line is split, because every converted value depends on
    // it.
    context.fileIsUtf8 = isValidUtf8Text(bytes);
    context.decimalSeparator = decimalSeparator;
    int lineNumber = 0;
    for (std::string_view line : splitTextLines(bytes)) {
        // Counted before comments and empty lines are skipped, so the number matches the line in
        // the file.
        ++lineNumber;
        std::optional<ControlLine> split = splitControlLine(line);
        if (!split)
            continue;
        switch (applyControlLine(settings, *split, context)) {
        case ControlLineResult::Invalid:
            if (events.invalidLine)
                events.invalidLine(lineNumber);
            break;
        case ControlLineResult::LogFile:
            // Called before the next line is applied, so the settings hold only what came up to
            // this line. Without a callback logOpen stays false, and each further LOGFILE line
            // replaces the name.
            if (events.openLog)
                context.logOpen = events.openLog();
            break;
        case ControlLineResult::Applied:
        case ControlLineResult::Ignored:
            break;
        }
        // Reached for ignored and invalid lines as well, since they too have a key.
        if (events.lineApplied)
            events.lineApplied();
    }
}
