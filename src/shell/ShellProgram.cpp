// The shell's start: the single-instance rule, the splash, the main window.
#include "ShellProgram.h"

#include "CallerNumberReception.h"
#include "FileSizeLimit.h"
#include "MainWindow.h"
#include "ProgramPaths.h"
#include "QtTranslations.h"
#include "SettingsPage.h"
#include "ShellClient.h"
#include "ShellServer.h"
#include "ShellStartOptions.h"
#include "ShellUsage.h"
#include "SplashScreen.h"
#include "WindowShowMode.h"

#include <QApplication>
#include <QCheckBox>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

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

int runShell(int argc, char* argv[], const std::function<void(MainWindow&)>& prepareWindow) {
    // A result spooled past ulimit -f is then a failed search, not the end of the shell.
    reportWritesPastTheFileSizeLimit();
    // Answered before the application object exists: no display is needed to ask.
    if (const ShellUsage::Request request = ShellUsage::requestIn(argc, argv);
        request != ShellUsage::Request::None) {
        const std::string text = request == ShellUsage::Request::Help ? ShellUsage::helpText()
                                                                      : ShellUsage::versionText();
        std::fputs(text.c_str(), stdout);
        return std::fflush(stdout) == 0 ? 0 : 1;
    }
    const QStringList ownArguments = shellArguments(argc, argv);
    // A command line the shell does not understand is told before the window system is
    // asked for: without a display Qt would abort the start with a message of its own.
    const auto refused = [](const QString& error) {
        std::fprintf(stderr, "quorvex: %s\n", qPrintable(error));
        return 2;
    };
    if (const QString error =
            ShellStartOptions::parse(ShellStartOptions::withoutToolkitOptions(ownArguments)).error;
        !error.isEmpty())
        return refused(error);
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
    if (!options.error.isEmpty())
        return refused(options.error);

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

    // The per-user data folder (the demo database, the call journal) on a fresh account.
    ProgramPaths::makeUserFolder(ProgramPaths::dataDirectory());

    // A number the starter sends while this shell is still starting is searched after the
    // first showing, when the settings that say where to search it are loaded.
    server.setHoldRequests(true);

    SplashScreen splash;
    splash.show();
    splash.repaint();
    QApplication::processEvents();

    MainWindow window(options);
    if (prepareWindow)
        prepareWindow(window);
    QObject::connect(&server, &ShellServer::activateRequested, &window,
                     &MainWindow::activateFromOutside);
    QObject::connect(&server, &ShellServer::handoffReceived, &window,
                     [&window](const QString& number, const QString& source) {
                         window.reception()->receive(number, {CallSource::Kind::Handoff, source});
                     });
    QObject::connect(&window, &MainWindow::pagesShown, &splash, &QWidget::hide);
    server.setSearchesNumbers([settings = window.settingsPage()] {
        return settings->searchPrivateBox()->isChecked() ||
               settings->searchPlantsBox()->isChecked();
    });
    QObject::connect(&window, &MainWindow::firstShown, &server,
                     [&server] { server.setHoldRequests(false); });
    WindowShowMode::fromOption(options.showMode).show(window);
    const int exitCode = app.exec();
    // A shell on its way out takes no more numbers: the starter of the next call finds no
    // socket and starts a new shell, instead of handing its number to one that will never
    // read it while the window's journal and databases finish.
    server.close();
    return exitCode;
}
