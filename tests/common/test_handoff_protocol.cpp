#include "HandoffProtocol.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using namespace HandoffProtocol;

// The line as the receiver reads it: without its '\n'.
std::string withoutNewline(std::string line) {
    EXPECT_FALSE(line.empty());
    EXPECT_EQ(line.back(), '\n');
    line.pop_back();
    return line;
}

TEST(HandoffProtocol, NumbersTravelVerbatim) {
    const std::string numbers[] = {
        "1234567",
        "12?45?",
        "",
        "+7 (495) 123-45-67",
        "\"12\"",
        "'; rm -rf / #",
        "$(reboot)",
        "`id`",
        "a|b&c>d",
        "%s%n",
        "Номер 12",
        "  padded  ",
        std::string(MaxLineLength - 9, '9'), // the longest that fits: "HANDOFF " + number + '\n'
    };
    for (const std::string& number : numbers) {
        const std::string line = handoffLine(number);
        EXPECT_EQ(std::count(line.begin(), line.end(), '\n'), 1) << number;
        std::optional<ShellRequest> request = parseShellRequest(withoutNewline(line));
        ASSERT_TRUE(request.has_value()) << number;
        EXPECT_EQ(request->kind, ShellRequest::Kind::Handoff);
        EXPECT_EQ(request->number, number);
    }
}

TEST(HandoffProtocol, ActivateRoundTrip) {
    std::optional<ShellRequest> request = parseShellRequest(withoutNewline(activateLine()));
    ASSERT_TRUE(request.has_value());
    EXPECT_EQ(request->kind, ShellRequest::Kind::Activate);
    EXPECT_EQ(activateLine(), "ACTIVATE\n");
}

TEST(HandoffProtocol, AcceptsALineEndedByCarriageReturn) {
    std::optional<ShellRequest> request = parseShellRequest("HANDOFF 123\r");
    ASSERT_TRUE(request.has_value());
    EXPECT_EQ(request->number, "123");
    EXPECT_TRUE(parseShellRequest("ACTIVATE\r").has_value());
    std::optional<ShellRequest> bare = parseShellRequest("HANDOFF");
    ASSERT_TRUE(bare.has_value());
    EXPECT_EQ(bare->number, "");
}

TEST(HandoffProtocol, RefusesWhatIsNotARequest) {
    const std::string refused[] = {
        "",
        "HELLO 123",
        "handoff 123",
        "HANDOFF123",
        "HANDOFFS 123",
        " HANDOFF 123",
        "ACTIVATE now",
        "ACTIVATEX",
        "/Dial 123",
        "HANDOFF " + std::string(MaxLineLength - 8, '9'), // one character too long
        std::string(10000, 'A'),
        "HANDOFF 12\t3",
        "HANDOFF 12\r3",
        "HANDOFF 12\x7f",
        "HANDOFF 12\x1b[2J",
        std::string("HANDOFF 12\0"
                    "3",
                    12),
        "HANDOFF 12\nACTIVATE",
    };
    for (const std::string& line : refused)
        EXPECT_FALSE(parseShellRequest(line).has_value()) << line;
}

TEST(HandoffProtocol, ControlCharactersCannotSplitARequest) {
    // A number that still holds the modem's line end, or worse, stays one request.
    const std::string line = handoffLine("12\r\nACTIVATE\x1b");
    EXPECT_EQ(line, "HANDOFF 12ACTIVATE\n");
    std::optional<ShellRequest> request = parseShellRequest(withoutNewline(line));
    ASSERT_TRUE(request.has_value());
    EXPECT_EQ(request->kind, ShellRequest::Kind::Handoff);
    EXPECT_EQ(request->number, "12ACTIVATE");
    EXPECT_EQ(dialLine("123\n/Dial 666"), "/Dial 123 /Dial 666\n");
}

TEST(HandoffProtocol, TheSocketCarriesTheNumberAsPrepared) {
    // The started shell gets the prepared number on its command line; the running shell
    // must read the same text from the socket, whatever the number held.
    const std::string numbers[] = {
        "5551234\r\n",
        std::string("555\0"
                    "1234",
                    8),
        "\x1b[2J12\x7f",
        "\r\n",
        "Номер\t12",
    };
    for (const std::string& number : numbers) {
        std::optional<std::string> prepared = prepareNumber(number);
        ASSERT_TRUE(prepared.has_value()) << number;
        std::optional<ShellRequest> request =
            parseShellRequest(withoutNewline(handoffLine(number)));
        ASSERT_TRUE(request.has_value()) << number;
        EXPECT_EQ(request->number, *prepared) << number;
    }
}

TEST(HandoffProtocol, ControlCharactersAreTheBytesBelowABlankAndDelete) {
    // The bytes of a UTF-8 letter (0x80 and up) are text, never control characters.
    const struct {
        unsigned char byte;
        bool control;
    } cases[] = {{0x00, true},  {'\t', true},  {'\n', true}, {'\r', true}, {0x1b, true},
                 {0x1f, true},  {' ', false},  {'0', false}, {'~', false}, {0x7f, true},
                 {0x80, false}, {0xd0, false}, {0xff, false}};
    for (const auto& c : cases)
        EXPECT_EQ(isControlCharacter(c.byte), c.control) << int(c.byte);
    EXPECT_FALSE(hasControlCharacter("Номер 12"));
    EXPECT_FALSE(hasControlCharacter(""));
    EXPECT_TRUE(hasControlCharacter("12\x7f"));
}

TEST(HandoffProtocol, DialLine) {
    EXPECT_EQ(dialLine("2345678"), "/Dial 2345678\n");
    EXPECT_EQ(dialLine("\"12\" & 3"), "/Dial \"12\" & 3\n");
}

TEST(HandoffProtocol, ASourceLineFollowsAHandoff) {
    EXPECT_EQ(sourceLine("pts/3"), "SOURCE pts/3\n");
    EXPECT_EQ(parseSourceLine(withoutNewline(sourceLine("pts/3"))), "pts/3");
    EXPECT_EQ(parseSourceLine("SOURCE sip trunk 1\r"), "sip trunk 1");
    // A control character cannot split it; an over-long source is cut to fit the line.
    EXPECT_EQ(sourceLine("a\nHANDOFF 1"), "SOURCE a HANDOFF 1\n");
    const std::string longest = sourceLine(std::string(1000, 's'));
    EXPECT_EQ(longest.size(), MaxLineLength);
    EXPECT_TRUE(parseSourceLine(withoutNewline(longest)).has_value());
    for (const std::string& line :
         {std::string("SOURCE"), std::string("SOURCE "), std::string("SOURCEX y"),
          std::string("source y"), std::string("SOURCE a\tb"), std::string("HANDOFF 1")})
        EXPECT_FALSE(parseSourceLine(line).has_value()) << line;
    // A shell that knows only HANDOFF and ACTIVATE refuses it, after it took the number.
    EXPECT_FALSE(parseShellRequest(withoutNewline(sourceLine("pts/3"))).has_value());
}

TEST(HandoffProtocol, ACallLineGivesTheHandoffItsIdentity) {
    EXPECT_EQ(callLine("3f2a-11"), "CALL 3f2a-11\n");
    EXPECT_EQ(parseCallLine(withoutNewline(callLine("3f2a-11"))), "3f2a-11");
    for (const std::string& line : {std::string("CALL"), std::string("CALL "),
                                    std::string("SOURCE x"), std::string("CALL a\x1b")})
        EXPECT_FALSE(parseCallLine(line).has_value()) << line;
    EXPECT_FALSE(parseShellRequest(withoutNewline(callLine("x"))).has_value());
}

TEST(HandoffProtocol, TheAnswerSaysWhetherTheNumberIsSearched) {
    EXPECT_EQ(answerLine(), "OK\n");
    EXPECT_EQ(answerLine(false), "OK NOSEARCH\n");
    EXPECT_TRUE(parseAnswer("OK")->searchesNumber);
    EXPECT_TRUE(parseAnswer("OK\r")->searchesNumber); // an older shell's answer
    EXPECT_FALSE(parseAnswer(withoutNewline(answerLine(false)))->searchesNumber);
    for (const char* line : {"", "NO", "OKAY", "OK NOSEARCHES", "OK  NOSEARCH", "ok"})
        EXPECT_FALSE(parseAnswer(line).has_value()) << line;
}

TEST(HandoffProtocol, PrintableTextShowsControlCharactersEscaped) {
    const struct {
        std::string text;
        std::string shown;
    } cases[] = {
        {"IVANOV I", "IVANOV I"},
        {"ИВАНОВ И.", "ИВАНОВ И."},
        // A forged line of the run log, a terminal's title and screen, a bell.
        {"X\nWarning: forged", "X\\nWarning: forged"},
        {"\r\t", "\\r\\t"},
        {"\x1b]0;owned\x07\x1b[2J", "\\e]0;owned\\x07\\e[2J"},
        {std::string("a\0b", 3), "a\\x00b"},
        {"\x7f", "\\x7f"},
        // U+009B, the one-byte CSI of a terminal, written in UTF-8.
        {"\xc2\x9b"
         "2J",
         "\\x9b2J"},
        {"\xc2\xa0", "\xc2\xa0"}, // a no-break space is text
    };
    for (const auto& c : cases)
        EXPECT_EQ(printable(c.text), c.shown) << c.text;
}

} // namespace
