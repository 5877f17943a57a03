/*
 * Checks how IniFile reads, changes and saves a settings file, working on real files in a
 * temporary folder made anew for each test. A typical test writes raw bytes, opens them, changes
 * values in memory, calls save, and then compares the bytes on disk or what a second IniFile
 * reads. Saving is expected to merge the changes into the file as it then stands, and to leave the
 * old file whole when it fails. Tests that need a lower file size limit, another user or another
 * working folder do that part in a child process, because such changes would outlast the test.
 */
#include "CommonTestSupport.h"
#include "IniFile.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Lets tests compare content without fixing where a save puts blank lines. For "a\n\nb" it takes
// "a", skips the empty stretch at 2 and takes "b", though no newline ends it. A line holding only
// a carriage return or blanks is not blank here.
std::vector<std::string> nonBlankLines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        if (end > start)
            lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

class IniFileTest : public ::testing::Test {
protected:
    TemporaryFolder m_folder;
    // Must stay declared after m_folder, whose file() builds its value. It is only a name: nothing
    // exists there until a test writes or saves it.
    std::string m_path = m_folder.file("Quorvex.ini");
};

// fileText is the whole content of the file; defaultValue is what the read must return when the
// key is missing or its text is not an integer.
struct IntegerCase {
    const char* fileText;
    const char* section;
    const char* key;
    int defaultValue;
    int expected;
};

TEST_F(IniFileTest, ReadsIntegersByTheFileRules) {
    // The default 7 is no case's valid value, so a 7 always means the text was refused.
    // Hexadecimal may fill all 32 bits, so $FFFFFFFF is -1 while $100000000 is refused; decimal
    // must fit a signed int. The lowest int is written as -2147483647 - 1 because 2147483648 does
    // not fit an int literal.
    const IntegerCase cases[] = {
        {"[Options]\nMax Query Size=2000\n", "Options", "Max Query Size", 7, 2000},
        {"[options]\nmax query size=2000\n", "OPTIONS", "MAX QUERY SIZE", 7, 2000},
        {"[Options]\nA=-42\n", "Options", "A", 7, -42},
        {"[Options]\nA=+42\n", "Options", "A", 7, 42},
        {"[Options]\nA=$1F\n", "Options", "A", 7, 31},
        {"[Options]\nA=0x1f\n", "Options", "A", 7, 31},
        {"[Options]\nA=0X1F\n", "Options", "A", 7, 31},
        {"[Options]\nA=-$10\n", "Options", "A", 7, -16},
        {"[Options]\nA=$FFFFFFFF\n", "Options", "A", 7, -1},
        {"[Options]\nA = 12 \n", "Options", "A", 7, 12},
        {"[Options]\nA=2147483647\n", "Options", "A", 7, 2147483647},
        {"[Options]\nA=-2147483648\n", "Options", "A", 7, -2147483647 - 1},
        // Not integers: the default.
        {"[Options]\nA=2147483648\n", "Options", "A", 7, 7},
        {"[Options]\nA=$100000000\n", "Options", "A", 7, 7},
        {"[Options]\nA=12abc\n", "Options", "A", 7, 7},
        {"[Options]\nA=abc\n", "Options", "A", 7, 7},
        {"[Options]\nA=\n", "Options", "A", 7, 7},
        {"[Options]\nA=$\n", "Options", "A", 7, 7},
        {"[Options]\nA=0x\n", "Options", "A", 7, 7},
        {"[Options]\nA=-\n", "Options", "A", 7, 7},
        {"[Options]\nA=1 2\n", "Options", "A", 7, 7},
        {"[Options]\nA=$1G\n", "Options", "A", 7, 7},
        {"[Options]\nA=1.5\n", "Options", "A", 7, 7},
        // Missing section or key.
        {"[Options]\nA=1\n", "Other", "A", 7, 7},
        {"[Options]\nA=1\n", "Options", "B", 7, 7},
        {"", "Options", "A", 7, 7},
    };
    for (const IntegerCase& testCase : cases) {
        writeBytes(m_path, testCase.fileText);
        // A new object for each case, so that nothing parsed from the previous text remains.
        IniFile file(m_path);
        EXPECT_EQ(file.readInteger(testCase.section, testCase.key, testCase.defaultValue),
                  testCase.expected)
            << testCase.fileText;
    }
}

TEST_F(IniFileTest, ReadsYesNoAsNonZeroIntegers) {
    writeBytes(m_path, "[O]\nzero=0\none=1\nfive=5\nhexZero=$0\nhexOne=0x1\nword=yes\nnone=\n");
    IniFile file(m_path);
    // The default is the opposite of the expected answer wherever the value is an integer, so
    // falling back to it would show. Text such as "yes" is no integer, so it is read twice and
    // must follow the default both times.
    EXPECT_FALSE(file.readBool("O", "zero", true));
    EXPECT_TRUE(file.readBool("O", "one", false));
    EXPECT_TRUE(file.readBool("O", "five", false));
    EXPECT_FALSE(file.readBool("O", "hexZero", true));
    EXPECT_TRUE(file.readBool("O", "hexOne", false));
    EXPECT_TRUE(file.readBool("O", "word", true));
    EXPECT_FALSE(file.readBool("O", "word", false));
    EXPECT_TRUE(file.readBool("O", "none", true));
    EXPECT_FALSE(file.readBool("O", "missing", false));
}

TEST_F(IniFileTest, MissingFileReadsAsDefaultsAndIsNotCreated) {
    IniFile file(m_path);
    // A missing file is a normal first start, not an unreadable one. Reading it must not leave an
    // empty file behind.
    EXPECT_FALSE(file.fileWasUnreadable());
    EXPECT_EQ(file.readString("Paths", "SavePrivateReport", "dflt"), "dflt");
    EXPECT_EQ(file.readInteger("Options", "Max Query Size", 1500), 1500);
    EXPECT_FALSE(file.hasSection("Paths"));
    EXPECT_FALSE(std::filesystem::exists(m_path));
}

TEST_F(IniFileTest, ReadsStringsAsStored) {
    writeBytes(m_path, "[Paths]\nSavePrivateReport=/home/оператор/Отчёты/\n"
                       "[Options]\nPrivate Sort Order=fio;street\n");
    IniFile file(m_path);
    // Section and key are found whatever their case, while the value keeps its case, its Cyrillic
    // letters and its final slash.
    EXPECT_EQ(file.readString("paths", "saveprivatereport"), "/home/оператор/Отчёты/");
    EXPECT_EQ(file.readString("Options", "Private Sort Order"), "fio;street");
}

TEST_F(IniFileTest, WritesDecimalIntegersAndYesNoAsOneAndZero) {
    IniFile file(m_path);
    ASSERT_TRUE(file.writeInteger("Options", "Max Query Size", 31));
    ASSERT_TRUE(file.writeInteger("Options", "Negative", -5));
    ASSERT_TRUE(file.writeBool("Options", "Dial Enabled", true));
    ASSERT_TRUE(file.writeBool("Options", "Synch Search", false));
    ASSERT_TRUE(file.writeString("Options", "Private Sort Order", ""));
    ASSERT_TRUE(file.save());
    // The comparison is byte for byte: keys stand in the order they were written, and an empty
    // string still leaves its key with nothing after the equals sign.
    EXPECT_EQ(readBytes(m_path), "[Options]\nMax Query Size=31\nNegative=-5\nDial Enabled=1\n"
                                 "Synch Search=0\nPrivate Sort Order=\n");
}

TEST_F(IniFileTest, KeepsLinesSectionsAndKeysItDoesNotOwn) {
    const std::string original = "; written by hand\n"
                                 "[Database]\n"
                                 "Connection=/srv/qvrx7.db\n"
                                 "\n"
                                 "[Options]\n"
                                 "# the dialer is on the desk\n"
                                 "Dial Enabled=0\n"
                                 "Foreign Key=kept\n"
                                 "a line without equals sign\n";
    writeBytes(m_path, original);
    IniFile file(m_path);
    // Asked for in small letters on purpose: the match ignores case, but the saved line must keep
    // the spelling found in the file, "Dial Enabled".
    ASSERT_TRUE(file.writeBool("options", "dial enabled", true));
    ASSERT_TRUE(file.writeString("Paths", "SavePlantsReport", "/tmp/"));
    ASSERT_TRUE(file.save());
    // Blank lines are layout; every other line stays, in its place. The changed key keeps
    // its place and its name as the file spells it.
    const std::vector<std::string> expected{"; written by hand",
                                            "[Database]",
                                            "Connection=/srv/qvrx7.db",
                                            "[Options]",
                                            "# the dialer is on the desk",
                                            "Dial Enabled=1",
                                            "Foreign Key=kept",
                                            "a line without equals sign=",
                                            "[Paths]",
                                            "SavePlantsReport=/tmp/"};
    const std::string saved = readBytes(m_path);
    // The line without an equals sign comes back with one added, as a key with an empty value. The
    // new section goes to the end.
    EXPECT_EQ(nonBlankLines(saved), expected) << saved;
    // A second save changes nothing: the layout does not grow.
    ASSERT_TRUE(file.save());
    EXPECT_EQ(readBytes(m_path), saved);
}

TEST_F(IniFileTest, HandEditsMadeWhileOpenSurviveASave) {
    writeBytes(m_path, "[Options]\nDial Enabled=0\n");
    IniFile file(m_path);
    // The file changes on disk after it was read. Saving only what was loaded at the start would
    // wipe out these additions, so the save has to apply its pending change to the current
    // content.
    writeBytes(m_path, "[Options]\nDial Enabled=0\nAdded By Hand=1\n[Database]\nConnection=x\n");
    ASSERT_TRUE(file.writeBool("Options", "Dial Enabled", true));
    ASSERT_TRUE(file.save());
    IniFile reread(m_path);
    EXPECT_TRUE(reread.readBool("Options", "Dial Enabled", false));
    EXPECT_TRUE(reread.readBool("Options", "Added By Hand", false));
    EXPECT_EQ(reread.readString("Database", "Connection"), "x");
    // And the file that saved sees the hand edit too.
    EXPECT_EQ(file.readString("Database", "Connection"), "x");
}

TEST_F(IniFileTest, WriteStringNowReachesTheDiskAtOnce) {
    IniFile file(m_path);
    ASSERT_TRUE(file.writeStringNow("Paths", "SavePrivateReport", "/home/op/"));
    // Reads through a new object, so the value must come from the disk and not from the memory of
    // the one that wrote it. No save is called in between.
    EXPECT_EQ(IniFile(m_path).readString("Paths", "SavePrivateReport"), "/home/op/");
    ASSERT_TRUE(file.writeStringNow("Paths", "SavePrivateReport", "/home/op/reports/"));
    EXPECT_EQ(IniFile(m_path).readString("Paths", "SavePrivateReport"), "/home/op/reports/");
}

TEST_F(IniFileTest, ErasesSectionsAndListsKeysInFileOrder) {
    writeBytes(m_path, "[Grid]\nz=1\na=2\nm=3\n[Other]\nk=v\n");
    IniFile file(m_path);
    EXPECT_EQ(file.keys("grid"), (std::vector<std::string>{"z", "a", "m"}));
    // The erased keys are still on disk when save merges, so the erasure must be remembered as a
    // change too; otherwise z and m would come back. Key a, written again after b, takes its new
    // place and not its old one.
    file.eraseSection("Grid");
    EXPECT_FALSE(file.hasSection("Grid"));
    ASSERT_TRUE(file.writeString("Grid", "b", "1"));
    ASSERT_TRUE(file.writeString("Grid", "a", "2"));
    file.eraseKey("Other", "k");
    ASSERT_TRUE(file.save());
    IniFile reread(m_path);
    EXPECT_EQ(reread.keys("Grid"), (std::vector<std::string>{"b", "a"}));
    EXPECT_FALSE(reread.hasKey("Other", "k"));
}

TEST_F(IniFileTest, RefusesNamesAndValuesThatWouldBreakTheLineStructure) {
    IniFile file(m_path);
    // Written as it is, this value would add a section and a setting of its own to the file. The
    // other names fail for like reasons: "]" would end the section name early, "=" would move the
    // split between key and value, and a leading blank is lost when keys are trimmed.
    EXPECT_FALSE(
        file.writeString("Paths", "SavePrivateReport", "/tmp/a\n[Options]\nDial Enabled=1"));
    EXPECT_FALSE(file.writeString("Paths", "Save", "a\rb"));
    EXPECT_FALSE(file.writeString("Pa]ths", "Save", "x"));
    EXPECT_FALSE(file.writeString("Paths", "Sa=ve", "x"));
    EXPECT_FALSE(file.writeString("Paths", "", "x"));
    EXPECT_FALSE(file.writeString("", "Save", "x"));
    EXPECT_FALSE(file.writeString("Paths", " Save", "x"));
    EXPECT_FALSE(file.writeStringNow("Paths", "Save", "a\nb"));
    // A control byte makes a line that reading leaves out: it would be lost at the next start.
    EXPECT_FALSE(file.writeString("Paths", "Sa\x7Fve", "x"));
    EXPECT_FALSE(file.writeString("Pa\x01ths", "Save", "x"));
    // The length is given because a plain literal would end at the NUL and become the harmless
    // "a".
    EXPECT_FALSE(file.writeString("Paths", "Save", std::string("a\0b", 3)));
    EXPECT_FALSE(file.writeString("Paths", "Save", "a\x1B[2Jb"));
    ASSERT_TRUE(file.writeString("Paths", "Tabbed", "a\tb"));
    // Comment signs and equals signs are allowed inside a value, since only the first "=" splits a
    // line. Tab is the one control character the values here may hold.
    ASSERT_TRUE(file.writeString("Paths", "Save", "a;b #c = d"));
    ASSERT_TRUE(file.save());
    IniFile reread(m_path);
    // Refused writes must leave no trace: just the two accepted keys exist, and the section hidden
    // in the first value does not.
    EXPECT_EQ(reread.keys("Paths"), (std::vector<std::string>{"Tabbed", "Save"}));
    EXPECT_EQ(reread.readString("Paths", "Tabbed"), "a\tb");
    EXPECT_EQ(reread.readString("Paths", "Save"), "a;b #c = d");
    EXPECT_FALSE(reread.hasSection("Options"));
}

TEST_F(IniFileTest, ReadsEachLineAsUtf8OrWindows1251) {
    // The files of the old desks are Windows-1251; one such line must not hide the others.
    writeBytes(m_path,
               "; \xCD\xE0\xF1\xF2\xF0\xEE\xE9\xEA\xE8 \xEE\xEF\xE5\xF0\xE0\xF2\xEE\xF0\xE0\n"
               "[Database]\n"
               "Connection=/srv/справочник/qvrx7.db\n"
               "[Options]\n"
               "Dial Enabled=1\n"
               "Private Sort Order=\xD4\xC8\xCE\n" // 1251 on a line of its own
               "Plants Sort Order=УЛИЦА\n");
    // The encoding is decided line by line. 0xD4 opens a two-byte UTF-8 sequence, but 0xC8 cannot
    // continue one, so that line is read as Windows-1251 and gives ФИО, while the Cyrillic path
    // above it stays UTF-8.
    IniFile file(m_path);
    EXPECT_FALSE(file.fileWasUnreadable());
    EXPECT_EQ(file.readString("Database", "Connection"), "/srv/справочник/qvrx7.db");
    EXPECT_TRUE(file.readBool("Options", "Dial Enabled", false));
    EXPECT_EQ(file.readString("Options", "Private Sort Order"), "ФИО");
    EXPECT_EQ(file.readString("Options", "Plants Sort Order"), "УЛИЦА");
}

TEST_F(IniFileTest, ANulOrBinaryGarbageSpoilsOnlyItsOwnLine) {
    // The NUL is added as a separate char, because inside the literal it would cut the text when
    // converted to std::string.
    const std::string contents = std::string("[Options]\nDial Enabled=1\nBroken") + '\0' +
                                 "Key=1\n\x01\x02\x03\xFF\xFE\nMax Query Size=2000\n"
                                 "[Database]\nConnection=/srv/qvrx7.db\n";
    writeBytes(m_path, contents);
    IniFile file(m_path);
    EXPECT_FALSE(file.fileWasUnreadable());
    // Two lines are dropped: the one with the NUL and the one of control bytes. The first is
    // dropped whole, not cut at the NUL, which is why no key "Broken" appears.
    EXPECT_EQ(file.droppedLineCount(), 2u);
    EXPECT_TRUE(file.readBool("Options", "Dial Enabled", false));
    EXPECT_EQ(file.readInteger("Options", "Max Query Size", 1500), 2000);
    EXPECT_EQ(file.readString("Database", "Connection"), "/srv/qvrx7.db");
    EXPECT_FALSE(file.hasKey("Options", "Broken"));
    EXPECT_EQ(readBytes(m_path), contents); // reading changes nothing
}

TEST_F(IniFileTest, ASaveKeepsForeignLinesOfAWindows1251FileAsUtf8) {
    writeBytes(m_path, "; \xEA\xEE\xEC\xEC\xE5\xED\xF2\xE0\xF0\xE8\xE9\n" // "комментарий"
                       "[\xC0\xE4\xEC\xE8\xED]\n"                         // "[Админ]"
                       "\xCA\xEB\xFE\xF7=\xE7\xED\xE0\xF7\xE5\xED\xE8\xE5\n" // "Ключ=значение"
                       "[Options]\n"
                       "Dial Enabled=0\n"
                       "Foreign=kept\n");
    IniFile file(m_path);
    // One changed value is enough to have the file written again, and then the untouched comment,
    // section and key lines turn into UTF-8 as well. The expected text is UTF-8 throughout.
    ASSERT_TRUE(file.writeBool("Options", "Dial Enabled", true));
    ASSERT_TRUE(file.save());
    const std::vector<std::string> expected{"; комментарий", "[Админ]",        "Ключ=значение",
                                            "[Options]",     "Dial Enabled=1", "Foreign=kept"};
    EXPECT_EQ(nonBlankLines(readBytes(m_path)), expected) << readBytes(m_path);
}

TEST_F(IniFileTest, TheFirstOfDuplicateKeysCountsAndAWriteLeavesOneInItsPlace) {
    writeBytes(m_path, "[Options]\nMax Query Size=2000\nDial Enabled=0\nmax query size=9000\n"
                       "[Database]\nConnection=/first.db\n[database]\nConnection=/second.db\n");
    IniFile file(m_path);
    // Names that differ only in case are duplicates. The first one wins, both for a key inside a
    // section and for a key in a repeated section.
    EXPECT_EQ(file.readInteger("Options", "Max Query Size", 1500), 2000);
    EXPECT_EQ(file.readString("Database", "Connection"), "/first.db");
    ASSERT_TRUE(file.writeInteger("Options", "Max Query Size", 3000));
    ASSERT_TRUE(file.writeBool("Options", "Dial Enabled", true));
    ASSERT_TRUE(file.save());
    // Writing Max Query Size removes its later duplicate, 9000. The Database section was not
    // written to, so both its Connection lines stay, now under one header and in their old order,
    // which keeps /first.db the value that counts.
    const std::vector<std::string> expected{
        "[Options]",  "Max Query Size=3000",  "Dial Enabled=1",
        "[Database]", "Connection=/first.db", "Connection=/second.db"};
    EXPECT_EQ(nonBlankLines(readBytes(m_path)), expected) << readBytes(m_path);
    EXPECT_EQ(IniFile(m_path).readString("Database", "Connection"), "/first.db");
}

TEST_F(IniFileTest, AFolderInPlaceOfTheFileIsUnreadableAndNotReplaced) {
    std::filesystem::create_directory(m_path);
    IniFile file(m_path);
    EXPECT_TRUE(file.fileWasUnreadable());
    // Writing to memory still succeeds; it is the save that must report the failure.
    ASSERT_TRUE(file.writeBool("Options", "Dial Enabled", true));
    EXPECT_EQ(file.save().errorText, "Unable to write to " + m_path);
    EXPECT_TRUE(std::filesystem::is_directory(m_path));
    // The folder in the file's place is still the only entry, so the failed save left no temporary
    // file beside it.
    EXPECT_EQ(folderEntries(m_folder.path()), std::vector<std::string>{"Quorvex.ini"});
}

TEST_F(IniFileTest, ReadsAByteOrderMarkAndWindowsLineEnds) {
    // The byte order mark stands before the first "[", so it must be skipped for the header to be
    // recognised, and the carriage returns must not become part of the values. $7D0 is 7*256 +
    // 13*16 = 2000.
    writeBytes(m_path, "\xEF\xBB\xBF[Options]\r\nDial Enabled=1\r\nMax Query Size=$7D0\r\n");
    IniFile file(m_path);
    EXPECT_FALSE(file.fileWasUnreadable());
    EXPECT_TRUE(file.readBool("Options", "Dial Enabled", false));
    EXPECT_EQ(file.readInteger("Options", "Max Query Size", 0), 2000);
}

// A save that the system refuses, run where it is refused; returns the error text and
// whether the changes stayed readable in memory.
std::string refusedSave(const std::string& path, const std::function<bool()>& prepare) {
    // The preparation runs inside the child and before the file is opened, so its limits or its
    // user cover the whole save and vanish with the child. Each early exit returns its own text,
    // so a failed comparison tells which step went wrong.
    return runInChildProcess([&] {
        if (!prepare())
            return std::string("preparation failed");
        IniFile file(path);
        // 4096 bytes are well over the 1024-byte limit that the full-disk test sets, so the save
        // cannot fit by chance.
        if (!file.writeString("Options", "Private Sort Order", std::string(4096, 'x')))
            return std::string("write refused");
        IniSaveResult result = file.save();
        if (result)
            return std::string("saved");
        return result.errorText;
    });
}

TEST_F(IniFileTest, RefusedWriteInAReadOnlyFolderReportsTheFullPathAndKeepsTheOldFile) {
    const std::string original = "[Options]\nPrivate Sort Order=fio\n; by hand\n";
    writeBytes(m_path, original);
    ::chmod(m_path.c_str(), 0644);
    ::chmod(m_folder.path().c_str(), 0555);
    // Root ignores folder modes, hence the change of user. Mode 0555 still lets that user enter
    // the folder and read the file, but no new file can be created there, and the save must fail
    // without touching the old one.
    EXPECT_EQ(refusedSave(m_path, becomeUnprivileged), "Unable to write to " + m_path);
    EXPECT_EQ(readBytes(m_path), original);
    EXPECT_EQ(folderEntries(m_folder.path()), std::vector<std::string>{"Quorvex.ini"});
}

TEST_F(IniFileTest, RefusedWriteWhenTheDiskIsFullKeepsTheOldFileAndLeavesNoTemporary) {
    const std::string original = "[Options]\nPrivate Sort Order=fio\n";
    writeBytes(m_path, original);
    // The signal has to be ignored before the limit can be hit: by default SIGXFSZ ends the
    // process, and the child would die instead of seeing write() fail.
    auto smallDisk = [] {
        // A file size limit makes write() fail as on a full disk, for root as well.
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit{1024, 1024};
        return ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
    };
    EXPECT_EQ(refusedSave(m_path, smallDisk), "Unable to write to " + m_path);
    // The old content must survive in full, so a save may not empty the file before the new text
    // is completely written.
    EXPECT_EQ(readBytes(m_path), original);
    EXPECT_EQ(folderEntries(m_folder.path()), std::vector<std::string>{"Quorvex.ini"});
}

TEST_F(IniFileTest, FailedSaveKeepsTheChangesForALaterSave) {
    writeBytes(m_path, "[Options]\nDial Enabled=0\n");
    // One child holds the whole story, because the second save must come from the same object that
    // failed the first.
    std::string outcome = runInChildProcess([&] {
        std::signal(SIGXFSZ, SIG_IGN);
        IniFile file(m_path);
        (void)file.writeBool("Options", "Dial Enabled", true);
        (void)file.writeString("Options", "Private Sort Order", std::string(4096, 'x'));
        // Only the soft limit drops. The hard limit stays unlimited, so the process can raise the
        // soft one again without privilege.
        rlimit small{1024, RLIM_INFINITY};
        ::setrlimit(RLIMIT_FSIZE, &small);
        // The object is asked again after the failure: the pending values must still be readable,
        // and the next save must write them without a second call to writeBool or writeString.
        std::string result = file.save() ? "saved" : "failed";
        result += file.readBool("Options", "Dial Enabled", false) ? "+kept" : "+lost";
        rlimit unlimited{RLIM_INFINITY, RLIM_INFINITY};
        ::setrlimit(RLIMIT_FSIZE, &unlimited);
        result += file.save() ? ",saved" : ",failed";
        return result;
    });
    EXPECT_EQ(outcome, "failed+kept,saved");
    IniFile reread(m_path);
    EXPECT_TRUE(reread.readBool("Options", "Dial Enabled", false));
    // The full length shows that the long value was not cut at the limit that stopped the first
    // save.
    EXPECT_EQ(reread.readString("Options", "Private Sort Order").size(), 4096u);
}

TEST_F(IniFileTest, ErrorTextNamesTheFullPathOfARelativeName) {
    ::chmod(m_folder.path().c_str(), 0555);
    std::string text = runInChildProcess([&] {
        // The working folder is changed in the child only; it belongs to the whole process, and
        // the other tests would inherit it.
        if (::chdir(m_folder.path().c_str()) != 0 || !becomeUnprivileged())
            return std::string("preparation failed");
        IniFile file("Quorvex.ini");
        (void)file.writeBool("Options", "Dial Enabled", true);
        return file.save().errorText;
    });
    // The file was opened by its bare name, yet the message must carry the full path, so that a
    // user can find the place whatever the working folder was. No file exists here: the save fails
    // because it cannot create one.
    EXPECT_EQ(text, "Unable to write to " + m_path);
}

TEST_F(IniFileTest, SaveKeepsTheFileModeAndWritesThroughASymbolicLink) {
    const std::string target = m_folder.file("real.ini");
    writeBytes(target, "[Options]\nDial Enabled=0\n");
    ::chmod(target.c_str(), 0640);
    std::filesystem::create_symlink(target, m_path);
    IniFile file(m_path);
    // A save that just put a new file at m_path would replace the link and leave real.ini with its
    // old content. The link must stay a link, and its target must get both the new text and its
    // former mode.
    ASSERT_TRUE(file.writeBool("Options", "Dial Enabled", true));
    ASSERT_TRUE(file.save());
    EXPECT_TRUE(std::filesystem::is_symlink(m_path));
    EXPECT_EQ(readBytes(target), "[Options]\nDial Enabled=1\n");
    struct stat info {};
    ASSERT_EQ(::stat(target.c_str(), &info), 0);
    // The mask drops the file type bits, leaving only permissions and the set-id and sticky bits.
    EXPECT_EQ(info.st_mode & 07777, 0640u);
}

TEST_F(IniFileTest, SavesOnlyOverAWritableRegularFile) {
    // Opening a FIFO for reading normally waits for a writer, and there is none here, so the test
    // also hangs if IniFile opens it in the plain way.
    const std::string fifo = m_folder.file("settings.fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    const std::string deviceLink = m_folder.file("device.ini");
    std::filesystem::create_symlink("/dev/null", deviceLink);
    const std::string fifoLink = m_folder.file("fifo-link.ini");
    std::filesystem::create_symlink(fifo, fifoLink);
    const std::string dangling = m_folder.file("dangling.ini");
    // Points into a folder that does not exist, so the save must neither create the target nor
    // replace the link.
    std::filesystem::create_symlink(m_folder.file("nowhere/x.ini"), dangling);
    // The folder itself is writable, so replacing this file by a new one would be possible in
    // spite of its mode 0444. The save has to respect the mode on its own, also when the tests run
    // as root.
    const std::string readOnly = m_folder.file("readonly.ini");
    writeBytes(readOnly, "[Options]\nDial Enabled=0\n");
    ::chmod(readOnly.c_str(), 0444);
    const std::string readOnlyLink = m_folder.file("readonly-link.ini");
    std::filesystem::create_symlink(readOnly, readOnlyLink);

    for (const std::string& path : {fifo, deviceLink, fifoLink, dangling, readOnly, readOnlyLink}) {
        IniFile file(path);
        ASSERT_TRUE(file.writeBool("Options", "Dial Enabled", true));
        // For a link the message names the path the caller gave, not the target behind it.
        EXPECT_EQ(file.save().errorText, "Unable to write to " + path) << path;
    }
    struct stat info {};
    // lstat looks at the entry itself without following links, so a regular file put in place of
    // the FIFO would show.
    ASSERT_EQ(::lstat(fifo.c_str(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode));
    for (const std::string& link : {deviceLink, fifoLink, dangling, readOnlyLink})
        EXPECT_TRUE(std::filesystem::is_symlink(link)) << link;
    // Run as root, a careless save through the link could replace the device for the entire
    // system.
    EXPECT_TRUE(std::filesystem::is_character_file("/dev/null"));
    EXPECT_EQ(readBytes(readOnly), "[Options]\nDial Enabled=0\n");
    ASSERT_EQ(::stat(readOnly.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0444u);
    // Nothing was left behind: no temporary files.
    EXPECT_EQ(folderEntries(m_folder.path()),
              (std::vector<std::string>{"dangling.ini", "device.ini", "fifo-link.ini",
                                        "readonly-link.ini", "readonly.ini", "settings.fifo"}));
}

} // namespace
