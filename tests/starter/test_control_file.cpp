/*
 * Follows a control file from raw bytes to settings: text is split into lines and its encoding
 * judged, a line is split into key and value, and the pair is applied to a StarterSettings. The
 * helper applied joins the last two steps on fresh settings, so a rejected or ignored line shows
 * as an unchanged default. ControlFileContext carries what a line alone cannot tell: the encoding,
 * the decimal separator and whether a log is already open.
 */
#include "ControlFile.h"
#include "ControlText.h"

#include <gtest/gtest.h>

namespace {

struct SplitCase {
    std::string line;
    bool hasWords;
    std::string key;
    std::string value;
};

class SplitControlLineTest : public testing::TestWithParam<SplitCase> {};

TEST_P(SplitControlLineTest, SplitsIntoKeyAndValue) {
    const SplitCase& c = GetParam();
    std::optional<ControlLine> split = splitControlLine(c.line);
    // A wrong answer stops the case here, because the checks below would otherwise read a key and
    // value that do not exist.
    ASSERT_EQ(split.has_value(), c.hasWords) << c.line;
    if (!split)
        return;
    EXPECT_EQ(split->key, c.key);
    EXPECT_EQ(split->value, c.value);
}

// "=", tab and ";" all separate words, and a run of them counts as one. In
// "\t;=WAITTIME==;\t7;comment" the leading run is skipped, WAITTIME is the key, the next run is
// skipped, and the value 7 ends at the following ";". Words after the second are dropped.
INSTANTIATE_TEST_SUITE_P(
    Lines, SplitControlLineTest,
    testing::Values(SplitCase{"WAITTIME=5", true, "WAITTIME", "5"},
                    SplitCase{"WAITTIME\t5", true, "WAITTIME", "5"},
                    SplitCase{"waittime=5", true, "WAITTIME", "5"},
                    // Blanks belong to words: the key is "WAITTIME " and the value " 5".
                    SplitCase{"WAITTIME = 5", true, "WAITTIME ", " 5"},
                    SplitCase{"CIDSTRING=;abc", true, "CIDSTRING", "abc"},
                    SplitCase{"\t;=WAITTIME==;\t7;comment", true, "WAITTIME", "7"},
                    SplitCase{"CIDSTRING=NMBR = ;rest", true, "CIDSTRING", "NMBR "},
                    SplitCase{"KEYONLY", true, "KEYONLY", ""},
                    SplitCase{"; a comment WAITTIME=5", false, "", ""},
                    SplitCase{"", false, "", ""}, SplitCase{"\t;;==", false, "", ""},
                    // Only a ";" in the first column makes a comment.
                    SplitCase{" ;WAITTIME=5", true, " ", "WAITTIME"}));

StarterSettings applied(const std::string& line, ControlLineResult expected,
                        const ControlFileContext& context = {}) {
    StarterSettings settings;
    std::optional<ControlLine> split = splitControlLine(line);
    // EXPECT rather than ASSERT, since an ASSERT can stand only in a function that returns void;
    // the check below then guards the access.
    EXPECT_TRUE(split.has_value()) << line;
    if (split) {
        EXPECT_EQ(applyControlLine(settings, *split, context), expected) << line;
    }
    return settings;
}

TEST(ApplyControlLineTest, IntegersAndTheirErrors) {
    EXPECT_EQ(applied("WAITTIME=5", ControlLineResult::Applied).waitTime, 5);
    EXPECT_EQ(applied("NUMBERLENGTH=7", ControlLineResult::Applied).numberLength, 7);
    EXPECT_EQ(applied("NUMBEROFFSET=-2", ControlLineResult::Applied).numberOffset, -2);
    EXPECT_EQ(applied("ACTIVATESHELL=0", ControlLineResult::Applied).activateShell, 0);
    EXPECT_EQ(applied("CHECKNUMBERVALIDITY=0", ControlLineResult::Applied).checkNumberValidity, 0);
    // Blanks around a number, as a comment after the value leaves them, are allowed.
    EXPECT_EQ(applied("WAITTIME= 12 ;seconds", ControlLineResult::Applied).waitTime, 12);
    // The value 10 is the default, so a bad number must leave the setting alone: neither the 5 of
    // "5s" nor a wrapped 99999999999 may get through.
    for (const char* bad :
         {"WAITTIME=five", "WAITTIME=5s", "WAITTIME=", "WAITTIME=1.5", "WAITTIME=99999999999"})
        EXPECT_EQ(applied(bad, ControlLineResult::Invalid).waitTime, 10) << bad;
    // The blank before "=" makes an unknown key, which changes nothing.
    EXPECT_EQ(applied("WAITTIME = 5", ControlLineResult::Ignored).waitTime, 10);
}

TEST(ApplyControlLineTest, WaitTimesUseTheLocaleSeparator) {
    ControlFileContext dot;
    EXPECT_FLOAT_EQ(applied("DATAWAITTIME=0.5", ControlLineResult::Applied, dot).dataWaitTime,
                    0.5f);
    EXPECT_FLOAT_EQ(applied("VOICEWAITTIME=3", ControlLineResult::Applied, dot).voiceWaitTime,
                    3.0f);
    ControlFileContext comma;
    // The separator replaces the dot, it is not added to it: "0.5" is now invalid and the default
    // of 2.5 stays.
    comma.decimalSeparator = ',';
    EXPECT_FLOAT_EQ(applied("DATAWAITTIME=0,5", ControlLineResult::Applied, comma).dataWaitTime,
                    0.5f);
    EXPECT_FLOAT_EQ(applied("DATAWAITTIME=0.5", ControlLineResult::Invalid, comma).dataWaitTime,
                    2.5f);
    // "nan" and "inf" are in the list because the C library's number parsers accept them, but
    // neither is a usable wait.
    for (const char* bad : {"VOICEWAITTIME=", "VOICEWAITTIME=nan", "VOICEWAITTIME=inf",
                            "VOICEWAITTIME=1..5", "VOICEWAITTIME=x"})
        EXPECT_FLOAT_EQ(applied(bad, ControlLineResult::Invalid).voiceWaitTime, 60.0f) << bad;
}

TEST(ApplyControlLineTest, TextValues) {
    // After a key the ";" is just one more separator to skip and does not start a comment, so
    // "abc" is the value.
    EXPECT_EQ(applied("CIDSTRING=;abc", ControlLineResult::Applied).cidString, "abc");
    EXPECT_EQ(applied("CIDSTRING=  NMBR  ", ControlLineResult::Applied).cidString, "NMBR");
    EXPECT_EQ(applied("SHELLEXE= /opt/q/quorvex ", ControlLineResult::Applied).shellExe,
              "/opt/q/quorvex");
    // ANSWERFLAG and T-MAILCTL are taken as they stand.
    EXPECT_EQ(applied("ANSWERFLAG= /tmp/flag ", ControlLineResult::Applied).answerFlag,
              " /tmp/flag ");
    EXPECT_EQ(applied("T-MAILCTL=\"/etc/t-mail.ctl\"", ControlLineResult::Applied).tMailCtl,
              "\"/etc/t-mail.ctl\"");
    // An empty path is a legal value here, while an empty NOTDETERMCHAR below is invalid because
    // there is no first character to take.
    EXPECT_EQ(applied("T-MAILCTL=", ControlLineResult::Applied).tMailCtl, "");
    EXPECT_EQ(applied("NOTDETERMCHAR=*x", ControlLineResult::Applied).notDetermChar, '*');
    EXPECT_EQ(applied("NOTDETERMCHAR=", ControlLineResult::Invalid).notDetermChar, '?');
    EXPECT_EQ(applied("LOGLEVEL=debug", ControlLineResult::Applied).logLevel, LogLevel::Debug);
    // The word ends at the ";" and is "NORMAL " with a blank, which must be trimmed before the
    // names are compared.
    EXPECT_EQ(applied("LOGLEVEL=NORMAL ; quiet", ControlLineResult::Applied).logLevel,
              LogLevel::Normal);
    EXPECT_EQ(applied("LOGLEVEL=VERBOSE", ControlLineResult::Invalid).logLevel, LogLevel::Normal);
    EXPECT_EQ(applied("UNKNOWN=1", ControlLineResult::Ignored).waitTime, 10);
}

TEST(ApplyControlLineTest, ModemStringsTakeTheRestOfTheLine) {
    // Under the word rule the value would end at the second "=" and leave "AT#CID".
    EXPECT_EQ(applied("DATAWRITESTRING=AT#CID=1|", ControlLineResult::Applied).dataWriteString,
              "AT#CID=1|");
    // Here the ";" belongs to the modem command as well and must not cut it.
    EXPECT_EQ(applied("VOICEWRITESTRING=AT+FCLASS=8;+VCID=1|", ControlLineResult::Applied)
                  .voiceWriteString,
              "AT+FCLASS=8;+VCID=1|");
    // The tab and the "=" before the value are skipped and the blanks around it trimmed; what lies
    // between is kept as written.
    EXPECT_EQ(applied("DATAWRITESTRING\t=  ATZ|  ", ControlLineResult::Applied).dataWriteString,
              "ATZ|");
    // Kept byte for byte, whatever the file's code page.
    ControlFileContext cp866;
    // Decoding would turn the one byte 8F into the two bytes of a UTF-8 letter and so change what
    // the modem gets.
    cp866.fileIsUtf8 = false;
    EXPECT_EQ(applied("DATAWRITESTRING=AT\x8F|", ControlLineResult::Applied, cp866).dataWriteString,
              "AT\x8F|");
    // Every other key keeps the word rule.
    EXPECT_EQ(applied("CIDSTRING=NMBR=x", ControlLineResult::Applied).cidString, "NMBR");
}

TEST(ApplyControlLineTest, CP866ValuesBecomeUtf8) {
    ControlFileContext cp866;
    cp866.fileIsUtf8 = false;
    // "Пр" in CP866 is 8F E0.
    EXPECT_EQ(applied("SHELLEXE=/opt/\x8F\xE0", ControlLineResult::Applied, cp866).shellExe,
              "/opt/Пр");
    EXPECT_EQ(applied("ANSWERFLAG=/tmp/\x8F", ControlLineResult::Applied, cp866).answerFlag,
              "/tmp/П");
    ControlFileContext utf8;
    EXPECT_EQ(applied("SHELLEXE=/opt/Пр", ControlLineResult::Applied, utf8).shellExe, "/opt/Пр");
}

TEST(ApplyControlLineTest, LogFileOpensOnlyOnce) {
    ControlFileContext closed;
    // The result is LogFile, not Applied, so a caller can tell that there is a log to open; the
    // name is stored trimmed.
    EXPECT_EQ(applied("LOGFILE= run.log ", ControlLineResult::LogFile, closed).logFile, "run.log");
    ControlFileContext open;
    open.logOpen = true;
    EXPECT_EQ(applied("LOGFILE=other.log", ControlLineResult::Ignored, open).logFile, "");
}

TEST(ControlTextTest, LinesLoseTheirEnds) {
    std::vector<std::string_view> lines = splitTextLines("A=1\r\nB=2\n\nC=3");
    // The empty line is kept as a line, and "C=3" counts although no line end follows it. The
    // views point into the string literal, which lasts for the whole program.
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], "A=1");
    EXPECT_EQ(lines[1], "B=2");
    EXPECT_EQ(lines[2], "");
    EXPECT_EQ(lines[3], "C=3");
    EXPECT_TRUE(splitTextLines("").empty());
    // A line end closes its line and does not begin another, empty one.
    EXPECT_EQ(splitTextLines("X\n").size(), 1u);
}

TEST(ControlTextTest, FileEncodingIsDecidedOnce) {
    EXPECT_TRUE(isValidUtf8Text("SHELLEXE=/opt/Пр\n"));
    // 8F is a continuation byte in UTF-8 and cannot begin a character, so one such byte marks the
    // whole text as not UTF-8.
    EXPECT_FALSE(isValidUtf8Text("SHELLEXE=/opt/\x8F\xE0\n"));
    EXPECT_EQ(decodeControlText("\x8F\xE0", false), "Пр");
    EXPECT_EQ(decodeControlText("Пр", true), "Пр");
}

} // namespace
