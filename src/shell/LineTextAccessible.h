#pragma once

#include <QAccessibleInterface>
#include <QString>

// The text interface of a one-line control as assistive technologies read it: words,
// characters and the whole line at, before and after an offset. Qt 6.4's own answer for the
// word at the end of a line edit's text never returns, and a screen reader asks exactly that
// after Ctrl+Left at the end of a filled field: the whole program froze. Offsets outside the
// text are clamped, so every question ends.
class LineTextAccessible : public QAccessibleTextInterface {
public:
    QString textBeforeOffset(int offset, QAccessible::TextBoundaryType boundaryType,
                             int* startOffset, int* endOffset) const override;
    QString textAfterOffset(int offset, QAccessible::TextBoundaryType boundaryType,
                            int* startOffset, int* endOffset) const override;
    QString textAtOffset(int offset, QAccessible::TextBoundaryType boundaryType, int* startOffset,
                         int* endOffset) const override;

    QString text(int startOffset, int endOffset) const override;
    int characterCount() const override;
    QString attributes(int offset, int* startOffset, int* endOffset) const override;

    // A read-only line without a caret or a selection (the match-type box's chosen item).
    void selection(int selectionIndex, int* startOffset, int* endOffset) const override;
    int selectionCount() const override { return 0; }
    void addSelection(int, int) override {}
    void removeSelection(int) override {}
    void setSelection(int, int, int) override {}
    int cursorPosition() const override { return 0; }
    void setCursorPosition(int) override {}
    QRect characterRect(int offset) const override;
    int offsetAtPoint(const QPoint& point) const override;
    void scrollToSubstring(int, int) override {}

    // The segment (a word, the blanks between words, a character, the line) around offset.
    static void segmentAt(const QString& text, int offset, QAccessible::TextBoundaryType type,
                          int* start, int* end);

protected:
    virtual QString lineText() const = 0;
    // Where the line's text starts on the screen, in global pixels, and its font's metrics.
    virtual QRect lineRect() const = 0;
    virtual QFontMetrics lineMetrics() const = 0;
};
