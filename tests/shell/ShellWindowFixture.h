#pragma once

// A main window over the small fixture directory, started with a settings file written by
// the test, for the reception, synchronous search, key and dialling tests.

#include "CallJournalControl.h"
#include "CallerNumberReception.h"
#include "ConditionEdit.h"
#include "ConditionTabs.h"
#include "DirectoryPage.h"
#include "MainWindow.h"
#include "MessageBoxes.h"
#include "NumberDialling.h"
#include "RecordedBoxes.h"
#include "ShellTestEnvironment.h"

#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>
#include <memory>

namespace ShellWindowFixture {

// The test case's world: a fixed locale, the fixture directory in dir, boxes answered.
inline void prepareTestCase(const QTemporaryDir& dir) {
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    QVERIFY(dir.isValid());
    ShellTestEnvironment::prepare(dir);
    RecordedBoxes::answerAutomatically(true);
}

inline bool searchesEnded(MainWindow* window) {
    return !window->privatePage()->isSearchBusy() && !window->plantsPage()->isSearchBusy();
}

// Closes the window once its searches have ended, and forgets the boxes shown.
inline void closeWindow(std::unique_ptr<MainWindow>& window) {
    if (window) {
        QTRY_VERIFY(searchesEnded(window.get()));
        window->close();
        window.reset();
    }
    RecordedBoxes::clearShownBoxes();
}

// Options lines of Quorvex.ini ("Search Private Table=1", ...), written before the start.
inline void writeOptions(const QTemporaryDir& dir, const QStringList& options) {
    QFile file(dir.filePath(QStringLiteral("Quorvex.ini")));
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write("[Options]\n" + options.join('\n').toUtf8() + '\n');
}

inline std::unique_ptr<MainWindow> start(const QStringList& arguments = {}) {
    auto window = std::make_unique<MainWindow>(ShellStartOptions::parse(arguments));
    window->show();
    if (!QTest::qWaitForWindowExposed(window.get()))
        qWarning("the window was not exposed");
    window->activateWindow();
    return window;
}

inline QString phoneText(DirectoryPage* page) {
    return page->conditionTabs()->phoneEdit()->text();
}

inline int phoneMatchType(DirectoryPage* page) {
    const int field = page->description().conditionFieldIndex(QStringLiteral("phone"));
    return page->conditionTabs()->matchTypeBox(field)->currentIndex();
}

// The slot's stored text of a field, by name.
inline QString slotText(DirectoryPage* page, int slot, const QString& field) {
    const int index = page->description().conditionFieldIndex(field);
    return page->conditionTabs()->conditionSlots()[slot].texts[index];
}

inline QString counterCount(DirectoryPage* page) {
    return page->counterLabel()->text().section(QLatin1Char(' '), 0, 0);
}

} // namespace ShellWindowFixture
