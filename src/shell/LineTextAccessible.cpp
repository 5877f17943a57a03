/*
 * Answers a screen reader's questions about one line of text, using only the text, rectangle and
 * font metrics that a subclass supplies. Questions at, before and after an offset all rest on one
 * function that finds the segment around an offset; the neighbours are found by stepping just past
 * its edge and asking again. Each query reads the line once and works on that copy, so its offsets
 * and its string agree. A missing neighbour is reported as an empty string with both offsets -1.
 */
#include "LineTextAccessible.h"

#include <QFontMetrics>

#include <algorithm>

namespace {

// Unicode letters count, so Cyrillic words are kept whole. Punctuation other than the underscore
// falls in with the blanks.
bool isWordCharacter(QChar c) {
    return c.isLetterOrNumber() || c == QLatin1Char('_');
}

QString segment(const QString& text, int start, int end, int* startOffset, int* endOffset) {
    *startOffset = start;
    *endOffset = end;
    return start < 0 ? QString() : text.mid(start, end - start);
}

} // namespace

// The range runs from start up to, but not including, end. At the end of the text a character
// segment is empty: for abc, offset 3 gives 3 to 3, and offset 1 gives 1 to 2.
void LineTextAccessible::segmentAt(const QString& text, int offset,
                                   QAccessible::TextBoundaryType type, int* start, int* end) {
    const int length = int(text.size());
    switch (type) {
    case QAccessible::CharBoundary:
        *start = std::clamp(offset, 0, length);
        *end = std::min(*start + 1, length);
        return;
    case QAccessible::WordBoundary: {
        // An empty text has no character to look at, and the clamp below would have an upper bound
        // of -1, under its lower one.
        if (length == 0) {
            *start = *end = 0;
            return;
        }
        // At the end of the text: the last word (or the blanks that end it).
        const int at = std::clamp(offset, 0, length - 1);
        // The run grows both ways while the characters are of the same kind. In "ab  cd" offset 2
        // gives the blanks 2 to 4, and offset 6 is taken as 5 and gives cd, 4 to 6. The bounds are
        // tested before each character is read, so both loops end.
        const bool word = isWordCharacter(text[at]);
        int from = at;
        while (from > 0 && isWordCharacter(text[from - 1]) == word)
            --from;
        int to = at + 1;
        while (to < length && isWordCharacter(text[to]) == word)
            ++to;
        *start = from;
        *end = to;
        return;
    }
    default: // one line: a sentence, a paragraph and the line are the whole text
        *start = 0;
        *end = length;
        return;
    }
}

QString LineTextAccessible::textAtOffset(int offset, QAccessible::TextBoundaryType boundaryType,
                                         int* startOffset, int* endOffset) const {
    const QString line = lineText();
    int start = 0;
    int end = 0;
    segmentAt(line, offset, boundaryType, &start, &end);
    return segment(line, start, end, startOffset, endOffset);
}

QString LineTextAccessible::textBeforeOffset(int offset, QAccessible::TextBoundaryType boundaryType,
                                             int* startOffset, int* endOffset) const {
    const QString line = lineText();
    int start = 0;
    int end = 0;
    segmentAt(line, std::min(offset, int(line.size())), boundaryType, &start, &end);
    // At the end of the text the word "at" it is the last one, and that stands before it.
    if (offset >= int(line.size()) && boundaryType == QAccessible::WordBoundary && start < end)
        return segment(line, start, end, startOffset, endOffset);
    if (start <= 0)
        return segment(line, -1, -1, startOffset, endOffset);
    // The character just before start belongs to the preceding segment. In "ab cd" offset 4 lies
    // in cd, 3 to 5, so offset 2 is asked and gives the blank, 2 to 3; offset 5 has already been
    // answered with cd.
    segmentAt(line, start - 1, boundaryType, &start, &end);
    return segment(line, start, end, startOffset, endOffset);
}

QString LineTextAccessible::textAfterOffset(int offset, QAccessible::TextBoundaryType boundaryType,
                                            int* startOffset, int* endOffset) const {
    const QString line = lineText();
    int start = 0;
    int end = 0;
    segmentAt(line, offset, boundaryType, &start, &end);
    if (end >= int(line.size()))
        return segment(line, -1, -1, startOffset, endOffset);
    // End is the first offset of the next segment: in "ab cd" offset 0 gives ab, 0 to 2, and
    // asking at 2 gives the blank.
    segmentAt(line, end, boundaryType, &start, &end);
    return segment(line, start, end, startOffset, endOffset);
}

QString LineTextAccessible::text(int startOffset, int endOffset) const {
    const QString line = lineText();
    const int start = std::clamp(startOffset, 0, int(line.size()));
    // A negative end means the end of the line. An end before start is raised to start and gives
    // an empty string.
    const int end =
        endOffset < 0 ? int(line.size()) : std::clamp(endOffset, start, int(line.size()));
    return line.mid(start, end - start);
}

int LineTextAccessible::characterCount() const {
    return int(lineText().size());
}

QString LineTextAccessible::attributes(int offset, int* startOffset, int* endOffset) const {
    // Plain text: one run without attributes over the whole line.
    Q_UNUSED(offset);
    *startOffset = 0;
    *endOffset = characterCount();
    return {};
}

void LineTextAccessible::selection(int, int* startOffset, int* endOffset) const {
    *startOffset = *endOffset = 0;
}

QRect LineTextAccessible::characterRect(int offset) const {
    const QString line = lineText();
    if (offset < 0 || offset >= int(line.size()))
        return {};
    const QFontMetrics metrics = lineMetrics();
    const QRect area = lineRect();
    // The whole text before the character is measured at once, so spacing between letters is
    // counted as the font sets it.
    const int left = area.left() + metrics.horizontalAdvance(line.left(offset));
    return {left, area.top(), metrics.horizontalAdvance(line.at(offset)), area.height()};
}

int LineTextAccessible::offsetAtPoint(const QPoint& point) const {
    const QString line = lineText();
    const QFontMetrics metrics = lineMetrics();
    const QRect area = lineRect();
    if (!area.contains(point))
        return -1;
    // The first character whose right edge lies beyond the point is the answer. With the area at
    // 100 and right edges at 110, 120 and 130, x 115 gives offset 1, and x 110 does too. A point
    // inside the area but past the last character gives the text's length.
    for (int offset = 0; offset < int(line.size()); ++offset)
        if (area.left() + metrics.horizontalAdvance(line.left(offset + 1)) > point.x())
            return offset;
    return int(line.size());
}
