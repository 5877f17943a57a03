#pragma once

#include "BandReportRenderer.h"
#include "ProgressSchedule.h"
#include "Selection.h"

#include <QImage>
#include <QPageLayout>
#include <mutex>
#include <vector>

// The pages of a printed report, for a preview that shows any size of selection: one walk
// finds where each page begins (measuring the bands as the printer does, drawing nothing),
// and any page whose beginning is known is drawn on its own, on any thread. Nothing is held
// but the first record of each page; the selection is a snapshot that nobody changes.
class ReportPages {
public:
    // The printer's resolution (QPrinter::HighResolution): the preview breaks its pages where
    // the printed report does.
    static constexpr int DotsPerInch = 1200;

    ReportPages(const PrintedReportLayout& layout, QString headerCaption, SelectionPtr selection);

    const PrintedReportLayout& layout() const { return m_layout; }
    const QPageLayout& pageLayout() const { return m_page; }
    const SelectionPtr& selection() const { return m_selection; }

    // Walks the selection once, first record to last; the progress callback may stop it.
    // Run it once, on one thread; the other members may be used meanwhile from any thread.
    BandReportRenderer::Result layOut(const ProgressCallback& progress = {});

    // Pages whose beginning is known so far, and whether that is all of them.
    int pagesFound() const;
    bool isComplete() const;

    // Page index (from 0) drawn as an image of that width; a null image for a page not
    // found (yet).
    QImage render(int page, int widthPixels) const;

private:
    const PrintedReportLayout& m_layout;
    QString m_headerCaption;
    SelectionPtr m_selection;
    QPageLayout m_page;
    mutable std::mutex m_mutex;
    std::vector<qint64> m_pageStarts; // first record of each page
    bool m_complete = false;
};
