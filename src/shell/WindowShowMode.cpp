#include "WindowShowMode.h"

#include <QEvent>
#include <QPointer>
#include <QWidget>
#include <QWindow>

namespace {

class MinimizeOnceExposed : public QObject {
public:
    explicit MinimizeOnceExposed(QWidget& window)
        : QObject(&window)
        , m_window(&window) {}

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Expose && m_window && m_window->windowHandle() == watched &&
            m_window->windowHandle()->isExposed()) {
            m_window->showMinimized();
            deleteLater();
        }
        return false;
    }

private:
    QPointer<QWidget> m_window;
};

void minimizeOnceExposed(QWidget& window) {
    QWindow* native = window.windowHandle();
    if (!native || native->isExposed()) {
        window.showMinimized();
        return;
    }
    native->installEventFilter(new MinimizeOnceExposed(window));
}

} // namespace

WindowShowMode WindowShowMode::fromOption(std::optional<int> mode) {
    switch (mode.value_or(1)) {
    case 0:
    case 4:
    case 8:
        return {State::Normal, false};
    case 2:
    case 6:
        return {State::Minimized, true};
    case 3:
        return {State::Maximized, true};
    case 7:
        return {State::Minimized, false};
    default:
        return {State::Normal, true};
    }
}

void WindowShowMode::show(QWidget& window) const {
    // Read when the window is mapped; later activations (a second start, a caller number)
    // ask for it explicitly.
    window.setAttribute(Qt::WA_ShowWithoutActivating, !activate);
    switch (state) {
    case State::Minimized:
        // On X11 a window minimised before it is mapped comes up normal: it is shown, and
        // minimised once the window system has it on the screen.
        window.setAttribute(Qt::WA_ShowWithoutActivating, true);
        window.show();
        minimizeOnceExposed(window);
        break;
    case State::Maximized:
        window.showMaximized();
        break;
    case State::Normal:
        window.show();
        break;
    }
    window.setAttribute(Qt::WA_ShowWithoutActivating, false);
    if (activate && state != State::Minimized) {
        window.raise();
        window.activateWindow();
    }
}
