/*
 * Applies the same limits on reading and writing the number of days, so a stored 0 is read as 1
 * and 5000 is written as 3650.
 */
#include "CallJournalSettings.h"

#include "CallJournal.h"
#include "IniFile.h"

#include <algorithm>

int CallJournalSettings::readKeepDays(const IniFile& file) {
    return std::clamp(file.readInteger(Section, KeepDaysKey, CallJournal::DefaultKeepDays),
                      CallJournal::MinKeepDays, CallJournal::MaxKeepDays);
}

void CallJournalSettings::writeKeepDays(IniFile& file, int days) {
    file.writeInteger(Section, KeepDaysKey,
                      std::clamp(days, CallJournal::MinKeepDays, CallJournal::MaxKeepDays));
}
