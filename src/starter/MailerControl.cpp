/*
 * Picks the port and the answer list out of the mailer's control text in one pass over its lines.
 * Two flags record that a line of each kind was seen, even one without a value, and the pass ends
 * when both are set.
 */
#include "MailerControl.h"

#include "ControlFile.h"
#include "ControlText.h"

namespace {

std::string_view secondWord(const std::vector<std::string_view>& words) {
    return words.size() > 1 ? words[1] : std::string_view();
}

} // namespace

std::string mailerPortName(std::string_view portValue) {
    if (portValue.find('/') != std::string_view::npos)
        return std::string(portValue);
    return "COM" + std::string(portValue);
}

MailerControlValues readMailerControl(std::string_view text) {
    MailerControlValues values;
    bool portFound = false;
    bool answerFound = false;
    for (std::string_view line : splitTextLines(text)) {
        // Only the recognition is case-blind: a device path keeps its case.
        std::string upper = upperCaseAscii(line);
        std::vector<std::string_view> words = splitWords(line, " \t");
        // PORT is matched by the line's first four characters, so no blank may precede it. ANSWER
        // must be the whole first word but may be indented.
        if (upper.compare(0, 4, "PORT") == 0) {
            values.port = mailerPortName(secondWord(words));
            portFound = true;
            if (answerFound)
                break;
        } else if (!words.empty() && upperCaseAscii(words[0]) == "ANSWER") {
            values.answerList = upperCaseAscii(secondWord(words));
            answerFound = true;
            if (portFound)
                break;
        }
    }
    return values;
}
