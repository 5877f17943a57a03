#pragma once

#include "CodePage.h"

// The two code pages a text report file can be written in.
enum class TextCodePage {
    Ansi, // Windows-1251
    Oem   // CP866
};

inline CodePage::Page codePageOf(TextCodePage codePage) {
    return codePage == TextCodePage::Ansi ? CodePage::Ansi : CodePage::Oem;
}
