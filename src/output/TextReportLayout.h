#pragma once

#include "DirectoryDescription.h"

#include <QList>
#include <QString>

// The fixed-column layout of a directory's text report file: its heading lines and record
// columns. One table per directory; the writer has no directory-specific code.
struct TextReportColumn {
    QString field;    // result column whose value fills the column
    int width;        // characters the value is padded to; a longer value is written whole
    bool padded;      // false: written as is (only the last column of a line)
    QString heading;  // column title in the heading line
    int headingWidth; // characters the title is padded to in the heading line
};

struct TextReportLayout {
    QString title;         // heading line 1
    QString dateLead;      // heading line 2 starts with it, then the date
    QString countLead;     // then this, then the counter text
    bool wholeCounterText; // true: the counter caption whole; false: its first word only
    QList<TextReportColumn> columns;

    // Heading line 4: every column title padded to its heading width.
    QString columnHeading() const;
    // Heading line 2 for the given date text and record-counter caption.
    QString dateLine(const QString& date, const QString& counterCaption) const;
};

// Appended after the last record line written when the operator cancels.
extern const QString CancelledNotice; // "     ... Прервано пользователем ..."

const TextReportLayout& textReportLayout(DirectoryId id);

// The record count of a counter caption ("1234 (115,7 Кб)"): its first blank-delimited word.
QString counterCount(const QString& counterCaption);
