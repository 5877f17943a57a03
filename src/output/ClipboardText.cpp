#include "ClipboardText.h"

#include "Selection.h"
#include "TextReportLayout.h"

#include <limits>
#include <new>

QList<ClipboardColumn> clipboardColumns(const DirectoryDescription& directory,
                                        const QStringList& gridColumnOrder) {
    QList<ClipboardColumn> columns;
    for (const QString& field : gridColumnOrder) {
        const int index = directory.resultColumnIndex(field);
        if (index >= 0)
            columns.append({field, directory.resultColumns[index].declaredLength + 1});
    }
    return columns;
}

qsizetype ClipboardTextBuilder::lineLength() const {
    qsizetype length = 2;
    for (const ClipboardColumn& column : m_columns)
        length += column.slotWidth;
    return length;
}

ClipboardTextBuilder::Outcome ClipboardTextBuilder::build(const Selection& selection,
                                                          const ProgressCallback& progress) const {
    const DirectoryDescription& directory = selection.description();
    QList<int> valueIndexes;
    for (const ClipboardColumn& column : m_columns)
        valueIndexes.append(directory.resultColumnIndex(column.field));

    Outcome outcome;
    const qint64 recordCount = selection.recordCount();
    const qsizetype line = lineLength();
    const qsizetype trailer = 2 + CancelledNotice.size();
    if (recordCount > (std::numeric_limits<qsizetype>::max() / 2 - trailer) / line) {
        outcome.result = Result::OutOfMemory;
        return outcome;
    }
    QString& text = outcome.text;
    try {
        text.reserve(recordCount * line + trailer);
    } catch (const std::bad_alloc&) {
        outcome.result = Result::OutOfMemory;
        return outcome;
    }

    const ProgressSchedule schedule(recordCount);
    qint64 done = 0;
    const bool read = selection.forEachRecord(
        [&](qint64, const QStringList& values) {
            for (qsizetype i = 0; i < valueIndexes.size(); ++i) {
                const int slot = m_columns[i].slotWidth;
                const int index = valueIndexes[i];
                QStringView value = index >= 0 && index < values.size() ? QStringView(values[index])
                                                                        : QStringView();
                // A value as long as its slot would touch the next one: keep one blank.
                if (value.size() >= slot)
                    value = value.first(slot - 1);
                text.append(value);
                text.resize(text.size() + (slot - value.size()), QLatin1Char(' '));
            }
            text += QLatin1String("\r\n");
            ++done;
            if (schedule.isReportPoint(done) && progress && !progress(schedule.position(done))) {
                text += QLatin1String("\r\n");
                text += CancelledNotice;
                outcome.result = Result::Cancelled;
                return false;
            }
            return true;
        },
        &outcome.errorText);
    if (!read && outcome.result != Result::Cancelled) {
        outcome.result = Result::Failed;
        outcome.text.clear();
    }
    return outcome;
}
