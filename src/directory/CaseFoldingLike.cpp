#include "CaseFoldingLike.h"

#include <QSqlDatabase>
#include <QSqlDriver>
#include <QVariant>

#include <sqlite3.h>

#include <cstring>

namespace {

// Decodes one UTF-8 code point and advances p. A malformed byte stands for itself, so that
// bad data still compares byte by byte instead of stopping the match.
inline char32_t decodeUtf8(const unsigned char*& p, const unsigned char* end) {
    const unsigned char lead = *p;
    if (lead < 0x80) {
        ++p;
        return lead;
    }
    int extra = 0;
    char32_t cp = 0;
    if ((lead & 0xE0) == 0xC0) {
        extra = 1;
        cp = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
        extra = 2;
        cp = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
        extra = 3;
        cp = lead & 0x07;
    } else {
        ++p;
        return 0xDC00 + lead; // a lone byte, kept apart from real characters
    }
    if (end - p <= extra) {
        ++p;
        return 0xDC00 + lead;
    }
    for (int i = 1; i <= extra; ++i) {
        if ((p[i] & 0xC0) != 0x80) {
            ++p;
            return 0xDC00 + lead;
        }
        cp = (cp << 6) | (p[i] & 0x3F);
    }
    p += extra + 1;
    return cp;
}

// Lower case of the letters an operator types: Latin, Latin-1 and Cyrillic.
inline char32_t foldCase(char32_t c) {
    if (c < 0x80)
        return (c >= 'A' && c <= 'Z') ? c + 32 : c;
    if (c >= 0x0410 && c <= 0x042F) // А..Я
        return c + 0x20;
    if (c >= 0x0400 && c <= 0x040F) // Ѐ..Џ, Ё among them
        return c + 0x50;
    if (c >= 0x00C0 && c <= 0x00DE && c != 0x00D7)
        return c + 0x20;
    return c;
}

void likeFunction(sqlite3_context* context, int argc, sqlite3_value** argv) {
    for (int i = 0; i < argc; ++i) {
        if (sqlite3_value_type(argv[i]) == SQLITE_NULL)
            return; // like with a null operand is null, as in SQL
    }
    char32_t escape = 0;
    if (argc == 3) {
        const auto* text = sqlite3_value_text(argv[2]);
        const int bytes = sqlite3_value_bytes(argv[2]);
        const unsigned char* p = text;
        if (bytes > 0)
            escape = decodeUtf8(p, text + bytes);
        if (bytes == 0 || p != text + bytes) {
            sqlite3_result_error(context, "ESCAPE expression must be a single character", -1);
            return;
        }
    }
    const auto* pattern = reinterpret_cast<const char*>(sqlite3_value_text(argv[0]));
    const int patternBytes = sqlite3_value_bytes(argv[0]);
    const auto* value = reinterpret_cast<const char*>(sqlite3_value_text(argv[1]));
    const int valueBytes = sqlite3_value_bytes(argv[1]);
    if (!pattern || !value) {
        sqlite3_result_error_nomem(context);
        return;
    }
    const bool matches =
        caseFoldingLikeMatches(std::string_view(pattern, std::size_t(patternBytes)),
                               std::string_view(value, std::size_t(valueBytes)), escape);
    sqlite3_result_int(context, matches ? 1 : 0);
}

} // namespace

bool caseFoldingLikeMatches(std::string_view patternText, std::string_view valueText,
                            char32_t escape) {
    auto* p = reinterpret_cast<const unsigned char*>(patternText.data());
    const auto* patternEnd = p + patternText.size();
    auto* s = reinterpret_cast<const unsigned char*>(valueText.data());
    const auto* valueEnd = s + valueText.size();

    // Where to resume after the last "%": the pattern just after it, and the value position
    // it has swallowed up to. Backtracking only to the last "%" is enough for like patterns.
    const unsigned char* resumePattern = nullptr;
    const unsigned char* resumeValue = nullptr;

    while (true) {
        if (p < patternEnd) {
            const unsigned char* next = p;
            char32_t pc = decodeUtf8(next, patternEnd);
            bool literal = false;
            if (escape != 0 && pc == escape) {
                if (next >= patternEnd)
                    return false; // an escape with nothing after it matches nothing
                pc = decodeUtf8(next, patternEnd);
                literal = true;
            }
            if (!literal && pc == '%') {
                p = next;
                resumePattern = p;
                resumeValue = s;
                continue;
            }
            if (s < valueEnd) {
                const unsigned char* valueNext = s;
                const char32_t sc = decodeUtf8(valueNext, valueEnd);
                if ((!literal && pc == '_') || foldCase(pc) == foldCase(sc)) {
                    p = next;
                    s = valueNext;
                    continue;
                }
            }
        } else if (s == valueEnd) {
            return true;
        }
        if (!resumePattern || resumeValue >= valueEnd)
            return false;
        decodeUtf8(resumeValue, valueEnd);
        p = resumePattern;
        s = resumeValue;
    }
}

bool hasNoOtherCase(char32_t c) {
    if (c < 0x80)
        return !((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'));
    if (c >= 0x00C0 && c <= 0x00FE)
        return c == 0x00D7 || c == 0x00F7 || c == 0x00DF; // ×, ÷ and ß have no other case here
    return !(c >= 0x0400 && c <= 0x045F);
}

bool registerCaseFoldingLike(sqlite3* handle, QString* error) {
    if (!handle) {
        if (error)
            *error = QStringLiteral("no SQLite handle");
        return false;
    }
    const int flags = SQLITE_UTF8 | SQLITE_DETERMINISTIC;
    for (int argc : {2, 3}) {
        const int rc = sqlite3_create_function_v2(handle, "like", argc, flags, nullptr,
                                                  likeFunction, nullptr, nullptr, nullptr);
        if (rc != SQLITE_OK) {
            if (error)
                *error = QString::fromUtf8(sqlite3_errmsg(handle));
            return false;
        }
    }
    return true;
}

sqlite3* sqliteHandleOf(const QSqlDatabase& database) {
    if (!database.driver())
        return nullptr;
    const QVariant handle = database.driver()->handle();
    if (!handle.isValid() || std::strcmp(handle.typeName(), "sqlite3*") != 0)
        return nullptr;
    return *static_cast<sqlite3* const*>(handle.constData());
}
