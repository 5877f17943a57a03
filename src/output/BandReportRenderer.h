#pragma once

#include "PrintedReportLayout.h"
#include "ProgressSchedule.h"

#include <QString>

class QPagedPaintDevice;
class Selection;

// Draws a selection as a paged report on any paged device (a printer, the preview's
// printer, a PDF writer): A4 portrait, a frame around the printable area of every page,
// the page header and column header at the top of every page, one detail band per record.
// Records are drawn as they are read, so a large result is never held whole.
class BandReportRenderer {
public:
    enum class Result { Completed, Cancelled, Failed };

    struct Outcome {
        Result result = Result::Completed;
        int pageCount = 0;
        qint64 recordCount = 0;
        QString errorText;
    };

    // headerCaption: the page header text that the directory's last search wrote.
    BandReportRenderer(const PrintedReportLayout& layout, QString headerCaption);

    // Gives the device the report's page: A4 portrait with the layout's margins.
    void setUpPage(QPagedPaintDevice& device) const;

    // Sets up the page and draws every record, the whole report once per copy (for a
    // printer that cannot repeat a job itself). An empty selection draws no page at all.
    Outcome render(const Selection& selection, QPagedPaintDevice& device,
                   const ProgressCallback& progress = {}, int copies = 1) const;

private:
    const PrintedReportLayout& m_layout;
    QString m_headerCaption;
};
