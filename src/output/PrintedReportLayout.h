#pragma once

#include "DirectoryDescription.h"

#include <QList>
#include <QMarginsF>
#include <QString>

// The banded layout of a directory's printed report, in millimetres from the band's left
// edge and top. One table per directory; the renderer has no directory-specific code.
struct PrintedElement {
    enum class Content {
        Caption,       // fixed text
        HeaderCaption, // the page header text that the last search wrote
        PageNumber,
        Field // a result column's value
    };
    enum class Font { Label, Data };

    QString objectName; // the element's design name
    Content content;
    QString text; // Caption: the text; Field: the field name
    double left;
    double width;
    double top = 0;    // below the band's top
    double height = 0; // 0: as tall as the band
    Font font = Font::Label;
    bool grows = false;       // wrapped text makes the band taller instead of being clipped
    bool ruleOnRight = false; // a vertical rule along the element's right edge
};

struct PrintedBand {
    double height;
    double ruleWidth; // of the rule along the band's bottom edge, in pixels at 96 dpi
    bool ruleOnRightEdge = false;
    QList<PrintedElement> elements;
};

struct PrintedReportLayout {
    QString title; // the preview window's caption
    QMarginsF margins;
    PrintedBand pageHeader;
    PrintedBand columnHeader;
    PrintedBand detail;
};

const PrintedReportLayout& printedReportLayout(DirectoryId id);
