/*
 * Tests a key press against the command table in the order the rows were added and stops at the
 * first row that passes every test, so between overlapping rows the one added earlier wins. A row
 * that fails a test, its condition included, leaves the later rows their chance.
 */
#include "KeyPreview.h"

#include <QKeyEvent>

bool KeyPreview::modifiersMatch(Modifiers rule, Qt::KeyboardModifiers held) {
    // Drops the keypad and Meta flags: the keypad's Enter carries KeypadModifier, and without the
    // mask NoneOrShift would reject it.
    held &= Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier;
    switch (rule) {
    case Modifiers::Any:
        return true;
    case Modifiers::None:
        return held == Qt::NoModifier;
    case Modifiers::NoneOrShift:
        return held == Qt::NoModifier || held == Qt::ShiftModifier;
    case Modifiers::WithCtrl:
        return held.testFlag(Qt::ControlModifier);
    case Modifiers::AltAlone:
        return held == Qt::AltModifier;
    case Modifiers::WithoutCtrl:
        return !held.testFlag(Qt::ControlModifier);
    }
    return false;
}

bool KeyPreview::handleKeyPress(const QKeyEvent& event, Page currentPage) const {
    int key = event.key();
    if (key == Qt::Key_Enter)
        key = Qt::Key_Return; // the keypad's Enter is Enter too
    for (const Command& command : m_commands) {
        if (command.key != key || !modifiersMatch(command.modifiers, event.modifiers()))
            continue;
        if (command.mainKeyboardOnly && event.modifiers().testFlag(Qt::KeypadModifier))
            continue;
        if (command.page != Page::Any && command.page != currentPage)
            continue;
        if (command.condition && !command.condition())
            continue;
        command.run();
        return true;
    }
    return false;
}
