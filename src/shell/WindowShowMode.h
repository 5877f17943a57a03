#pragma once

#include <QtGlobal>
#include <optional>

class QWidget;

// How the main window first shows, from --show-mode (the starter passes its ACTIVATESHELL
// value): the show commands of the old desk's system. 0 shows it without activation (the
// operator's work elsewhere is not interrupted); 1 (and none, and any other) normal and
// activated; 2 and 6 minimised; 3 maximised; 4 and 8 normal without activation; 7 minimised
// without activation.
struct WindowShowMode {
    enum class State { Normal, Minimized, Maximized };
    State state = State::Normal;
    bool activate = true;

    static WindowShowMode fromOption(std::optional<int> mode);
    void show(QWidget& window) const;
};
