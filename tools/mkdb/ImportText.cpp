/*
 * Chooses one encoding for a whole file and then turns its values into UTF-8 one by one. The
 * constructor also notes whether the content holds anything to repair, which lets decode skip the
 * search in files that have nothing. The result of decode views either the value or the caller's
 * storage, so it lasts only as long as both are left unchanged.
 */
#include "ImportText.h"

#include "CodePage.h"

#include <cstring>

namespace {

// The length of the well-formed UTF-8 sequence at the start of bytes, 0 when there is none.
std::size_t sequenceLength(std::string_view bytes) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
    const unsigned char lead = byte(0);
    if (lead < 0x80)
        return 1;
    std::size_t length = 0;
    // The second byte has a narrower range after some leads, which shuts out overlong forms,
    // surrogates and code points above U+10FFFF. ED A0 80 is refused because A0 is above 9F.
    unsigned char low = 0x80, high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF)
        length = 2;
    else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else
        return 0;
    if (bytes.size() < length || byte(1) < low || byte(1) > high)
        return 0;
    for (std::size_t i = 2; i < length; ++i)
        if (byte(i) < 0x80 || byte(i) > 0xBF)
            return 0;
    return length;
}

bool holdsNul(std::string_view bytes) {
    return std::memchr(bytes.data(), '\0', bytes.size()) != nullptr;
}

} // namespace

FileText::FileText(std::string_view content, bool byteOrderMark, SourceEncoding option) {
    const bool valid = CodePage::isValidUtf8(content);
    if (option == SourceEncoding::Detect)
        m_windows1251 = !byteOrderMark && !valid;
    else
        m_windows1251 = option == SourceEncoding::Windows1251;
    // 0x98 is the one byte that Windows-1251 assigns to no character.
    m_mayNeedRepair = m_windows1251
                          ? (std::memchr(content.data(), 0x98, content.size()) || holdsNul(content))
                          : !valid || holdsNul(content);
}

std::string_view FileText::decode(std::string_view value, std::string& storage,
                                  bool& repaired) const {
    repaired = false;
    if (!m_windows1251) {
        if (!m_mayNeedRepair || (CodePage::isValidUtf8(value) && !holdsNul(value)))
            return value;
        storage.clear();
        while (!value.empty()) {
            // A NUL is given length 0 although it is valid UTF-8, so it is replaced too. One byte
            // is dropped at a time: 41 FF 42 becomes "A?B".
            const std::size_t length = value[0] == '\0' ? 0 : sequenceLength(value);
            storage.append(length ? value.substr(0, length) : std::string_view("?"));
            value.remove_prefix(length ? length : 1);
            repaired = repaired || length == 0;
        }
        return storage;
    }
    storage.clear();
    CodePage::appendToUtf8(storage, value, CodePage::Page::Windows1251);
    if (m_mayNeedRepair && (std::memchr(value.data(), 0x98, value.size()) || holdsNul(value))) {
        for (char& c : storage)
            if (c == '\0')
                c = '?';
        repaired = true;
    }
    return storage;
}
