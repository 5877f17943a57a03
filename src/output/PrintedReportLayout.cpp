/*
 * Describes the printed reports of the two directories as plain data: a page header, a column
 * header and a detail band, each a list of elements placed in millimetres. Small helpers fill in
 * the fixed parts of an element or band, so the two layout functions state little more than names,
 * texts and positions. printedReportLayout builds both descriptions once and hands out the one
 * asked for.
 */
#include "PrintedReportLayout.h"

namespace {

using Content = PrintedElement::Content;
using Font = PrintedElement::Font;

// With the default height of 0 the caption is as tall as its band; the private column titles pass
// their own top and height.
PrintedElement caption(const char* name, const QString& text, double left, double width,
                       double top = 0, double height = 0) {
    return {QString::fromLatin1(name), Content::Caption, text, left, width, top, height};
}

PrintedElement headerCaption(const char* name, double left, double width) {
    return {QString::fromLatin1(name), Content::HeaderCaption, {}, left, width};
}

PrintedElement pageNumber(const char* name, double left, double width) {
    return {QString::fromLatin1(name), Content::PageNumber, {}, left, width};
}

PrintedElement field(const char* name, const char* fieldName, double left, double width, bool grows,
                     bool ruleOnRight) {
    // The initialisers are positional, so the zero top and height must be spelled out to reach the
    // font and the two flags.
    return {QString::fromLatin1(name),
            Content::Field,
            QString::fromLatin1(fieldName),
            left,
            width,
            0,
            0,
            Font::Data,
            grows,
            ruleOnRight};
}

const QMarginsF PageMargins(4, 4, 4, 10); // left, top, right, bottom
const QString Title = QStringLiteral("Отобранные записи");

// The header bands rule their foot with width 2, the detail band with width 1.
PrintedBand headerBand(double height, QList<PrintedElement> elements) {
    return {height, 2, false, std::move(elements)};
}

PrintedBand detailBand(double height, bool ruleOnRightEdge, QList<PrintedElement> elements) {
    return {height, 1, ruleOnRightEdge, std::move(elements)};
}

// The page header: the search's caption at 2.12 mm, then "Стр." and the page number.
struct PageHeaderPlaces {
    // Holds the parts that differ between the directories; the band height, the caption's left
    // edge and the page label's wording are fixed in pageHeader.
    const char* captionName;
    double captionWidth;
    const char* pageLabelName;
    double pageLabelLeft, pageLabelWidth;
    const char* numberName;
    double numberLeft, numberWidth;
};

PrintedBand pageHeader(const PageHeaderPlaces& places) {
    return headerBand(5.29, {headerCaption(places.captionName, 2.12, places.captionWidth),
                             caption(places.pageLabelName, QStringLiteral("Стр."),
                                     places.pageLabelLeft, places.pageLabelWidth),
                             pageNumber(places.numberName, places.numberLeft, places.numberWidth)});
}

// Each field ends a little before the next begins, so its right rule falls in the gap: fio ends at
// 0.53 + 56.89 = 57.42 and phone starts at 57.94. The last field, aprt, has no rule of its own;
// the band's right edge is ruled instead.
PrintedReportLayout privateLayout() {
    // The column titles are shorter than their band and sit 1.85 mm below its top.
    const double top = 1.85, height = 5.29;
    return {
        Title, PageMargins,
        pageHeader({"QRLabel1", 121.71, "QRLabel9", 175.68, 8.20, "QRSysData1", 185.21, 14.02}),
        headerBand(7.94, {caption("QRLabel13", QStringLiteral("Ф.И.О."), 0.53, 11.91, top, height),
                          caption("QRLabel3", QStringLiteral("Тел."), 58.21, 16.14, top, height),
                          caption("QRLabel12", QStringLiteral("Улица"), 87.84, 11.91, top, height),
                          caption("QRLabel11", QStringLiteral("Дом"), 160.60, 11.91, top, height),
                          caption("QRLabel14", QStringLiteral("Кв."), 181.24, 11.91, top, height)}),
        detailBand(6.35, true,
                   {field("QRDBText1", "fio", 0.53, 56.89, true, true),
                    field("QRDBText3", "phone", 57.94, 29.10, false, true),
                    field("QRDBText7", "street", 87.84, 71.17, false, true),
                    field("QRDBText8", "bldg", 160.60, 19.58, false, true),
                    field("QRDBText9", "aprt", 181.24, 15.88, false, false)})};
}

// Two fields can make this detail band taller, plant and sub_name, against fio alone in the
// private layout. The column titles take the full 5.29 mm of their band.
PrintedReportLayout plantsLayout() {
    return {
        Title, PageMargins,
        pageHeader({"QRLabel5", 108.48, "QRLabel10", 177.80, 7.94, "QRSysData2", 186.27, 11.38}),
        headerBand(5.29, {caption("QRLabel7", QStringLiteral("Тел."), 2.12, 10.58),
                          caption("QRLabel6", QStringLiteral("Название"), 18.96, 15.88),
                          caption("QRLabel15", QStringLiteral("Подразделение"), 85.99, 30.65),
                          caption("QRLabel8", QStringLiteral("Улица"), 137.58, 15.88),
                          caption("QRLabel4", QStringLiteral("Дом"), 185.21, 15.88)}),
        detailBand(5.29, false,
                   {field("QRDBText6", "phone", 2.20, 15.88, false, true),
                    field("QRDBText4", "plant", 18.96, 65.93, true, true),
                    field("QRDBText10", "sub_name", 85.99, 51.81, true, true),
                    field("QRDBText5", "street", 137.58, 47.85, false, false),
                    field("QRDBText2", "bldg", 185.21, 16.10, false, false)})};
}

} // namespace

const PrintedReportLayout& printedReportLayout(DirectoryId id) {
    // The array lives until the program ends, so the returned reference stays valid. Its order
    // must match the DirectoryId values, because the id is the index.
    static const PrintedReportLayout layouts[] = {privateLayout(), plantsLayout()};
    return layouts[static_cast<int>(id)];
}
