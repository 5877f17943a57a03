#pragma once

#include "PrintedReportLayout.h"

#include <QFont>
#include <QFontMetricsF>
#include <QImage>
#include <QList>
#include <QPageLayout>
#include <QPainter>
#include <QRectF>
#include <QStringList>
#include <optional>

class QPagedPaintDevice;

// Paints the bands of one report run: pages are started as the detail bands fill them.
// Positions are taken in millimetres and turned into device dots here. The same rule places
// the bands whether they are printed, drawn one page at a time for the preview, or only
// measured to find where the pages break.
class BandPainter {
public:
    BandPainter(const PrintedReportLayout& layout, const DirectoryDescription& directory,
                const QString& headerCaption);

    // Paints on a paged device (a printer, a PDF writer), page after page.
    bool begin(QPagedPaintDevice& device);
    // Paints the single page of that number (within its copy) onto the image, the whole
    // sheet scaled to the image's width. Text is measured at dotsPerInch, as on the printer.
    bool beginPage(QImage& image, const QPageLayout& page, int dotsPerInch, int pageNumber);
    // Paints nothing: only measures the bands at dotsPerInch to tell where pages break.
    void beginMeasuring(const QPageLayout& page, int dotsPerInch);
    bool isActive() const { return m_painter.isActive() || m_measuring; }
    void end();
    int pageCount() const { return m_pagesDrawn; }

    // Ends the current copy: the next band goes on a new page, numbered 1 again.
    void startCopy();

    enum class Placed {
        OnThisPage,
        OnNewPage, // a new page was started for it
        PageFull   // one page only (beginPage): the band belongs to the next page, not drawn
    };
    // Draws one record's detail band, starting a new page first when it does not fit.
    Placed drawDetail(const QStringList& values);

    // Height in millimetres that a wrapped text needs in an element of the given width.
    double wrappedHeight(const QString& text, const QFont& font, double width) const;

private:
    bool beginOn(QPaintDevice& device, const QPageLayout& page);
    double detailHeight(const QStringList& values) const;
    double dots(double millimetres) const { return millimetres * m_dotsPerMm; }
    QRectF dotsRect(double left, double top, double width, double height) const;
    void startPage();
    void finishPage();
    void drawBand(const PrintedBand& band, double height, const QStringList* values);
    void drawLabelText(const QString& text, const QFont& font, const QRectF& rect);
    // Fields wrap at word boundaries on a white ground; what does not fit is not drawn.
    void drawFieldText(const QString& text, const QFont& font, const QRectF& rect);
    void drawRule(double x1, double y1, double x2, double y2, double width);
    QString elementText(const PrintedElement& element, qsizetype position,
                        const QStringList* values) const;
    const QFont& fontOf(const PrintedElement& element) const;

    const PrintedReportLayout& m_layout;
    QList<int> m_detailValueIndexes; // per detail element: result column, -1 for none
    QString m_headerCaption;
    QPaintDevice* m_device = nullptr;     // text is measured against it
    QPagedPaintDevice* m_paged = nullptr; // null: one page (beginPage) or measuring
    QImage m_metrics;                     // the device of beginPage and beginMeasuring
    std::optional<QFontMetricsF> m_dataMetrics;
    bool m_measuring = false;
    QPainter m_painter;
    QFont m_labelFont;
    QFont m_dataFont;
    double m_dotsPerMm = 1;
    double m_pageWidth = 0; // printable area, mm
    double m_pageHeight = 0;
    double m_y = 0;       // top of the next band, mm below the printable area's top
    int m_pageNumber = 0; // within the current copy
    int m_pagesDrawn = 0;
    bool m_pageHasDetails = false;
};
