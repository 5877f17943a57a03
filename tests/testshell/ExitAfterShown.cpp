#include "ExitAfterShown.h"

#include "MainWindow.h"

#include <QCoreApplication>
#include <QTimer>

namespace ExitAfterShown {

bool isAsked() {
    const QString value = qEnvironmentVariable(EnvironmentVariable);
    return !value.isEmpty() && value != QLatin1String("0");
}

void installIfAsked(MainWindow* window) {
    if (!isAsked())
        return;
    // Queued, so that the showing is finished and the first paint requested before the end.
    // exit(), not quit(): quit() would close the window, and closing writes the settings.
    QObject::connect(window, &MainWindow::firstShown, window, [] {
        QTimer::singleShot(0, QCoreApplication::instance(), [] { QCoreApplication::exit(0); });
    });
}

} // namespace ExitAfterShown
