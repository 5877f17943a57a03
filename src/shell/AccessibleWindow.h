#pragma once

#include <QAccessibleWidget>

// A window of our own (a QWidget with Qt::Window) on the accessibility bus as a frame, as the
// main window is, rather than the filler Qt makes of a plain widget. Installed per class with
// installAccessibleFactory<TheWindow, AccessibleWindow>().
class AccessibleWindow : public QAccessibleWidget {
public:
    explicit AccessibleWindow(QWidget* window)
        : QAccessibleWidget(window, QAccessible::Window) {}
};
