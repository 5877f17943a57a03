#pragma once

class QCoreApplication;

// Qt's own texts (the file, print and preview dialogs, the overwrite question, the standard
// buttons) in Russian, the language of every window of the shell. Loaded from the
// translations that Qt is installed with (Debian: qt6-translations-l10n); returns false,
// and Qt keeps its English texts, when they are not there.
bool installQtTranslations(QCoreApplication& application);
