#pragma once

class IniFile;

#include <QString>

// The journal's settings in Quorvex.ini, section [Call Journal]: Keep Days=90, the days a call
// is kept (a value out of range is brought into it); and for a room of desks, Connection (the
// server journal, a PostgreSQL setting of the same forms as [Database] Connection; none when
// missing) and Desk (this desk's name on the server; the host name when missing). The shell
// only reads the last two: an administrator writes them.
namespace CallJournalSettings {

inline constexpr const char* Section = "Call Journal";
inline constexpr const char* KeepDaysKey = "Keep Days";
inline constexpr const char* ConnectionKey = "Connection";
inline constexpr const char* DeskKey = "Desk";

int readKeepDays(const IniFile& file);
// In memory until the file is saved.
void writeKeepDays(IniFile& file, int days);
QString readServerConnection(const IniFile& file);
QString readDesk(const IniFile& file);

} // namespace CallJournalSettings
