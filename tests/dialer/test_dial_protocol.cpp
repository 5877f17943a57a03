// What may be dialled, the request line, and the answer lines that the shell reads.
#include "DialAnswer.h"
#include "DialString.h"

#include <gtest/gtest.h>

namespace {

// Calls DialString and DialAnswer directly, with no socket, modem or dialer process. The table of
// numbers goes through DialString::check, which hands back either the digits to dial or a refusal
// text; the other tests split the number off a request line and turn answers into lines and back.
// The tests share no state, so their order does not matter.
struct NumberCase {
    std::string name;
    std::string number;
    std::string digits; // empty: refused
    // A part of the refusal text, not the whole. A refused row must fill it in, since a search for
    // an empty string succeeds in whatever text it gets.
    std::string reasonHolds;
};

class DialNumberTest : public testing::TestWithParam<NumberCase> {};

TEST_P(DialNumberTest, OnlyPhoneNumbersPass) {
    const NumberCase& c = GetParam();
    DialString::Checked checked = DialString::check(c.number);
    EXPECT_EQ(checked.digits, c.digits);
    if (c.digits.empty()) {
        EXPECT_NE(checked.refusal.find(c.reasonHolds), std::string::npos) << checked.refusal;
    } else {
        EXPECT_EQ(checked.refusal, "");
    }
}

// One bad character refuses the whole number: 555;ATH1 yields no digits at all, while blanks are
// just removed. The full-width digits are named by their first UTF-8 byte, 0xEF. The last two rows
// hold the length limit from both sides.
INSTANTIATE_TEST_SUITE_P(
    Numbers, DialNumberTest,
    testing::Values(NumberCase{"SevenDigits", "5551234", "5551234", ""},
                    NumberCase{"BlanksLeftOut", " 555 12 34 ", "5551234", ""},
                    NumberCase{"DialCharacters", "+7 812,,555*12#", "+7812,,555*12#", ""},
                    NumberCase{"CommandSubstitution", "$(touch /tmp/x)", "", "'$'"},
                    NumberCase{"Backticks", "555`id`", "", "'`'"},
                    NumberCase{"Semicolon", "555;ATH1", "", "';'"},
                    NumberCase{"SingleQuote", "555'1234", "", "'''"},
                    NumberCase{"DoubleQuote", "\"5551234\"", "", "'\"'"},
                    NumberCase{"LeadingDash", "-5551234", "", "'-'"},
                    NumberCase{"Letters", "555ATZ", "", "'A'"},
                    NumberCase{"LineBreak", "555\r\nATH1", "", "byte 0x0D"},
                    NumberCase{"Tab", "555\t1234", "", "byte 0x09"},
                    NumberCase{"NonAsciiDigits", "５５５", "", "byte 0xEF"},
                    NumberCase{"Empty", "", "", "no digits"},
                    NumberCase{"BlanksOnly", "   ", "", "no digits"},
                    NumberCase{"NoDigit", "+*#,", "", "no digits"},
                    NumberCase{"LongestTaken", std::string(32, '5'), std::string(32, '5'), ""},
                    NumberCase{"OneTooLong", std::string(33, '5'), "", "longer than 32"}),
    [](const testing::TestParamInfo<NumberCase>& info) { return info.param.name; });

// One blank belongs to the prefix, so a second one stays in the number; a trailing carriage return
// is cut. An empty string is a dial request without a number, nullopt is no dial request.
TEST(DialRequest, OnlyTheDialLineNamesANumber) {
    EXPECT_EQ(DialString::requestedNumber("/Dial 5551234"), "5551234");
    EXPECT_EQ(DialString::requestedNumber("/Dial  23 45 6\r"), " 23 45 6");
    EXPECT_EQ(DialString::requestedNumber("/Dial "), "");
    EXPECT_EQ(DialString::requestedNumber("/Dial"), std::nullopt);
    EXPECT_EQ(DialString::requestedNumber("/dial 5551234"), std::nullopt);
    EXPECT_EQ(DialString::requestedNumber("HANDOFF 5551234"), std::nullopt);
    EXPECT_EQ(DialString::requestedNumber(""), std::nullopt);
}

TEST(DialAnswerLine, EachKindReadsBackAsWritten) {
    using DialAnswer::Kind;
    struct Case {
        Kind kind;
        std::string detail;
        std::string line;
    };
    for (const Case& c :
         {Case{Kind::Dialled, "", "OK\n"}, Case{Kind::Busy, "", "BUSY\n"},
          Case{Kind::Refused, "not a phone number: '$'", "REFUSED not a phone number: '$'\n"},
          Case{Kind::Modem, "NO DIALTONE", "MODEM NO DIALTONE\n"},
          Case{Kind::Port, "/dev/ttyS0: No such file or directory",
               "PORT /dev/ttyS0: No such file or directory\n"},
          Case{Kind::Command, "softphone ended with exit status 3",
               "COMMAND softphone ended with exit status 3\n"},
          Case{Kind::Error, "unknown request", "ERROR unknown request\n"}}) {
        EXPECT_EQ(DialAnswer::line(c.kind, c.detail), c.line);
        // parse expects the line without its newline, so the last character is cut off first.
        DialAnswer::Answer parsed = DialAnswer::parse(c.line.substr(0, c.line.size() - 1));
        EXPECT_EQ(parsed.kind, c.kind) << c.line;
        EXPECT_EQ(parsed.detail, c.detail) << c.line;
    }
}

TEST(DialAnswerLine, StaysOneLineOfTheShellsLength) {
    // A newline kept inside the detail would make the reader see OK as a second answer.
    EXPECT_EQ(DialAnswer::line(DialAnswer::Kind::Port, "tty\nOK"), "PORT tty OK\n");
    // COMMAND with its blank (8), the detail (400) and the newline make 409 characters; the detail
    // is cut to 247 so that the newline still fits in 256.
    std::string longLine = DialAnswer::line(DialAnswer::Kind::Command, std::string(400, 'x'));
    EXPECT_EQ(longLine.size(), 256u);
    EXPECT_EQ(longLine.back(), '\n');
}

TEST(DialAnswerLine, OtherDialersLinesAreTakenAsAnswered) {
    // A trailing carriage return is accepted, but the word must match whole and in upper case.
    EXPECT_EQ(DialAnswer::parse("OK\r").kind, DialAnswer::Kind::Dialled);
    EXPECT_EQ(DialAnswer::parse("dialling 2345678").kind, DialAnswer::Kind::Other);
    EXPECT_EQ(DialAnswer::parse("").kind, DialAnswer::Kind::Other);
    EXPECT_EQ(DialAnswer::parse("OKAY").kind, DialAnswer::Kind::Other);
    EXPECT_EQ(DialAnswer::parse("ok").kind, DialAnswer::Kind::Other);
}

} // namespace
