#pragma once

#include "CallRecord.h"

#include <QList>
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

// One row per call, newest first as given; texts as the window shows them. withDesk: in
// the room's columns.
std::shared_ptr<const ResultCopy> tableOf(const QList<CallRecord>& calls, bool withDesk = false);

// "12", "ищется", "ошибка", "не искали"; empty when the directory was not chosen.
QString outcomeText(const DirectorySearchRecord* search);
// "стартер", "командная строка", with the line in parentheses when known.
QString sourceText(const CallSource& source);

} // namespace CallJournalTable
