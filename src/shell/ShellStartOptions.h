#pragma once

#include <QString>
#include <QStringList>
#include <optional>

// What the shell's command line says:
//   quorvex [--show-mode=<n>] [--database=<setting>] [--settings=<file>] [<caller number>]
// The starter passes its ACTIVATESHELL value as --show-mode (0: shown without activation).
struct ShellStartOptions {
    QString callerNumber; // the first plain argument, empty without one
    std::optional<int> showMode;
    QString databaseSetting; // --database, else QUORVEX_DATABASE; empty: not given
    QString settingsFile;    // --settings, else QUORVEX_SETTINGS, else the usual place
    QString error;           // a readable reason when the command line is not understood

    static ShellStartOptions parse(const QStringList& arguments); // arguments without argv[0]

    // The arguments less the toolkit's own options before "--" ("-platform xcb", "-style",
    // "--reverse", ...), which Qt takes for itself: what parse() reads before any window
    // system is asked for, so that a command line it does not understand is told without
    // a display as with one.
    static QStringList withoutToolkitOptions(const QStringList& arguments);
};

// The connection setting to use: the one given at start, else the [Database] Connection key
// of the settings file, else (only when none of them names one) the demo database. A settings
// file that exists but cannot be read names no database and is no reason to open the demo:
// the result is then empty and *error says why.
QString resolveDatabaseSetting(const ShellStartOptions& options, QString* error = nullptr);
