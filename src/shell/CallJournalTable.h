#pragma once

#include "CallRecord.h"

#include <QList>
#include <QLocale>
#include <QString>
#include <memory>

class ResultCopy;
struct DirectoryDescription;
struct TextReportLayout;

// The call journal presented as a table of its own columns, so that the journal window, its
// text report and its clipboard copy use the same grid model and output code as a
// directory's selection.
namespace CallJournalTable {

// The journal's columns: time, number, source, the two directories' outcomes, the first
// found name. Field names "time", "number", "source", "private", "plants", "found".
const DirectoryDescription& description();
const TextReportLayout& textReportLayout();
int numberColumn();
// The room's calls, every desk's: the same columns with "desk" ("Пульт") after the time.
const DirectoryDescription& roomDescription();
const TextReportLayout& roomTextReportLayout();

// The locale of the journal's dates and numbers: the program's, Russian where it is C.
QLocale locale();

// One row per call, newest first as given; texts as the window shows them. withDesk: in
// the room's columns.
std::shared_ptr<const ResultCopy> tableOf(const QList<CallRecord>& calls, bool withDesk = false);
// The texts of one call's row, in column order.
QStringList rowTexts(const CallRecord& call);

// "12", "ищется", "ошибка", "не искали"; empty when the directory was not chosen.
QString outcomeText(const DirectorySearchRecord* search);
// "стартер", "командная строка", with the line in parentheses when known (the starter's
// words for it in Russian: "number" is "номер в командной строке", "pbx" "АТС").
QString sourceText(const CallSource& source);

} // namespace CallJournalTable
