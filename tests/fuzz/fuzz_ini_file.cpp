// Quorvex.ini may be edited by hand or damaged. Whatever the file holds, it loads; a save
// keeps every key it did not change, with its value; a key written reads back as written;
// and the saved file loads again.
#include "FuzzCheck.h"
#include "IniFile.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// One key as the first load read it. The strings are copies, so they can still be compared after
// the save has rewritten the file.
struct StoredKey {
    std::string section, key, value;
};

// The first call makes the folder; later runs in the same process get the same path and overwrite
// the one file.
const std::string& iniPath() {
    static const std::string path = [] {
        char folder[] = "/tmp/quorvex-fuzz-ini-XXXXXX";
        FUZZ_CHECK(::mkdtemp(folder) != nullptr);
        // Static, because the exit handler captures nothing and runs long after this lambda has
        // returned. It is constructed before the handler is registered, so it is destroyed only
        // after the handler has run.
        static std::string created = folder;
        std::atexit([] { std::filesystem::remove_all(created); });
        return created + "/Quorvex.ini";
    }();
    return path;
}

void writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << bytes;
    FUZZ_CHECK(file.good());
}

std::string readFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), {});
}

// Folds A to Z alone: "Port" becomes "port", while bytes of UTF-8 letters stay as they are.
std::string lowerAscii(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return text;
}

bool sameName(const std::string& a, const std::string& b) {
    return lowerAscii(a) == lowerAscii(b);
}

// The classic format keeps no blanks around a value.
std::string trimmedValue(const std::string& value) {
    const std::size_t first = value.find_first_not_of(" \t");
    // Nothing but blanks, or nothing at all: substr() would throw with npos as its start.
    if (first == std::string::npos)
        return {};
    // For "  ab " first is 2 and the last non-blank is at 3, so 3 - 2 + 1 = 2 characters are
    // taken.
    return value.substr(first, value.find_last_not_of(" \t") - first + 1);
}

// Section names as they stand in the text: "[name]" lines, and the unnamed section first.
std::vector<std::string> sectionNames(const std::string& text) {
    std::vector<std::string> names{""};
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        const std::string line = text.substr(start, end - start);
        // In " [ Main ] x" open is 1 and close is 8; the six characters between them are trimmed
        // to "Main", and what follows the bracket is ignored.
        const std::size_t open = line.find_first_not_of(" \t");
        const std::size_t close = line.find(']');
        if (open != std::string::npos && line[open] == '[' && close != std::string::npos &&
            close > open)
            names.push_back(trimmedValue(line.substr(open + 1, close - open - 1)));
        start = end + 1;
    }
    return names;
}

// A line that begins with U+FEFF reads as a byte-order mark and a shorter line once it comes
// first in the file: no settings name does, so such names and files are left out.
bool beginsWithByteOrderMark(const std::string& name) {
    return name.rfind("\xEF\xBB\xBF", 0) == 0;
}

// Reads back each key the file lists, and checks that a listed key is also found by name. The
// integer and boolean reads only have to survive arbitrary text, so their results are dropped.
std::vector<StoredKey> storedKeys(const IniFile& ini, const std::vector<std::string>& sections) {
    std::vector<StoredKey> stored;
    for (const std::string& section : sections) {
        for (const std::string& key : ini.keys(section)) {
            FUZZ_CHECK(ini.hasKey(section, key));
            const std::string value = ini.readString(section, key);
            if (!beginsWithByteOrderMark(section) && !beginsWithByteOrderMark(key))
                stored.push_back({section, key, value});
            (void)ini.readInteger(section, key, 7);
            (void)ini.readBool(section, key, true);
        }
    }
    return stored;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    // The order and the length limits decide how input bytes are shared out; changing them gives
    // saved corpus inputs another meaning. The file text comes last because it takes whatever
    // remains.
    const std::string section = input.ConsumeRandomLengthString(24);
    const std::string key = input.ConsumeRandomLengthString(24);
    const std::string value = input.ConsumeRandomLengthString(48);
    const int number = input.ConsumeIntegral<int>();
    const std::string fileText = input.ConsumeRemainingBytesAsString();
    if (beginsWithByteOrderMark(section) || beginsWithByteOrderMark(key) ||
        fileText.find("\xEF\xBB\xBF", 1) != std::string::npos)
        return 0;

    const std::string& path = iniPath();
    writeFile(path, fileText);
    IniFile ini(path);
    const bool wasUnreadable = ini.fileWasUnreadable();
    const std::vector<std::string> sections = sectionNames(fileText);
    const std::vector<StoredKey> before = storedKeys(ini, sections);
    // An unreadable file must count as empty, not as half read.
    FUZZ_CHECK(!wasUnreadable || before.empty());

    const bool written = ini.writeString(section, key, value);
    const std::string numberKey = key + ".number";
    const bool numberWritten = ini.writeInteger(section, numberKey, number);
    // A section, key and value that are accepted imply that the longer key with a plain number is
    // accepted too. The reverse is not required.
    FUZZ_CHECK(!written || numberWritten);
    // Before the save the value reads back exactly, outer blanks included; after the reload it is
    // compared trimmed.
    FUZZ_CHECK(!written || ini.readString(section, key) == value);

    const IniSaveResult saved = ini.save();
    FUZZ_CHECK(saved.ok && saved.errorText.empty());

    // A second object, so that the checks below see what reached the disk and not what the first
    // one holds in memory.
    const IniFile again(path);
    FUZZ_CHECK(!again.fileWasUnreadable());
    if (written)
        FUZZ_CHECK(again.hasKey(section, key) &&
                   again.readString(section, key) == trimmedValue(value));
    // The default differs from number in its lowest bit (6 gives 7, 7 gives 6), so a missing key
    // cannot pass as the written one.
    if (numberWritten)
        FUZZ_CHECK(again.readInteger(section, numberKey, number ^ 1) == number);
    for (const StoredKey& stored : before) {
        // Names match regardless of ASCII case, so writing "port" also changes a stored "PORT". A
        // refused write changes nothing, and then the old value must survive.
        const bool changed = sameName(stored.section, section) &&
                             ((written && sameName(stored.key, key)) ||
                              (numberWritten && sameName(stored.key, numberKey)));
        if (!changed && (!again.hasKey(stored.section, stored.key) ||
                         again.readString(stored.section, stored.key) != stored.value)) {
            std::fprintf(stderr, "[%s] %s=%s lost\n--- file before:\n%s\n--- saved:\n%s\n",
                         stored.section.c_str(), stored.key.c_str(), stored.value.c_str(),
                         fileText.c_str(), readFile(path).c_str());
            // A string literal is never null, so its negation is false and the check fails with
            // this text in its condition.
            FUZZ_CHECK(!"a key the save did not change kept its value");
        }
    }
    return 0;
}
