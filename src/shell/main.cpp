// The shell's start: the single-instance rule, the splash, the main window.
#include "ExitAfterShown.h"
#include "QtTranslations.h"
#include "SearchCompletionRecord.h"
#include "ShellClient.h"
#include "ShellServer.h"
#include "ShellStartOptions.h"
#include "ShellUsage.h"
#include "SplashForm.h"
#include "TQRVShellMForm.h"

#include <QApplication>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

#ifdef QUORVEX_HAVE_FONTCONFIG
#include <fontconfig/fontconfig.h>
#endif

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

// Everything after "--" is text for the shell alone: Qt takes some arguments for itself
// ("-style", "-platform", ...), and a caller's number, which a modem sends, must never be one.
// Qt sees only what comes before it; the shell reads all its arguments.
std::vector<char*> argumentsForQt(int argc, char* argv[]) {
    std::vector<char*> forQt;
    for (int i = 0; i < argc; ++i) {
        if (i > 0 && std::strcmp(argv[i], "--") == 0)
            break;
        forQt.push_back(argv[i]);
    }
    forQt.push_back(nullptr);
    return forQt;
}

QStringList shellArguments(int argc, char* argv[]) {
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    return arguments;
}

} // namespace

int main(int argc, char* argv[]) {
    // Answered before the application object exists: no display is needed to ask.
    if (const ShellUsage::Request request = ShellUsage::requestIn(argc, argv);
        request != ShellUsage::Request::None) {
        const std::string text = request == ShellUsage::Request::Help ? ShellUsage::helpText()
                                                                      : ShellUsage::versionText();
        std::fputs(text.c_str(), stdout);
        return std::fflush(stdout) == 0 ? 0 : 1;
    }
#ifdef QUORVEX_HAVE_FONTCONFIG
    // Reading the font configuration is the longest step before the splash can draw its
    // picture. It runs beside the application's start, which mostly waits on the display,
    // and is done before the splash draws; fontconfig keeps it for Qt's font database.
    std::jthread fontConfiguration([] { FcInit(); });
#endif
    const QStringList ownArguments = shellArguments(argc, argv);
    std::vector<char*> qtArgv = argumentsForQt(argc, argv);
    int qtArgc = int(qtArgv.size()) - 1;
    QApplication app(qtArgc, qtArgv.data());
    QApplication::setApplicationName(QStringLiteral("quorvex"));
    // No display name: Qt would append it to every window's title ("Ждите... — Телефонный
    // справочник Quorvex"), and the titles are the design's own.
    installQtTranslations(app);

    // Options before "--" that Qt took for itself are gone from its list; ours keeps them.
    QStringList remaining = app.arguments().mid(1);
    const qsizetype separator = ownArguments.indexOf(QStringLiteral("--"));
    if (separator >= 0)
        remaining += ownArguments.mid(separator);
    const ShellStartOptions options = ShellStartOptions::parse(remaining);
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

    // A number the starter sends while this shell is still starting is searched after the
    // first showing, when the settings that say where to search it are loaded.
    server.setHoldRequests(true);

#ifdef QUORVEX_HAVE_FONTCONFIG
    fontConfiguration.join();
#endif
    TSplashForm splash;
    splash.show();
    splash.repaint();
    QApplication::processEvents();

    TQRVShellMForm window(options);
    SearchCompletionRecord::installIfAsked(&window);
    ExitAfterShown::installIfAsked(&window);
    QObject::connect(&server, &ShellServer::activateRequested, &window,
                     &TQRVShellMForm::activateFromOutside);
    QObject::connect(&server, &ShellServer::handoffReceived, &window,
                     &TQRVShellMForm::searchCallerNumber);
    QObject::connect(&window, &TQRVShellMForm::pagesShown, &splash, &QWidget::hide);
    QObject::connect(&window, &TQRVShellMForm::firstShown, &server,
                     [&server] { server.setHoldRequests(false); });
    showMainWindow(window, options.showMode);
    return app.exec();
}
