/*
 * Turns call records into rows of text under a fixed set of columns, and gives those columns a
 * description and a text report layout. makeDescription is the one place that lists the columns;
 * makeLayout derives the report's widths and titles from it, and rowTexts has to give its texts in
 * the same order. The desk's and the room's tables differ by one column at index 1, which
 * makeDescription and tableOf each insert for themselves. Descriptions and layouts are built on
 * first use and shared from then on.
 */
#include "CallJournalTable.h"

#include "DirectoryDescription.h"
#include "ResultCopy.h"
#include "TextReportLayout.h"

#include <QHash>
#include <QLocale>

namespace {

// The keys by which rowTexts asks a call for its search in each directory.
const QString PrivateName = QStringLiteral("Private");
const QString PlantsName = QStringLiteral("Plants");

// withDesk: the room's calls, every desk's, with the desk after the time.
DirectoryDescription makeDescription(bool withDesk) {
    DirectoryDescription d;
    // Not a directory: the id only satisfies the type; nothing searches this table.
    d.id = DirectoryId::Private;
    d.name = QStringLiteral("CallJournal");
    d.resultColumns = {
        {QStringLiteral("time"), QString(), 19, QStringLiteral("Время")},
        {QStringLiteral("number"), QString(), 20, QStringLiteral("Номер")},
        {QStringLiteral("source"), QString(), 20, QStringLiteral("Откуда")},
        {QStringLiteral("private"), QString(), 10, QStringLiteral("Квартирные")},
        {QStringLiteral("plants"), QString(), 11, QStringLiteral("Предприятия")},
        {QStringLiteral("found"), QString(), 52, QStringLiteral("Найдено")},
    };
    // Has to come before the loop below, which copies the field order, and has to stay at index 1,
    // where tableOf puts the desk's text.
    if (withDesk)
        d.resultColumns.insert(1, {QStringLiteral("desk"), QString(), 16, QStringLiteral("Пульт")});
    for (const ResultColumn& column : d.resultColumns)
        d.gridColumnOrder << column.field;
    d.directoryTitle = QStringLiteral("Журнал звонков");
    return d;
}

TextReportLayout makeLayout(const DirectoryDescription& description) {
    TextReportLayout layout;
    layout.title = QStringLiteral("      *** Журнал звонков ***");
    layout.dateLead = QStringLiteral("        Дата отчёта: ");
    layout.countLead = QStringLiteral(", всего звонков: ");
    layout.wholeCounterText = false;
    const QList<ResultColumn>& columns = description.resultColumns;
    for (qsizetype i = 0; i < columns.size(); ++i) {
        const bool last = i == columns.size() - 1;
        // One more than the declared length: the time column's 19 gives 20 in the report.
        const int width = columns[i].declaredLength + 1;
        layout.columns.append({columns[i].field, width, !last, columns[i].gridTitle, width});
    }
    return layout;
}

// The record holds UTC and the row shows local time. The date follows the locale while the time is
// fixed to seconds, so a date in the form dd.MM.yyyy gives 10 + 1 + 8 = 19 characters, the length
// declared for the column.
QString timeText(const QDateTime& utc) {
    const QDateTime local = utc.toLocalTime();
    const QLocale locale = CallJournalTable::locale();
    return locale.toString(local.date(), QLocale::ShortFormat) + QLatin1Char(' ') +
           locale.toString(local.time(), QStringLiteral("HH:mm:ss"));
}

// Goes through the searches in their recorded order and passes over those without a name, so a
// later directory's name is shown when an earlier one has none.
QString firstFound(const CallRecord& call) {
    for (const DirectorySearchRecord& search : call.searches)
        if (!search.firstFound.isEmpty())
            return search.firstFound;
    return QString();
}

} // namespace

// A local static is initialised once even when two threads arrive together, which matters because
// tableOf also runs on the window's builder thread. The reference stays valid while the window's
// outputs keep it.
const DirectoryDescription& CallJournalTable::description() {
    static const DirectoryDescription description = makeDescription(false);
    return description;
}

const TextReportLayout& CallJournalTable::textReportLayout() {
    static const TextReportLayout layout = makeLayout(description());
    return layout;
}

const DirectoryDescription& CallJournalTable::roomDescription() {
    static const DirectoryDescription description = makeDescription(true);
    return description;
}

const TextReportLayout& CallJournalTable::roomTextReportLayout() {
    static const TextReportLayout layout = makeLayout(roomDescription());
    return layout;
}

QLocale CallJournalTable::locale() {
    const QLocale locale;
    // Started by mgetty or a PBX with no locale set (C), the desk still reads Russian dates.
    return locale.language() == QLocale::C ? QLocale(QLocale::Russian, QLocale::Russia) : locale;
}

// This is 1 and holds for the desk's columns only: in the room's columns the desk moves the number
// to 2, so look it up in roomDescription there.
int CallJournalTable::numberColumn() {
    return description().resultColumnIndex(QStringLiteral("number"));
}

// A finished search without rows shows "0", which keeps it apart from a directory with no search
// record, shown as an empty text.
QString CallJournalTable::outcomeText(const DirectorySearchRecord* search) {
    if (!search)
        return QString();
    switch (search->state) {
    case DirectorySearchRecord::State::Searching:
        return QStringLiteral("ищется");
    case DirectorySearchRecord::State::Found:
        return locale().toString(search->rows);
    case DirectorySearchRecord::State::Failed:
        return QStringLiteral("ошибка");
    case DirectorySearchRecord::State::Skipped:
        return QStringLiteral("не искали");
    }
    return QString();
}

// A line without an entry in SourceWords falls back to itself: a starter's call with "ttyS0" gives
// "стартер (ttyS0)", one with "pbx" gives "стартер (АТС)".
QString CallJournalTable::sourceText(const CallSource& source) {
    QString text = source.kind == CallSource::Kind::CommandLine ? QStringLiteral("командная строка")
                                                                : QStringLiteral("стартер");
    // The starter's own words for where a number came from, in the operator's language; a
    // line's device name ("ttyS0") stays as it is.
    static const QHash<QString, QString> SourceWords{
        {QStringLiteral("number"), QStringLiteral("номер в командной строке")},
        {QStringLiteral("pbx"), QStringLiteral("АТС")},
    };
    if (!source.line.isEmpty())
        text +=
            QStringLiteral(" (") + SourceWords.value(source.line, source.line) + QLatin1Char(')');
    return text;
}

// The order here is the order of resultColumns in makeDescription; a column added or moved there
// has to be added or moved here too.
QStringList CallJournalTable::rowTexts(const CallRecord& call) {
    return {timeText(call.receivedAt),
            call.number,
            sourceText(call.source),
            outcomeText(call.search(PrivateName)),
            outcomeText(call.search(PlantsName)),
            firstFound(call)};
}

// Works only on its arguments and the shared constant descriptions, so the window can call it from
// its builder thread as well as from the GUI thread.
std::shared_ptr<const ResultCopy> CallJournalTable::tableOf(const QList<CallRecord>& calls,
                                                            bool withDesk) {
    QList<QStringList> records;
    records.reserve(calls.size());
    for (const CallRecord& call : calls) {
        QStringList record = rowTexts(call);
        if (withDesk)
            record.insert(1, call.desk);
        records.append(record);
    }
    return ResultCopy::fromRecords(withDesk ? roomDescription() : description(), records);
}
