/*
 * Reads and writes the call journal's ini values and tidies them on the way: the day count is
 * clamped both when read and when written, and texts lose their outer blanks.
 */
#include "CallJournalSettings.h"

#include "CallJournal.h"
#include "IniFile.h"

#include <QSysInfo>

#include <algorithm>

int CallJournalSettings::readKeepDays(const IniFile& file) {
    return std::clamp(file.readInteger(Section, KeepDaysKey, CallJournal::DefaultKeepDays),
                      CallJournal::MinKeepDays, CallJournal::MaxKeepDays);
}

void CallJournalSettings::writeKeepDays(IniFile& file, int days) {
    file.writeInteger(Section, KeepDaysKey,
                      std::clamp(days, CallJournal::MinKeepDays, CallJournal::MaxKeepDays));
}

QString CallJournalSettings::readServerConnection(const IniFile& file) {
    return QString::fromStdString(file.readString(Section, ConnectionKey)).trimmed();
}

QString CallJournalSettings::readDesk(const IniFile& file) {
    const QString desk = QString::fromStdString(file.readString(Section, DeskKey)).trimmed();
    // Tested after trimming, so an entry of blanks alone also falls back to the host name.
    return desk.isEmpty() ? QSysInfo::machineHostName() : desk;
}
