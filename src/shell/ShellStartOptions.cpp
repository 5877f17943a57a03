#include "ShellStartOptions.h"

#include "IniFile.h"
#include "ProgramPaths.h"

namespace {

bool takeValue(const QString& argument, const QString& option, QString* value) {
    // The equals sign belongs to the prefix: "--show-mode=3" yields "3", while a bare
    // "--show-mode" falls through to the unknown option branch.
    const QString prefix = option + '=';
    if (!argument.startsWith(prefix))
        return false;
    *value = argument.mid(prefix.size());
    return true;
}

// The options that QApplication and QGuiApplication take from the command line, with one
// dash or two; those in the first list are followed by their value.
const QStringList ToolkitOptionsWithValue = {
    "platform",     "platformpluginpath", "platformtheme", "plugin", "qwindowgeometry",
    "qwindowicon",  "qwindowtitle",       "session",       "style",  "stylesheet",
    "display",      "geometry",           "name",          "title",  "visual",
    "qmljsdebugger"};
const QStringList ToolkitFlags = {"reverse", "widgetcount", "sync",
                                  "nograb",  "dograb",      "testability"};

} // namespace

QStringList ShellStartOptions::withoutToolkitOptions(const QStringList& arguments) {
    QStringList own;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        if (argument == QLatin1String("--")) {
            own += arguments.mid(i);
            break;
        }
        QString name = argument;
        if (name.startsWith(QLatin1String("--")))
            name.remove(0, 2);
        else if (name.startsWith(QLatin1Char('-')))
            name.remove(0, 1);
        else {
            own << argument;
            continue;
        }
        const QString bare = name.section(QLatin1Char('='), 0, 0);
        if (ToolkitFlags.contains(bare) ||
            (ToolkitOptionsWithValue.contains(bare) && name.contains(QLatin1Char('='))))
            continue;
        if (ToolkitOptionsWithValue.contains(name)) {
            ++i; // and its value
            continue;
        }
        own << argument;
    }
    return own;
}

ShellStartOptions ShellStartOptions::parse(const QStringList& arguments) {
    ShellStartOptions options;
    options.databaseSetting = qEnvironmentVariable("QUORVEX_DATABASE");
    options.settingsFile = QString::fromStdString(ProgramPaths::settingsFilePath());
    bool optionsEnded = false;
    for (const QString& argument : arguments) {
        QString value;
        // Only the first "--" is a marker. A later one is plain text and can itself become the
        // number.
        if (!optionsEnded && argument == QLatin1String("--")) {
            optionsEnded = true;
        } else if (!optionsEnded && takeValue(argument, QStringLiteral("--show-mode"), &value)) {
            bool ok = false;
            const int mode = value.toInt(&ok);
            if (ok)
                options.showMode = mode;
            else
                options.error = QStringLiteral("--show-mode needs a number: ") + value;
        } else if (!optionsEnded && takeValue(argument, QStringLiteral("--database"), &value)) {
            // An empty "--database=" also clears the environment's value, so
            // resolveDatabaseSetting goes on to the settings file.
            options.databaseSetting = value;
        } else if (!optionsEnded && takeValue(argument, QStringLiteral("--settings"), &value)) {
            options.settingsFile = value;
        } else if (!optionsEnded && argument.startsWith(QLatin1String("--"))) {
            options.error = QStringLiteral("unknown option: ") + argument;
        } else if (options.callerNumber.isEmpty()) {
            // One dash does not make an option, so "-5" lands here even before "--".
            options.callerNumber = argument; // only the first number counts
        }
    }
    return options;
}

QString resolveDatabaseSetting(const ShellStartOptions& options, QString* error) {
    if (!options.databaseSetting.isEmpty())
        return options.databaseSetting;
    const IniFile settings(options.settingsFile.toStdString());
    if (settings.fileWasUnreadable()) {
        // The file may name a database; searching the demo one in its place would mislead.
        if (error)
            *error = QStringLiteral("Не удалось прочитать файл настроек %1")
                         .arg(QString::fromStdString(settings.path()));
        return QString();
    }
    const std::string stored = settings.readString("Database", "Connection");
    if (!stored.empty())
        return QString::fromStdString(stored);
    return QString::fromStdString(ProgramPaths::demoDatabasePath());
}
