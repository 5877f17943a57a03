#pragma once

class QCoreApplication;

// The shell speaks Russian whatever the locale it is started in (mgetty starts it in the C
// locale): Qt's own texts (the file, print and preview dialogs, the overwrite question, the
// standard buttons) from the translations that Qt is installed with (Debian:
// qt6-translations-l10n), the texts those leave in English (the file dialog's "Folder",
// "KiB" and dates), and numbers and dates in the Russian form where the locale's language
// is another ("67 (4,1 Кб)", never "67 (4.1 Кб)"). A Russian locale of any country is kept.
// Returns false, and Qt keeps its English texts, when Qt's translations are not there.
bool installQtTranslations(QCoreApplication& application);
