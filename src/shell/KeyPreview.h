#pragma once

#include <QList>
#include <functional>

class QKeyEvent;

// The main window's key commands as a table: the window sees every key before the focused
// control and runs the first row whose key, modifiers, page and condition match. It never
// swallows a key: the focused control gets it afterwards as usual.
class KeyPreview {
public:
    enum class Modifiers {
        Any,         // whatever is held
        None,        // no Shift, Ctrl or Alt
        NoneOrShift, // none, or Shift alone
        WithCtrl,    // Ctrl among those held, whatever else is
        AltAlone,    // exactly Alt
        WithoutCtrl, // anything but Ctrl (Shift or Alt may be held)
    };
    enum class Page { Any = -1, Private = 0, Plants = 1, Settings = 2 };

    struct Command {
        int key;
        Modifiers modifiers;
        Page page;
        std::function<bool()> condition; // empty: always
        std::function<void()> run;
        bool mainKeyboardOnly = false; // the digits of the main keyboard, not the keypad's
    };

    void add(Command command) { m_commands.append(std::move(command)); }

    // Runs the matching command for a key press on the given page; true when one ran.
    bool handleKeyPress(const QKeyEvent& event, Page currentPage) const;

    static bool modifiersMatch(Modifiers rule, Qt::KeyboardModifiers held);

private:
    QList<Command> m_commands;
};
