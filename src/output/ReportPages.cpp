/*
 * Splits a selection into A4 pages and draws single pages on request. layOut measures every detail
 * band and notes the record that opens each new page; render starts from such a noted record and
 * paints until the page is full. The two share only m_pageStarts and m_complete, both under
 * m_mutex, so drawing can go on while the walk still runs.
 */
#include "ReportPages.h"

#include "BandPainter.h"

#include <QPageSize>

ReportPages::ReportPages(const PrintedReportLayout& layout, QString headerCaption,
                         SelectionPtr selection)
    : m_layout(layout)
    , m_headerCaption(std::move(headerCaption))
    , m_selection(std::move(selection))
    , m_page(QPageSize(QPageSize::A4), QPageLayout::Portrait, layout.margins,
             QPageLayout::Millimeter) {
    // The first page begins with the first record: it can be drawn before the walk starts.
    if (m_selection->recordCount() > 0)
        m_pageStarts.push_back(0);
}

BandReportRenderer::Result ReportPages::layOut(const ProgressCallback& progress) {
    BandPainter painter(m_layout, m_selection->description(), m_headerCaption);
    painter.beginMeasuring(m_page, DotsPerInch);
    const qint64 recordCount = m_selection->recordCount();
    const ProgressSchedule schedule(recordCount);
    BandReportRenderer::Result result = BandReportRenderer::Result::Completed;
    m_selection->forEachRecord([&](qint64 index, const QStringList& values) {
        if (painter.drawDetail(values) == BandPainter::Placed::OnNewPage) {
            std::lock_guard lock(m_mutex);
            // Record 0 has its entry from the constructor; this adds the later pages in ascending
            // order, so the vector index is the page index.
            m_pageStarts.push_back(index);
        }
        const qint64 done = index + 1;
        if (progress && schedule.isReportPoint(done) && !progress(schedule.position(done))) {
            result = BandReportRenderer::Result::Cancelled;
            return false;
        }
        return true;
    });
    painter.end();
    std::lock_guard lock(m_mutex);
    // A cancelled walk leaves this false, while the pages found up to then can still be drawn.
    m_complete = result == BandReportRenderer::Result::Completed;
    return result;
}

int ReportPages::pagesFound() const {
    std::lock_guard lock(m_mutex);
    return int(m_pageStarts.size());
}

bool ReportPages::isComplete() const {
    std::lock_guard lock(m_mutex);
    return m_complete;
}

QImage ReportPages::render(int page, int widthPixels) const {
    qint64 first = 0;
    {
        // Held just to copy the start: a push_back in layOut may move the vector's storage, and
        // painting under the lock would stall the walk.
        std::lock_guard lock(m_mutex);
        if (page < 0 || page >= int(m_pageStarts.size()) || widthPixels <= 0)
            return {};
        first = m_pageStarts[std::size_t(page)];
    }
    const QSizeF sheet = m_page.fullRect(QPageLayout::Millimeter).size();
    // The height follows the sheet's proportions: at 1000 pixels wide, A4 (210 x 297 mm) gives
    // 1414.
    QImage image(widthPixels, qRound(widthPixels * sheet.height() / sheet.width()),
                 QImage::Format_RGB32);
    BandPainter painter(m_layout, m_selection->description(), m_headerCaption);
    if (!painter.beginPage(image, m_page, DotsPerInch, page + 1))
        return {};
    // The page holds its records up to the first that no longer fits.
    const qint64 recordCount = m_selection->recordCount();
    // Stops at the painter's own PageFull and not at the next page's start, which layOut may not
    // have found yet.
    for (qint64 record = first; record < recordCount; ++record)
        if (painter.drawDetail(m_selection->recordTexts(record)) == BandPainter::Placed::PageFull)
            break;
    painter.end();
    return image;
}
