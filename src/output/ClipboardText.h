#pragma once

#include "ProgressSchedule.h"

#include <QList>
#include <QString>
#include <QStringList>

struct DirectoryDescription;
class Selection;

// One column of the clipboard text: the field and its slot, the field's declared length
// plus one, so every value is followed by at least one blank.
struct ClipboardColumn {
    QString field;
    int slotWidth;
};

// The slots for the grid's columns in the grid's current order (field names).
QList<ClipboardColumn> clipboardColumns(const DirectoryDescription& directory,
                                        const QStringList& gridColumnOrder);

// Builds the plain text that a clipboard copy of a selection puts on the clipboard: one
// line per record, the slots of all columns then CR LF; no heading.
class ClipboardTextBuilder {
public:
    enum class Result { Completed, Cancelled, OutOfMemory };

    struct Outcome {
        Result result = Result::Completed;
        QString text;
    };

    ClipboardTextBuilder(QList<ClipboardColumn> columns)
        : m_columns(std::move(columns)) {}

    // Characters of one line, CR LF included.
    qsizetype lineLength() const;

    // The whole text is reserved before the first record is read, so a copy too large for
    // memory fails at once with OutOfMemory and nothing read.
    Outcome build(const Selection& selection, const ProgressCallback& progress = {}) const;

private:
    QList<ClipboardColumn> m_columns;
};
