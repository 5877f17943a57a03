#pragma once

#include "PrintedReportLayout.h"

#include <QFont>
#include <QList>
#include <QPainter>
#include <QRectF>
#include <QStringList>

class QPagedPaintDevice;

// Paints the bands of one report run: pages are started as the detail bands fill them.
// Positions are taken in millimetres and turned into device dots here.
class BandPainter {
public:
    BandPainter(const PrintedReportLayout& layout, const DirectoryDescription& directory,
                const QString& headerCaption);

    bool begin(QPagedPaintDevice& device);
    bool isActive() const { return m_painter.isActive(); }
    void end();
    int pageCount() const { return m_pagesDrawn; }

    // Ends the current copy: the next band goes on a new page, numbered 1 again.
    void startCopy();

    // Draws one record's detail band, starting a new page first when it does not fit.
    void drawDetail(const QStringList& values);

    // Height in millimetres that a wrapped text needs in an element of the given width.
    double wrappedHeight(const QString& text, const QFont& font, double width) const;

private:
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
    QPagedPaintDevice* m_device = nullptr;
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
