#include "IniFile.h"

#include "AtomicFileWriter.h"
#include "CodePage.h"
#include "ProgramPaths.h"

#define SI_NO_CONVERSION
#define SI_IMPLEMENTATION // Debian's header keeps the template bodies behind this
#include <SimpleIni.h>

#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <filesystem>

namespace {

std::string absolutePath(const std::string& path) {
    std::error_code error;
    std::filesystem::path absolute = std::filesystem::absolute(path, error);
    return error ? path : absolute.lexically_normal().string();
}

bool digitValue(char c, int base, unsigned& digit) {
    if (c >= '0' && c <= '9')
        digit = static_cast<unsigned>(c - '0');
    else if (base == 16 && c >= 'a' && c <= 'f')
        digit = static_cast<unsigned>(c - 'a' + 10);
    else if (base == 16 && c >= 'A' && c <= 'F')
        digit = static_cast<unsigned>(c - 'A' + 10);
    else
        return false;
    return true;
}

// A line that holds a NUL or another control byte (tab aside) is not text: it is left out,
// so that it spoils only itself.
bool isGarbageLine(std::string_view line) {
    for (char c : line) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte < 0x20 && byte != '\t' && byte != '\r') || byte == 0x7F)
            return true;
    }
    return false;
}

// The file as UTF-8 text that SimpleIni can parse, line by line: a line that is valid UTF-8
// is taken as it is, any other line is Windows-1251 (the files of the old desks), converted
// to UTF-8; garbage lines are dropped. SimpleIni drops a line that is neither a comment, a
// section nor "key=value" (and its key-only mode mixes up values), so such a line gets its
// '=' and is kept as a key. Returns the number of lines dropped.
size_t normalisedText(const std::string& bytes, std::string& result) {
    result.clear();
    result.reserve(bytes.size() + bytes.size() / 4 + 16);
    size_t dropped = 0;
    std::string converted;
    size_t start = 0;
    while (start < bytes.size()) {
        size_t end = bytes.find('\n', start);
        const size_t next = end == std::string::npos ? bytes.size() : end + 1;
        std::string_view raw(bytes.data() + start, next - start);
        start = next;
        std::string_view body = raw.substr(0, raw.find_last_not_of("\r\n") + 1);
        if (isGarbageLine(body)) {
            ++dropped;
            continue;
        }
        if (!CodePage::isValidUtf8(body)) {
            converted = CodePage::toUtf8(body, CodePage::Ansi);
            body = converted;
        }
        size_t content = body.find_first_not_of(" \t");
        bool keyOnly = content != std::string_view::npos && body[content] != ';' &&
                       body[content] != '#' && body[content] != '[' &&
                       body.find('=') == std::string_view::npos;
        result.append(body);
        if (keyOnly)
            result += '=';
        result += '\n';
    }
    return dropped;
}

enum class FileRead { Read, Missing, Failed };

// The bytes of a regular file; a folder or any other thing in its place cannot be read.
FileRead readWholeFile(const std::string& path, std::string& bytes) {
    // Non-blocking, so that a pipe in its place cannot hang the program.
    int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (descriptor < 0)
        return errno == ENOENT ? FileRead::Missing : FileRead::Failed;
    struct stat info {};
    bool ok = ::fstat(descriptor, &info) == 0 && S_ISREG(info.st_mode);
    char buffer[65536];
    while (ok) {
        ssize_t count = ::read(descriptor, buffer, sizeof buffer);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0) {
            ok = count == 0;
            break;
        }
        bytes.append(buffer, static_cast<size_t>(count));
    }
    ::close(descriptor);
    return ok ? FileRead::Read : FileRead::Failed;
}

} // namespace

// The parsed file. SimpleIni keeps comments and the order of sections and keys.
class IniFile::Document {
public:
    Document() {
        m_ini.SetUnicode(true);
        // Duplicate keys are all kept, and the first one counts, as with the classic
        // profile readers; a write replaces them all by one key in the first one's place.
        m_ini.SetMultiKey(true);
        m_ini.SetMultiLine(false);
        m_ini.SetSpaces(false); // "key=value", as the classic profile functions write it
    }
    CSimpleIniA m_ini;
};

struct IniFile::Change {
    enum class Kind { Write, EraseKey, EraseSection };
    Kind kind;
    std::string section;
    std::string key;
    std::string value;
};

IniFile::IniFile(const std::string& path)
    : m_path(absolutePath(path))
    , m_document(std::make_unique<Document>()) {
    readFromDisk(*m_document);
}

IniFile::~IniFile() = default;

void IniFile::reload() {
    auto fresh = std::make_unique<Document>();
    readFromDisk(*fresh);
    for (const Change& change : m_pendingChanges)
        apply(change, *fresh);
    m_document = std::move(fresh);
}

void IniFile::readFromDisk(Document& into) {
    m_fileWasUnreadable = false;
    m_droppedLineCount = 0;
    std::string bytes;
    const FileRead outcome = readWholeFile(m_path, bytes);
    if (outcome == FileRead::Missing)
        return; // a missing file reads as empty
    if (outcome == FileRead::Failed) {
        m_fileWasUnreadable = true;
        return;
    }
    std::string text;
    m_droppedLineCount = normalisedText(bytes, text);
    if (into.m_ini.LoadData(text.data(), text.size()) < 0) {
        into.m_ini.Reset();
        m_fileWasUnreadable = true;
    }
}

void IniFile::apply(const Change& change, Document& document) {
    CSimpleIniA& ini = document.m_ini;
    switch (change.kind) {
    case Change::Kind::Write: {
        // A key the file has keeps its place and its spelling.
        std::string key = change.key;
        CSimpleIniA::TNamesDepend names;
        ini.GetAllKeys(change.section.c_str(), names);
        for (const auto& entry : names)
            if (::strcasecmp(entry.pItem, key.c_str()) == 0) {
                key = entry.pItem;
                break;
            }
        ini.SetValue(change.section.c_str(), key.c_str(), change.value.c_str(), nullptr, true);
        break;
    }
    case Change::Kind::EraseKey:
        ini.Delete(change.section.c_str(), change.key.c_str());
        break;
    case Change::Kind::EraseSection:
        ini.Delete(change.section.c_str(), nullptr);
        break;
    }
}

bool IniFile::hasSection(std::string_view section) const {
    return m_document->m_ini.GetSection(std::string(section).c_str()) != nullptr;
}

bool IniFile::hasKey(std::string_view section, std::string_view key) const {
    return m_document->m_ini.GetValue(std::string(section).c_str(), std::string(key).c_str()) !=
           nullptr;
}

std::vector<std::string> IniFile::keys(std::string_view section) const {
    CSimpleIniA::TNamesDepend names;
    m_document->m_ini.GetAllKeys(std::string(section).c_str(), names);
    names.sort(CSimpleIniA::Entry::LoadOrder());
    std::vector<std::string> result;
    result.reserve(names.size());
    for (const auto& entry : names)
        result.emplace_back(entry.pItem);
    return result;
}

std::string IniFile::readString(std::string_view section, std::string_view key,
                                std::string_view defaultValue) const {
    const char* value =
        m_document->m_ini.GetValue(std::string(section).c_str(), std::string(key).c_str());
    return value ? std::string(value) : std::string(defaultValue);
}

int IniFile::readInteger(std::string_view section, std::string_view key, int defaultValue) const {
    const char* text =
        m_document->m_ini.GetValue(std::string(section).c_str(), std::string(key).c_str());
    int value = 0;
    return text && parseInteger(text, value) ? value : defaultValue;
}

bool IniFile::readBool(std::string_view section, std::string_view key, bool defaultValue) const {
    return readInteger(section, key, defaultValue ? 1 : 0) != 0;
}

// Decimal within the range of int, or hexadecimal after "0x", "0X" or "$" with up to eight
// digits (read as 32 bits, so "$FFFFFFFF" is -1); either may carry a sign.
bool IniFile::parseInteger(std::string_view text, int& value) {
    size_t position = 0;
    bool negative = false;
    if (position < text.size() && (text[position] == '-' || text[position] == '+'))
        negative = text[position++] == '-';
    int base = 10;
    if (text.substr(position, 1) == "$") {
        base = 16;
        position += 1;
    } else if (text.substr(position, 2) == "0x" || text.substr(position, 2) == "0X") {
        base = 16;
        position += 2;
    }
    if (position == text.size())
        return false;
    uint64_t magnitude = 0;
    const uint64_t limit = base == 16 ? UINT32_MAX : uint64_t(INT_MAX) + (negative ? 1 : 0);
    for (; position < text.size(); ++position) {
        unsigned digit = 0;
        if (!digitValue(text[position], base, digit))
            return false;
        magnitude = magnitude * base + digit;
        if (magnitude > limit)
            return false;
    }
    int64_t signedValue = base == 16 ? static_cast<int64_t>(static_cast<int32_t>(magnitude))
                                     : static_cast<int64_t>(magnitude);
    if (negative)
        signedValue = -signedValue;
    value = static_cast<int>(static_cast<int32_t>(signedValue));
    return true;
}

bool IniFile::isValidName(std::string_view name) {
    if (name.empty() || name.front() == ' ' || name.back() == ' ' || name.front() == '\t' ||
        name.back() == '\t')
        return false;
    // What this program writes is UTF-8 text, one line per entry, that reads back as written.
    return name.find_first_of("[]=") == std::string_view::npos && isValidValue(name);
}

bool IniFile::isValidValue(std::string_view value) {
    // A control byte (a line break, a NUL, DEL...) would make its line one that reading
    // leaves out, and the entry would be lost at the next start.
    return !isGarbageLine(value) && value.find('\r') == std::string_view::npos &&
           CodePage::isValidUtf8(value);
}

bool IniFile::writeString(std::string_view section, std::string_view key, std::string_view value) {
    // A key line that begins with ';' or '#' reads back as a comment.
    const bool keyReadsAsComment = !key.empty() && (key.front() == ';' || key.front() == '#');
    if (!isValidName(section) || !isValidName(key) || keyReadsAsComment || !isValidValue(value))
        return false;
    Change change{Change::Kind::Write, std::string(section), std::string(key), std::string(value)};
    apply(change, *m_document);
    m_pendingChanges.push_back(std::move(change));
    return true;
}

bool IniFile::writeInteger(std::string_view section, std::string_view key, int value) {
    return writeString(section, key, std::to_string(value));
}

bool IniFile::writeBool(std::string_view section, std::string_view key, bool value) {
    return writeString(section, key, value ? "1" : "0");
}

void IniFile::eraseKey(std::string_view section, std::string_view key) {
    Change change{Change::Kind::EraseKey, std::string(section), std::string(key), {}};
    apply(change, *m_document);
    m_pendingChanges.push_back(std::move(change));
}

void IniFile::eraseSection(std::string_view section) {
    Change change{Change::Kind::EraseSection, std::string(section), {}, {}};
    apply(change, *m_document);
    m_pendingChanges.push_back(std::move(change));
}

IniSaveResult IniFile::save() {
    // Start from what is on disk now, so that edits made by hand since the last read are
    // kept; only the keys this program changed are replaced.
    reload();
    std::string text;
    // On a fresh account the per-user folder does not exist yet: the file comes into being
    // at the first save, and its folder with it.
    const std::string folder = m_path.substr(0, m_path.rfind('/') + 1);
    if (m_document->m_ini.Save(text) < 0 || !ProgramPaths::makeUserFolder(folder) ||
        !AtomicFileWriter::replaceFile(m_path, text))
        return IniSaveResult{false, "Unable to write to " + m_path};
    m_pendingChanges.clear();
    return {};
}

IniSaveResult IniFile::writeStringNow(std::string_view section, std::string_view key,
                                      std::string_view value) {
    if (!writeString(section, key, value))
        return IniSaveResult{false, "Unable to write to " + m_path};
    return save();
}
