#pragma once

#include "ProgressSchedule.h"
#include "ReportEncoding.h"

#include <QString>

class QIODevice;
class Selection;
struct TextReportLayout;

// Writes a directory's selection as a fixed-column text report (heading, one line per
// record, CR LF after every line, no byte-order mark) into an open device.
class TextReportWriter {
public:
    enum class Result { Completed, Cancelled, Failed };

    struct Outcome {
        Result result = Result::Completed;
        qint64 recordsWritten = 0;
        QString errorText; // Failed: why the records or the device failed
    };

    // date: the report date as shown; counterCaption: the directory's record counter text.
    TextReportWriter(TextCodePage codePage, QString date, QString counterCaption);

    // Walks the selection once, first to last. At every report point the progress callback
    // gets the bar position; when it returns false the cancellation notice ends the file.
    Outcome write(const Selection& selection, QIODevice& device,
                  const ProgressCallback& progress = {}) const;
    // The same walk with a layout of the caller's own, for a table that is not one of the
    // directories (its columns name the selection's result columns).
    Outcome write(const Selection& selection, const TextReportLayout& layout, QIODevice& device,
                  const ProgressCallback& progress = {}) const;

private:
    TextCodePage m_codePage;
    QString m_date;
    QString m_counterCaption;
};
