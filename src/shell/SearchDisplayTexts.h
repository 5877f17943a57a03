#pragma once

#include <QString>
#include <QStringList>

// Texts of a directory page's search display, kept apart from the widgets so that their
// rules are plain functions.
namespace SearchDisplayTexts {

inline const QString SelectingStatus = QStringLiteral("Отбор... ");
inline const QString CopyingStatus = QStringLiteral("Копирование...");
inline const QString SortingStatus = QStringLiteral("Сортировка...");
inline const QString SearchCaption = QStringLiteral("Выполнить запрос (Enter)");
inline const QString NoCopySearchCaption = QStringLiteral("Запрос без копии (Enter)");
inline const QString ResetCaption = QStringLiteral("Сброс (Esc)");
inline const QString AbortCaption = QStringLiteral("Прервать (Esc)");
inline const QString AbortedByOperator = QStringLiteral("Прервано пользователем");
// Added to an open fault box, followed by the count of faults of the same directory since
// it opened.
inline const QString RepeatedFaultsLead =
    QStringLiteral("\r\n\r\nЕщё ошибок, пока открыто это окно: ");

// While a search runs: "Отбор...  (00:03:25)": minutes, seconds, hundredths; hours not shown.
QString runningStatus(const QString& statusText, qint64 elapsedMs);
// After it: "Затрачено: 01:05.37".
QString spentTime(qint64 elapsedMs);

// The first blank-delimited word of a counter caption: the record count.
QString counterCount(const QString& caption);

// The order after a click on the title of `field`: a name that is already in the order, or
// an empty order, starts anew; any other is appended. Names are cut to 11 characters.
QString sortOrderAfterClick(const QString& sortOrder, const QString& field);
// The fields of a ";"-separated order, empty pieces skipped.
QStringList sortOrderFields(const QString& sortOrder);

} // namespace SearchDisplayTexts
