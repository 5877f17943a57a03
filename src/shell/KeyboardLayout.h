#pragma once

#include <QString>

// The keyboard layout rule of the start: with the US English layout active, switch to the
// next installed one, so that an operator types Cyrillic at once. Only on X11 (XKB group
// lock); elsewhere, and under the offscreen platform, nothing happens.
namespace KeyboardLayout {

// True when an XKB group name names the US English layout ("English (US)").
bool isUsEnglishGroupName(const QString& groupName);

void leaveUsEnglishLayout();

} // namespace KeyboardLayout
