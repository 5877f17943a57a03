#pragma once

// Helpers of the shell's window tests: a private folder with the settings file, the
// runtime folder and a small directory database, and typing as an operator types.

#include "DirectoryFixture.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLocale>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

namespace ShellTestEnvironment {

// Points the shell at files in `dir`: Quorvex.ini, the runtime folder and a database file
// (with bulkSubscribers extra rows). Returns the database path.
inline QString prepare(const QTemporaryDir& dir, int bulkSubscribers = 0) {
    const QString runtime = dir.filePath(QStringLiteral("runtime"));
    QDir().mkpath(runtime);
    QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("XDG_RUNTIME_DIR", runtime.toUtf8());
    // The call journal goes to the test's own data folder.
    qputenv("XDG_DATA_HOME", dir.filePath(QStringLiteral("data")).toUtf8());
    qputenv("QUORVEX_SETTINGS", dir.filePath(QStringLiteral("Quorvex.ini")).toUtf8());
    const QString database = dir.filePath(QStringLiteral("qvrx7.db"));
    if (!QFile::exists(database)) {
        const QString error = DirectoryFixture::createSqliteFile(database, bulkSubscribers);
        if (!error.isEmpty())
            qFatal("fixture database: %s", qPrintable(error));
    }
    qputenv("QUORVEX_DATABASE", database.toUtf8());
    return database;
}

// One character as a key press and release with the character as its text: QTest::keyClicks
// aborts on Cyrillic text in Qt 6.4.
inline void typeText(QWidget* widget, const QString& text) {
    for (const QChar ch : text) {
        const int key = ch.toUpper().unicode();
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString(ch));
        QApplication::sendEvent(widget, &press);
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, QString(ch));
        QApplication::sendEvent(widget, &release);
    }
}

template <typename T> T* child(QWidget* root, const QString& name) {
    T* found = root->findChild<T*>(name);
    if (!found)
        qWarning("no %s named %s", T::staticMetaObject.className(), qPrintable(name));
    return found;
}

} // namespace ShellTestEnvironment
