#include "MailerControl.h"

#include "ControlFile.h"
#include "ControlText.h"

namespace {

std::string_view SecondWord(const std::vector<std::string_view>& words) {
    return words.size() > 1 ? words[1] : std::string_view();
}

} // namespace

std::string MailerPortName(std::string_view portValue) {
    if (portValue.find('/') != std::string_view::npos)
        return std::string(portValue);
    return "COM" + std::string(portValue);
}

MailerControlValues ReadMailerControl(std::string_view text) {
    MailerControlValues values;
    bool portFound = false;
    bool answerFound = false;
    for (std::string_view line : SplitTextLines(text)) {
        // Only the recognition is case-blind: a device path keeps its case.
        std::string upper = UpperCaseAscii(line);
        std::vector<std::string_view> words = SplitWords(line, " \t");
        if (upper.compare(0, 4, "PORT") == 0) {
            values.port = MailerPortName(SecondWord(words));
            portFound = true;
            if (answerFound)
                break;
        } else if (!words.empty() && UpperCaseAscii(words[0]) == "ANSWER") {
            values.answerList = UpperCaseAscii(SecondWord(words));
            answerFound = true;
            if (portFound)
                break;
        }
    }
    return values;
}
