/*
 * Places report bands from the top of a page down, keeping the next band's top in m_y in
 * millimetres and turning it into dots only to draw or measure. A run opens with begin, beginPage
 * or beginMeasuring, which all pass through beginOn to fix the scale and page size and start the
 * first page. drawDetail then follows once per record, and end closes the last page. Measuring
 * goes through the same height and page-break arithmetic without painting, so it breaks where
 * painting does for the same page and resolution.
 */
#include "BandPainter.h"

#include <QPagedPaintDevice>
#include <QTextLayout>

#include <algorithm>

namespace {

// Rule widths are given in screen pixels of a 96 dpi display.
constexpr double MmPerRulePixel = 25.4 / 96.0;

QFont makeFont(const QString& family, QFont::StyleHint hint, int points, bool bold) {
    QFont font(family, points, bold ? QFont::Bold : QFont::Normal);
    font.setStyleHint(hint);
    return font;
}

// An image that measures text as a device of that resolution does.
void setResolution(QImage& image, int dotsPerInch) {
    // QImage keeps whole dots per metre: 600 dpi becomes 23622.
    const int dotsPerMetre = qRound(dotsPerInch / 0.0254);
    image.setDotsPerMeterX(dotsPerMetre);
    image.setDotsPerMeterY(dotsPerMetre);
}

} // namespace

BandPainter::BandPainter(const PrintedReportLayout& layout, const DirectoryDescription& directory,
                         const QString& headerCaption)
    : m_layout(layout)
    , m_headerCaption(headerCaption)
    , m_labelFont(makeFont(QStringLiteral("Times New Roman"), QFont::Serif, 10, true))
    , m_dataFont(makeFont(QStringLiteral("Arial"), QFont::SansSerif, 8, false)) {
    // Elements that are not fields get -1 as well, so the list stays parallel to the band's
    // elements and elementText can index it by position.
    for (const PrintedElement& element : layout.detail.elements)
        m_detailValueIndexes.append(element.content == PrintedElement::Content::Field
                                        ? directory.resultColumnIndex(element.text)
                                        : -1);
}

bool BandPainter::begin(QPagedPaintDevice& device) {
    if (!m_painter.begin(&device))
        return false;
    // A set m_paged is what lets drawDetail and startCopy feed further sheets.
    m_paged = &device;
    return beginOn(device, device.pageLayout());
}

bool BandPainter::beginPage(QImage& image, const QPageLayout& page, int dotsPerInch,
                            int pageNumber) {
    // The image measures as the printer does; the painter scales the sheet to its pixels.
    setResolution(image, dotsPerInch);
    image.fill(Qt::white);
    if (!m_painter.begin(&image))
        return false;
    m_painter.setRenderHint(QPainter::Antialiasing);
    m_painter.setRenderHint(QPainter::TextAntialiasing);
    // Drawing is done in printer dots and scaled to pixels: at 600 dpi a sheet 210 mm wide has
    // about 4961 dots, so an image 992 pixels wide gets a scale of about 0.2.
    const double sheetDots = page.fullRect(QPageLayout::Millimeter).width() * dotsPerInch / 25.4;
    const double scale = image.width() / sheetDots;
    m_painter.scale(scale, scale);
    const QRectF area = page.paintRect(QPageLayout::Millimeter);
    // Applied after the scale, so the shift is in printer dots too. It puts the origin at the
    // corner of the printable area, from which band positions count.
    m_painter.translate(area.left() * dotsPerInch / 25.4, area.top() * dotsPerInch / 25.4);
    // startPage adds the one back before the page header is drawn.
    m_pageNumber = pageNumber - 1;
    return beginOn(image, page);
}

void BandPainter::beginMeasuring(const QPageLayout& page, int dotsPerInch) {
    m_metrics = QImage(1, 1, QImage::Format_RGB32);
    setResolution(m_metrics, dotsPerInch);
    // Must be set before beginOn, whose startPage would otherwise paint the headers with a painter
    // that was not begun.
    m_measuring = true;
    beginOn(m_metrics, page);
}

bool BandPainter::beginOn(QPaintDevice& device, const QPageLayout& page) {
    m_device = &device;
    m_dotsPerMm = device.logicalDpiY() / 25.4;
    const QRectF area = page.paintRect(QPageLayout::Millimeter);
    m_pageWidth = area.width();
    m_pageHeight = area.height();
    // Bound to the device, the fonts resolve their point sizes at its resolution. The cached
    // metrics are built afterwards because they depend on the bound data font.
    m_labelFont = QFont(m_labelFont, &device);
    m_dataFont = QFont(m_dataFont, &device);
    m_dataMetrics.emplace(m_dataFont, &device);
    startPage();
    return true;
}

void BandPainter::end() {
    // The frame is still to be drawn, so this comes before the painter ends.
    finishPage();
    if (m_painter.isActive())
        m_painter.end();
    m_measuring = false;
}

QRectF BandPainter::dotsRect(double left, double top, double width, double height) const {
    return QRectF(dots(left), dots(top), dots(width), dots(height));
}

void BandPainter::startCopy() {
    finishPage();
    if (m_paged)
        m_paged->newPage();
    // Only the number within the copy restarts; m_pagesDrawn goes on counting over all copies.
    m_pageNumber = 0;
    startPage();
}

void BandPainter::startPage() {
    ++m_pageNumber;
    ++m_pagesDrawn;
    m_y = 0;
    m_pageHasDetails = false;
    // Each header band moves m_y down by its height, which leaves it where the first detail band
    // belongs.
    drawBand(m_layout.pageHeader, m_layout.pageHeader.height, nullptr);
    drawBand(m_layout.columnHeader, m_layout.columnHeader.height, nullptr);
}

void BandPainter::finishPage() {
    if (m_measuring)
        return;
    // The frame goes on last so that no opaque field covers it.
    const double width = MmPerRulePixel;
    m_painter.setClipping(false);
    m_painter.setPen(QPen(Qt::black, dots(width)));
    m_painter.setBrush(Qt::NoBrush);
    // A pen is centred on its line, so the rectangle is drawn in by half the pen's width to keep
    // the whole stroke inside the printable area.
    m_painter.drawRect(dotsRect(width / 2, width / 2, m_pageWidth - width, m_pageHeight - width));
}

double BandPainter::detailHeight(const QStringList& values) const {
    const PrintedBand& band = m_layout.detail;
    // The design height is the least a band gets: with 5 mm here and growing texts that need 4 and
    // 9 mm, the result is 9.
    double height = band.height;
    for (qsizetype i = 0; i < band.elements.size(); ++i) {
        const PrintedElement& element = band.elements[i];
        if (element.grows)
            height = std::max(height, wrappedHeight(elementText(element, i, &values),
                                                    fontOf(element), element.width));
    }
    return height;
}

BandPainter::Placed BandPainter::drawDetail(const QStringList& values) {
    double height = detailHeight(values);
    Placed placed = Placed::OnThisPage;
    // A page without details takes the band however tall it is; otherwise an oversized band would
    // start one page after another. On a 270 mm page with m_y at 265, a band of 8 mm breaks if a
    // detail is already there.
    if (m_y + height > m_pageHeight && m_pageHasDetails) {
        // Nothing has been drawn or moved at this point, so the same values can be given again to
        // the painter of the next page.
        if (!m_paged && !m_measuring)
            return Placed::PageFull;
        finishPage();
        // The old page's frame must be drawn before this call and the new headers after it, since
        // painting goes to the current sheet.
        if (m_paged)
            m_paged->newPage();
        startPage();
        placed = Placed::OnNewPage;
    }
    // A band taller than a whole page is cut at the page's foot rather than never placed.
    height = std::min(height, m_pageHeight - m_y);
    drawBand(m_layout.detail, height, &values);
    m_pageHasDetails = true;
    return placed;
}

void BandPainter::drawBand(const PrintedBand& band, double height, const QStringList* values) {
    if (m_measuring) {
        // The same advance as at the end of painting; if the two differed, measured page breaks
        // would drift from the painted ones.
        m_y += height;
        return;
    }
    for (qsizetype i = 0; i < band.elements.size(); ++i) {
        const PrintedElement& element = band.elements[i];
        const bool isField = element.content == PrintedElement::Content::Field;
        // Growing fields take the band's grown height; the others keep the design height.
        const double elementHeight =
            element.grows ? height : (element.height > 0 ? element.height : band.height);
        // The height is limited to what the band has left below the element's top: in a band cut
        // to 6 mm, an element 8 mm high with its top at 1 gets 5.
        const QRectF rect = dotsRect(element.left, m_y + element.top, element.width,
                                     std::min(elementHeight, height - element.top));
        if (isField)
            drawFieldText(elementText(element, i, values), fontOf(element), rect);
        else
            drawLabelText(elementText(element, i, values), fontOf(element), rect);
        // Drawn after the element's text, so that a field's white ground does not cover its own
        // rule.
        if (element.ruleOnRight)
            drawRule(element.left + element.width, m_y, element.left + element.width, m_y + height,
                     band.ruleWidth);
    }
    if (band.ruleOnRightEdge)
        drawRule(m_pageWidth, m_y, m_pageWidth, m_y + height, band.ruleWidth);
    drawRule(0, m_y + height, m_pageWidth, m_y + height, band.ruleWidth);
    m_y += height;
}

void BandPainter::drawLabelText(const QString& text, const QFont& font, const QRectF& rect) {
    // Labels size themselves to their text: one line, never cut.
    m_painter.setPen(Qt::black);
    m_painter.setFont(font);
    // drawText takes the baseline, so the ascent is added to bring the top of the text to the top
    // of the rectangle.
    const QFontMetricsF metrics(font, m_device);
    m_painter.drawText(QPointF(rect.left(), rect.top() + metrics.ascent()), text);
}

void BandPainter::drawFieldText(const QString& text, const QFont& font, const QRectF& rect) {
    m_painter.setClipRect(rect);
    m_painter.fillRect(rect, Qt::white);
    m_painter.setPen(Qt::black);
    m_painter.setFont(font);
    const QFontMetricsF metrics(font, m_device);
    if (metrics.horizontalAdvance(text) <= rect.width()) {
        // One line: the common case, drawn without a layout.
        m_painter.drawText(QPointF(rect.left(), rect.top() + metrics.ascent()), text);
    } else {
        QTextLayout layout(text, font, m_device);
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        double lineTop = 0;
        int fitting = 0;
        // Only whole lines are drawn (the first always), so clipped text is not printed.
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(rect.width());
            // The 0.01 dot absorbs rounding from the trip through millimetres, which could
            // otherwise drop the last line of a band grown to fit its text. With lines of 40 dots
            // in a height of 100, two are drawn; the third is created but not counted in fitting.
            if (fitting > 0 && lineTop + line.height() > rect.height() + 0.01)
                break;
            line.setPosition(QPointF(0, lineTop));
            lineTop += line.height();
            ++fitting;
        }
        layout.endLayout();
        for (int i = 0; i < fitting; ++i)
            layout.lineAt(i).draw(&m_painter, rect.topLeft());
    }
    // The clip would otherwise cut the rules and labels drawn next.
    m_painter.setClipping(false);
}

// The cached metrics serve only when font is the m_dataFont member itself, which fontOf returns by
// reference. A copy of it would have its metrics built anew on each call.
double BandPainter::wrappedHeight(const QString& text, const QFont& font, double width) const {
    // Data fields are what grow; their metrics are made once per run.
    const QFontMetricsF metrics =
        &font == &m_dataFont && m_dataMetrics ? *m_dataMetrics : QFontMetricsF(font, m_device);
    const double widthDots = dots(width);
    if (metrics.horizontalAdvance(text) <= widthDots)
        return metrics.height() / m_dotsPerMm;
    QTextLayout layout(text, font, m_device);
    QTextOption option;
    // Wrap mode and line width must stay the same as in drawFieldText, or the band would be sized
    // for a different number of lines than are drawn.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    double height = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(widthDots);
        height += line.height();
    }
    layout.endLayout();
    return height / m_dotsPerMm;
}

void BandPainter::drawRule(double x1, double y1, double x2, double y2, double width) {
    // A width of 2 gives about 0.53 mm, so the line's centre lies about 0.26 mm inside the edge.
    const double thickness = width * MmPerRulePixel;
    m_painter.setPen(QPen(Qt::black, dots(thickness), Qt::SolidLine, Qt::FlatCap));
    // The rule lies inside the band, along its edge.
    const double inset = thickness / 2;
    // Horizontal rules shift up and all others shift left, so this suits only rules along a band's
    // bottom or right side.
    if (y1 == y2)
        m_painter.drawLine(QPointF(dots(x1), dots(y1 - inset)),
                           QPointF(dots(x2), dots(y2 - inset)));
    else
        m_painter.drawLine(QPointF(dots(x1 - inset), dots(y1)),
                           QPointF(dots(x2 - inset), dots(y2)));
}

QString BandPainter::elementText(const PrintedElement& element, qsizetype position,
                                 const QStringList* values) const {
    switch (element.content) {
    case PrintedElement::Content::Caption:
        return element.text;
    case PrintedElement::Content::HeaderCaption:
        return m_headerCaption;
    case PrintedElement::Content::PageNumber:
        return QString::number(m_pageNumber);
    case PrintedElement::Content::Field: {
        // Fields sit only in the detail band, whose value indexes follow its elements.
        if (!values || position >= m_detailValueIndexes.size())
            return {};
        const int index = m_detailValueIndexes[position];
        // A column the directory lacks, or a record with too few values, prints as an empty field.
        return index >= 0 && index < values->size() ? values->at(index) : QString();
    }
    }
    return {};
}

const QFont& BandPainter::fontOf(const PrintedElement& element) const {
    return element.font == PrintedElement::Font::Data ? m_dataFont : m_labelFont;
}
