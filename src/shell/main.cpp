// The shell's start: the single-instance rule, the splash, the main window.
#include "ShellClient.h"
#include "ShellServer.h"
#include "ShellStartOptions.h"
#include "SplashForm.h"
#include "TQRVShellMForm.h"

#include <QApplication>
#include <cstdio>

namespace {

// The starter passes its ACTIVATESHELL value: 0 shows the window without activating it (the
// operator's work in another program is not interrupted); any other value, or none,
// shows it activated.
void showMainWindow(TQRVShellMForm& window, std::optional<int> showMode) {
    if (showMode == 0)
        window.setAttribute(Qt::WA_ShowWithoutActivating);
    window.show();
    if (showMode != 0) {
        window.raise();
        window.activateWindow();
    }
}

} // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("quorvex"));
    QApplication::setApplicationDisplayName(TQRVShellMForm::Title);

    const ShellStartOptions options = ShellStartOptions::parse(app.arguments().mid(1));
    if (!options.error.isEmpty()) {
        std::fprintf(stderr, "quorvex: %s\n", qPrintable(options.error));
        return 2;
    }

    // Single instance: a running shell is activated and this start ends, touching nothing.
    ShellServer server;
    switch (server.listen()) {
    case ShellServer::ListenResult::AnotherShellRuns:
        ShellClient().sendActivate();
        return 0;
    case ShellServer::ListenResult::Failed:
        // Without the socket the starter cannot reach this shell, but the operator can work.
        std::fprintf(stderr, "quorvex: %s\n", qPrintable(server.errorString()));
        break;
    case ShellServer::ListenResult::Listening:
        break;
    }

    TSplashForm splash;
    splash.show();
    splash.repaint();
    QApplication::processEvents();

    TQRVShellMForm window(options);
    QObject::connect(&server, &ShellServer::activateRequested, &window,
                     &TQRVShellMForm::activateFromOutside);
    // ShellServer::handoffReceived: the reception of caller numbers comes with its own issue.
    QObject::connect(&window, &TQRVShellMForm::firstShown, &splash, &QWidget::hide);
    showMainWindow(window, options.showMode);
    return app.exec();
}
