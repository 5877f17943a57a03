#pragma once

#include "LineTextAccessible.h"

#include <QAccessibleWidget>

class QLineEdit;

// What a screen reader reads of every line edit of the program (the condition edits, the
// spin boxes' text, the settings page's and the journal window's fields): its name, its text,
// the caret and the selection, with text boundaries that answer at the end of the text too.
// Qt 6.4's own interface never answers the word at the end, and the spin boxes hand that
// question on to it. A password edit shows only its mask. Changes made through it pass the
// edit's validator like typing.
class LineEditAccessible : public QAccessibleWidget,
                           public LineTextAccessible,
                           public QAccessibleEditableTextInterface {
public:
    explicit LineEditAccessible(QLineEdit* edit);
    // A control that shows its text in a line edit of its own (a spin box).
    LineEditAccessible(QWidget* control, QLineEdit* edit, QAccessible::Role role);

    void* interface_cast(QAccessible::InterfaceType type) override;
    QString text(QAccessible::Text kind) const override;
    using LineTextAccessible::text;
    QAccessible::State state() const override;

    void selection(int selectionIndex, int* startOffset, int* endOffset) const override;
    int selectionCount() const override;
    void addSelection(int startOffset, int endOffset) override;
    void removeSelection(int selectionIndex) override;
    void setSelection(int selectionIndex, int startOffset, int endOffset) override;
    int cursorPosition() const override;
    void setCursorPosition(int position) override;
    void scrollToSubstring(int startIndex, int endIndex) override;

    void deleteText(int startOffset, int endOffset) override;
    void insertText(int offset, const QString& text) override;
    void replaceText(int startOffset, int endOffset, const QString& text) override;

protected:
    QString lineText() const override;
    QRect lineRect() const override;
    QFontMetrics lineMetrics() const override;

private:
    QLineEdit* edit() const { return m_edit; }

    QLineEdit* m_edit;
};
