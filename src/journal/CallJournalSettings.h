#pragma once

class IniFile;

// The journal's one setting in Quorvex.ini: [Call Journal] Keep Days=90, the days a call is
// kept; a value out of range is brought into it.
namespace CallJournalSettings {

inline constexpr const char* Section = "Call Journal";
inline constexpr const char* KeepDaysKey = "Keep Days";

int readKeepDays(const IniFile& file);
// In memory until the file is saved.
void writeKeepDays(IniFile& file, int days);

} // namespace CallJournalSettings
