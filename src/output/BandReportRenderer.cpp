/*
 * Feeds the records of a selection one by one to a BandPainter and repeats the whole pass for each
 * copy. The first record opens the painter and the first record of a later copy starts a fresh
 * page, so pages appear only when there is something to print. Cancelling or a device that does
 * not open ends the loop, and the outcome then tells how far the run got.
 */
#include "BandReportRenderer.h"

#include "BandPainter.h"
#include "Selection.h"

#include <QPageLayout>
#include <QPageSize>
#include <QPagedPaintDevice>

// Only a reference to the layout is kept, so it must outlive the renderer.
BandReportRenderer::BandReportRenderer(const PrintedReportLayout& layout, QString headerCaption)
    : m_layout(layout)
    , m_headerCaption(std::move(headerCaption)) {}

void BandReportRenderer::setUpPage(QPagedPaintDevice& device) const {
    device.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                     m_layout.margins, QPageLayout::Millimeter));
}

BandReportRenderer::Outcome BandReportRenderer::render(const Selection& selection,
                                                       QPagedPaintDevice& device,
                                                       const ProgressCallback& progress,
                                                       int copies) const {
    setUpPage(device);
    BandPainter painter(m_layout, selection.description(), m_headerCaption);
    const qint64 recordCount = selection.recordCount();
    // Progress runs over all copies: 50 records in 2 copies make 100 steps, matching recordCount,
    // which also counts a record once per copy.
    const ProgressSchedule schedule(recordCount * copies);

    Outcome outcome;
    bool deviceFailed = false;
    for (int copy = 0; copy < copies && outcome.result == Result::Completed; ++copy) {
        bool copyStarted = false;
        selection.forEachRecord([&](qint64, const QStringList& values) {
            // The painter starts with the first record: an empty selection gives no page.
            if (!painter.isActive() && !painter.begin(device)) {
                deviceFailed = true;
                return false;
            }
            // The first copy is left out because begin has already started its page.
            if (!copyStarted && copy > 0)
                painter.startCopy();
            copyStarted = true;
            painter.drawDetail(values);
            const qint64 done = ++outcome.recordCount;
            if (progress && schedule.isReportPoint(done) && !progress(schedule.position(done))) {
                outcome.result = Result::Cancelled;
                return false;
            }
            return true;
        });
        // Without this the next copy would try to open the device again.
        if (deviceFailed)
            break;
    }
    outcome.pageCount = painter.pageCount();
    // A cancelled run passes here too, so its last page still gets a frame and the device is
    // released.
    if (painter.isActive())
        painter.end();

    if (deviceFailed) {
        outcome.result = Result::Failed;
        outcome.errorText = QStringLiteral("The output device could not be opened");
    }
    return outcome;
}
