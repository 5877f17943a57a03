/*
 * Presents a line edit, or a control that wraps one, to assistive technologies as editable text.
 * Name and general state come from the control through the base widget interface, while text,
 * caret, selection and editing go to the inner edit. The three protected overrides at the end
 * supply the text, its screen rectangle and its font metrics, from which the inherited text
 * interface works out segments and positions.
 */
#include "LineEditAccessible.h"

#include <QLineEdit>
#include <QStyle>
#include <QStyleOptionFrame>

LineEditAccessible::LineEditAccessible(QLineEdit* edit)
    : LineEditAccessible(edit, edit, QAccessible::EditableText) {}

LineEditAccessible::LineEditAccessible(QWidget* control, QLineEdit* edit, QAccessible::Role role)
    : QAccessibleWidget(control, role)
    , m_edit(edit) {}

// With several base classes each interface sits at its own address inside the object, so the
// pointer must be cast to the exact base before it becomes void*.
void* LineEditAccessible::interface_cast(QAccessible::InterfaceType type) {
    if (type == QAccessible::TextInterface)
        return static_cast<QAccessibleTextInterface*>(this);
    if (type == QAccessible::EditableTextInterface)
        return static_cast<QAccessibleEditableTextInterface*>(this);
    return QAccessibleWidget::interface_cast(type);
}

QString LineEditAccessible::text(QAccessible::Text kind) const {
    if (kind == QAccessible::Value)
        return lineText();
    return QAccessibleWidget::text(kind);
}

// Starts from the control's state and adds the edit's flags. Any echo mode but Normal counts as a
// password, matching the rule in lineText.
QAccessible::State LineEditAccessible::state() const {
    QAccessible::State state = QAccessibleWidget::state();
    state.editable = !edit()->isReadOnly();
    state.readOnly = edit()->isReadOnly();
    state.selectableText = true;
    state.passwordEdit = edit()->echoMode() != QLineEdit::Normal;
    return state;
}

void LineEditAccessible::selection(int selectionIndex, int* startOffset, int* endOffset) const {
    *startOffset = *endOffset = 0;
    // Without a selection QLineEdit answers -1 for its start, so the zeros set above stand
    // instead.
    if (selectionIndex == 0 && edit()->hasSelectedText()) {
        *startOffset = edit()->selectionStart();
        *endOffset = edit()->selectionEnd();
    }
}

int LineEditAccessible::selectionCount() const {
    return edit()->hasSelectedText() ? 1 : 0;
}

// A line edit holds one selection, so adding a range replaces the present one.
void LineEditAccessible::addSelection(int startOffset, int endOffset) {
    setSelection(0, startOffset, endOffset);
}

void LineEditAccessible::removeSelection(int selectionIndex) {
    if (selectionIndex == 0)
        edit()->deselect();
}

void LineEditAccessible::setSelection(int selectionIndex, int startOffset, int endOffset) {
    // QLineEdit takes a length, not an end: offsets 2 and 5 become start 2, length 3.
    if (selectionIndex == 0)
        edit()->setSelection(startOffset, endOffset - startOffset);
}

int LineEditAccessible::cursorPosition() const {
    return edit()->cursorPosition();
}

void LineEditAccessible::setCursorPosition(int position) {
    edit()->setCursorPosition(position);
}

// The caret ends at startIndex, so the beginning of the range is what the field keeps in view.
// Moving it also drops the selection.
void LineEditAccessible::scrollToSubstring(int startIndex, int endIndex) {
    edit()->setCursorPosition(endIndex);
    edit()->setCursorPosition(startIndex);
}

void LineEditAccessible::deleteText(int startOffset, int endOffset) {
    // Read-only blocks the user's keys but not calls such as del() and insert(), so each editing
    // method checks it first.
    if (edit()->isReadOnly())
        return;
    edit()->setSelection(startOffset, endOffset - startOffset);
    edit()->del();
}

void LineEditAccessible::insertText(int offset, const QString& text) {
    if (edit()->isReadOnly())
        return;
    // Placing the caret also clears the selection, which insert() would otherwise overwrite.
    edit()->setCursorPosition(offset);
    edit()->insert(text);
}

void LineEditAccessible::replaceText(int startOffset, int endOffset, const QString& text) {
    if (edit()->isReadOnly())
        return;
    // insert() replaces what is selected: putting X over offsets 0 to 3 of abcdef gives Xdef.
    edit()->setSelection(startOffset, endOffset - startOffset);
    edit()->insert(text);
}

QString LineEditAccessible::lineText() const {
    // A password is read as its mask, never as itself.
    return edit()->echoMode() == QLineEdit::Normal ? edit()->text() : edit()->displayText();
}

// The rectangle starts where the first character would be drawn, even if that is scrolled out of
// view. With the caret at x 200 and 350 pixels of text before it, the left edge is -150 before the
// change to global coordinates. The text is measured as lineText gives it, so a mask is measured
// as a mask.
QRect LineEditAccessible::lineRect() const {
    QStyleOptionFrame option;
    option.initFrom(edit());
    QRect area = edit()->style()->subElementRect(QStyle::SE_LineEditContents, &option, edit());
    area = area.marginsRemoved(edit()->textMargins());
    // The caret's place tells how far the text is scrolled.
    const int caretLeft = edit()->inputMethodQuery(Qt::ImCursorRectangle).toRect().center().x();
    const int caretOffset =
        edit()->fontMetrics().horizontalAdvance(lineText().left(edit()->cursorPosition()));
    area.moveLeft(caretLeft - caretOffset);
    return QRect(edit()->mapToGlobal(area.topLeft()), area.size());
}

QFontMetrics LineEditAccessible::lineMetrics() const {
    return edit()->fontMetrics();
}
