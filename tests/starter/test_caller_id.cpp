#include "CallerId.h"
#include "MailerControl.h"
#include "PortArgument.h"

#include <gtest/gtest.h>

namespace {

struct CutCase {
    std::string received;
    CallerIdFormat format;
    std::string number; // what is cut; "(none)" when the prefix is not found
    bool complete;
};

class CallerIdCutTest : public testing::TestWithParam<CutCase> {};

TEST_P(CallerIdCutTest, CutsTheNumberAfterThePrefix) {
    const CutCase& c = GetParam();
    std::size_t position = findCallerIdPrefix(c.received, c.format.prefix);
    // Position 0 means not found. A prefix at the very start of the text must therefore give a
    // position above 0, so the value is not a plain zero-based index.
    if (c.number == "(none)") {
        EXPECT_EQ(position, 0u);
        EXPECT_FALSE(isCallerIdComplete(c.received, position, c.format));
        return;
    }
    ASSERT_GT(position, 0u);
    EXPECT_EQ(cutCallerNumber(c.received, position, c.format), c.number);
    EXPECT_EQ(isCallerIdComplete(c.received, position, c.format), c.complete);
}

// The offset counts from the first character of the prefix. In "NMBR = 5551234" the first digit
// has index 7, in "NMBR=5551234" index 5; the last value is the length of the number.
const CallerIdFormat Blanks{"NMBR", 7, 7}; // "NMBR = 5551234"
const CallerIdFormat Tight{"NMBR", 5, 7};  // "NMBR=5551234"

// The cut is a window clipped to the text. Offset -3 with length 4 covers indexes -3 to 0, where
// just the "N" exists. "NMBR = P" and its line end give three characters instead of seven, and the
// line end makes the result complete all the same. Length 0 is complete at once, and an empty
// prefix is never found.
INSTANTIATE_TEST_SUITE_P(
    Texts, CallerIdCutTest,
    testing::Values(CutCase{"\r\nRING\r\n\r\nNMBR = 5551234\r\n", Blanks, "5551234", true},
                    CutCase{"NMBR=5551234\r\n", Tight, "5551234", true},
                    CutCase{"ATZ\r\r\nOK\r\n\r\nDATE=0101\r\nNMBR=5551234\r\nNAME=X\r\n", Tight,
                            "5551234", true},
                    // The number is not all there yet, and the line has not ended: wait for more.
                    CutCase{"NMBR = 555", Blanks, "555", false},
                    CutCase{"NMBR = ", Blanks, "", false}, CutCase{"NMBR", Blanks, "", false},
                    // A line end after the prefix says nothing more of it will come.
                    CutCase{"NMBR = P\r\n", Blanks, "P\r\n", true},
                    CutCase{"NMBR\r\n", Blanks, "", true},
                    // The first prefix counts.
                    CutCase{"NMBR = 1111111 NMBR = 2222222", Blanks, "1111111", true},
                    CutCase{"NMBR = 5551234", CallerIdFormat{"NMBR", 7, 0}, "", true},
                    CutCase{"NMBR = 5551234", CallerIdFormat{"NMBR", -3, 4}, "N", true},
                    CutCase{"RING\r\n", Blanks, "(none)", false},
                    CutCase{"NMBR = 5551234", CallerIdFormat{"", 7, 7}, "(none)", false}));

// The scanner fed in chunks finds what the whole text gives, wherever the chunks split it.
TEST_P(CallerIdCutTest, TheScannerAgreesWhateverTheChunks) {
    const CutCase& c = GetParam();
    for (std::size_t chunkSize :
         {std::size_t(1), std::size_t(2), std::size_t(3), c.received.size()}) {
        CallerIdScanner scanner(c.format);
        for (std::size_t i = 0; i < c.received.size(); i += chunkSize)
            scanner.append(std::string_view(c.received).substr(i, chunkSize));
        if (c.number == "(none)") {
            EXPECT_FALSE(scanner.prefixFound()) << chunkSize;
            EXPECT_FALSE(scanner.isComplete()) << chunkSize;
            continue;
        }
        ASSERT_TRUE(scanner.prefixFound()) << chunkSize;
        EXPECT_EQ(scanner.number(), c.number) << chunkSize;
        EXPECT_EQ(scanner.isComplete(), c.complete) << chunkSize;
    }
}

TEST(CallerIdScanner, ANumberBeforeThePrefixSurvivesNoiseBeforeIt) {
    // NUMBEROFFSET below zero puts the number before the prefix: what precedes the prefix by
    // that much is kept, however much noise came before.
    CallerIdScanner scanner(CallerIdFormat{"#NMBR", -7, 7});
    scanner.append(std::string(100000, 'x'));
    scanner.append("55512");
    scanner.append("34#NM");
    EXPECT_FALSE(scanner.prefixFound());
    scanner.append("BR\r\n");
    ASSERT_TRUE(scanner.isComplete());
    EXPECT_EQ(scanner.number(), "5551234");
    EXPECT_EQ(scanner.receivedBytes(), 100000u + 14u);
}

TEST(CallerIdScanner, EndlessNoiseIsLookedAtOnce) {
    // 64 MB in the reads of a serial port: each byte is looked at once and nothing of it is
    // kept, so this ends at once (a search over all that was received would not).
    CallerIdScanner scanner(CallerIdFormat{"NMBR", 7, 7});
    const std::string chunk(4095, 'N');
    for (int i = 0; i < 16 * 1024; ++i)
        scanner.append(chunk);
    EXPECT_FALSE(scanner.prefixFound());
    scanner.append("MBR = 5551234\r\n");
    ASSERT_TRUE(scanner.isComplete());
    EXPECT_EQ(scanner.number(), "5551234");
}

struct ValidityCase {
    std::string number;
    char notDetermChar;
    bool valid;
};

class CallerNumberValidityTest : public testing::TestWithParam<ValidityCase> {};

TEST_P(CallerNumberValidityTest, DigitsAndUndeterminedOnes) {
    EXPECT_EQ(isValidCallerNumber(GetParam().number, GetParam().notDetermChar), GetParam().valid)
        << GetParam().number;
}

INSTANTIATE_TEST_SUITE_P(
    Numbers, CallerNumberValidityTest,
    testing::Values(ValidityCase{"5551234", '?', true}, ValidityCase{"12?45?", '?', true},
                    ValidityCase{"??????", '?', false}, ValidityCase{"", '?', false},
                    ValidityCase{"12-345", '?', false}, ValidityCase{"123456\r", '?', false},
                    ValidityCase{"P", '?', false}, ValidityCase{"555 12", '?', false},
                    ValidityCase{"12*4", '*', true}, ValidityCase{"12?4", '*', false}));

TEST(MailerControlTest, PortAndAnswerLines) {
    MailerControlValues values = readMailerControl("; T-Mail\r\nPort 2\r\nAnswer 0:00-23:59\r\n");
    EXPECT_EQ(values.port, "COM2");
    EXPECT_EQ(values.answerList, "0:00-23:59");

    // ANSWER before PORT still yields both; reading stops at the line that completes them.
    values = readMailerControl("answer 1.09:00-5.18:00 extra\nportable 3\nPORT 4\nANSWER x\n");
    // COM3 comes from "portable 3": a line that merely begins with PORT counts. With the answer
    // list already found, this completes the pair, and "PORT 4" is not reached. The word "extra"
    // is not part of the list.
    EXPECT_EQ(values.port, "COM3");
    EXPECT_EQ(values.answerList, "1.09:00-5.18:00");

    // Before both are found, a later line of a kind replaces the earlier one.
    // PORT must open the line; ANSWER must be the first word, blanks before it allowed.
    values = readMailerControl("PORT 1\n\tPORT 9\nPORT 2\nANSWERS 3:00-4:00\n ANSWER 1:00-2:00\n");
    // The tab before "PORT 9" rules that line out, so port 2 replaces port 1. "ANSWERS" is a
    // different word and supplies nothing.
    EXPECT_EQ(values.port, "COM2");
    EXPECT_EQ(values.answerList, "1:00-2:00");

    // Without a PORT line the pair is never complete, so reading goes on to the end and the second
    // list wins.
    values = readMailerControl("ANSWER\t0:00-1:00\nanswer 2:00-3:00\n");
    EXPECT_EQ(values.port, "");
    EXPECT_EQ(values.answerList, "2:00-3:00");

    // A device path keeps its case.
    EXPECT_EQ(readMailerControl("PORT /dev/ttyUSB0\n").port, "/dev/ttyUSB0");
    EXPECT_EQ(readMailerControl("").port, "");
}

struct PortCase {
    std::optional<std::string> argument;
    int handle;
    std::string portName;
    bool invalid;
};

class PortArgumentTest : public testing::TestWithParam<PortCase> {};

TEST_P(PortArgumentTest, ReadsTheFirstArgument) {
    const PortCase& c = GetParam();
    // The view points into the string held by the case, which outlives the call. A missing
    // argument stays distinct from an empty one: the first is valid and names no port, the second
    // is invalid.
    PortArgument port =
        parsePortArgument(c.argument ? std::optional<std::string_view>(*c.argument) : std::nullopt);
    EXPECT_EQ(port.handle, c.handle);
    EXPECT_EQ(port.portName, c.portName);
    EXPECT_EQ(port.invalid, c.invalid);
}

// A slash and digits name a port, and "/03" keeps its zero; bare digits are a descriptor number.
// 99999999999 does not fit a 32-bit int and must be refused, not wrapped.
INSTANTIATE_TEST_SUITE_P(Arguments, PortArgumentTest,
                         testing::Values(PortCase{std::nullopt, 0, "", false},
                                         PortCase{"/3", 0, "COM3", false},
                                         PortCase{"/03", 0, "COM03", false},
                                         PortCase{"7", 7, "", false}, PortCase{"0", 0, "", false},
                                         PortCase{"/x", 0, "", true}, PortCase{"/", 0, "", true},
                                         PortCase{"-5", 0, "", true}, PortCase{"COM3", 0, "", true},
                                         PortCase{"", 0, "", true},
                                         PortCase{"99999999999", 0, "", true}));

// COM numbers start at 1 and ttyS numbers at 0, so COM3 becomes ttyS2 and COM0 has no device. An
// empty result means that the name maps to nothing; a path passes through unchanged.
TEST(PortDevicePathTest, MapsPortNamesToDevices) {
    EXPECT_EQ(portDevicePath("COM1"), "/dev/ttyS0");
    EXPECT_EQ(portDevicePath("COM3"), "/dev/ttyS2");
    EXPECT_EQ(portDevicePath("COM03"), "/dev/ttyS2");
    EXPECT_EQ(portDevicePath("/dev/pts/4"), "/dev/pts/4");
    EXPECT_EQ(portDevicePath("COM0"), "");
    EXPECT_EQ(portDevicePath("COM"), "");
    EXPECT_EQ(portDevicePath("LPT1"), "");
    EXPECT_EQ(mailerPortName("2"), "COM2");
    EXPECT_EQ(mailerPortName("/dev/ttyACM0"), "/dev/ttyACM0");
}

} // namespace
