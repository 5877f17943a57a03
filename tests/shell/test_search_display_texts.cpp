// Rules of the search display, the key table's modifier rules and the command line.
#include "KeyPreview.h"
#include "KeyboardLayout.h"
#include "SearchDisplayTexts.h"
#include "ShellStartOptions.h"

#include <QKeyEvent>
#include <QtTest>

using namespace SearchDisplayTexts;

// Calls the rules directly with plain values, mostly from data tables, so a failure points to a
// rule and not to a window that uses it. The two database tests also change environment variables
// of the process, and therefore set or clear what they depend on at their start.
class SearchDisplayTextsTest : public QObject {
    Q_OBJECT
private slots:
    void elapsedTimes_data();
    void elapsedTimes();
    void sortOrderAfterClickRule_data();
    void sortOrderAfterClickRule();
    void counterCountIsFirstWord();
    void modifierRules_data();
    void modifierRules();
    void firstMatchingCommandRuns();
    void commandLine_data();
    void commandLine();
    void usEnglishGroupNames();
    void databaseSettingPrecedence();
    void handEditedSettingsNeverFallBackToTheDemo();
};

// Both texts show minutes, seconds and hundredths, but the running one puts a colon before the
// hundredths and the final one a point. 65370 ms is 65 s and 370 ms: 01 minute, 05 seconds and 370
// / 10 = 37 hundredths.
void SearchDisplayTextsTest::elapsedTimes_data() {
    QTest::addColumn<qint64>("ms");
    QTest::addColumn<QString>("running");
    QTest::addColumn<QString>("spent");
    QTest::newRow("zero") << qint64(0) << "Отбор...  (00:00:00)"
                          << "Затрачено: 00:00.00";
    QTest::newRow("3.25 s") << qint64(3250) << "Отбор...  (00:03:25)"
                            << "Затрачено: 00:03.25";
    QTest::newRow("1 min 5.37 s") << qint64(65370) << "Отбор...  (01:05:37)"
                                  << "Затрачено: 01:05.37";
    // 3661999 ms is 1 h 1 min 1.999 s. The hour is dropped, not added to the minutes, and 999 ms
    // is cut to 99 hundredths; rounding would have given 01:02.00.
    QTest::newRow("hours not shown") << qint64(3600000 + 61999) << "Отбор...  (01:01:99)"
                                     << "Затрачено: 01:01.99";
}

void SearchDisplayTextsTest::elapsedTimes() {
    QFETCH(qint64, ms);
    QFETCH(QString, running);
    QFETCH(QString, spent);
    QCOMPARE(runningStatus(SelectingStatus, ms), running);
    QCOMPARE(spentTime(ms), spent);
}

void SearchDisplayTextsTest::sortOrderAfterClickRule_data() {
    QTest::addColumn<QString>("order");
    QTest::addColumn<QString>("clicked");
    QTest::addColumn<QString>("after");
    QTest::newRow("first click") << ""
                                 << "street"
                                 << "street";
    // A column not yet in the order is appended after a semicolon, so successive clicks build up a
    // sort by several fields.
    QTest::newRow("second column") << "street"
                                   << "bldg"
                                   << "street;bldg";
    // A click on a column that is already in the order starts afresh with that column alone,
    // whether it stood first or last.
    QTest::newRow("column in order") << "street;bldg"
                                     << "street"
                                     << "street";
    QTest::newRow("last column again") << "street;bldg"
                                       << "bldg"
                                       << "bldg";
    // The name has 14 characters and only the first 11 are kept.
    QTest::newRow("long name cut") << ""
                                   << "abcdefghijklmn"
                                   << "abcdefghijk";
}

void SearchDisplayTextsTest::sortOrderAfterClickRule() {
    QFETCH(QString, order);
    QFETCH(QString, clicked);
    QFETCH(QString, after);
    QCOMPARE(sortOrderAfterClick(order, clicked), after);
    // Does not depend on the data row. Leading, doubled and trailing semicolons must not produce
    // empty field names.
    QCOMPARE(sortOrderFields(";street;;bldg;"), QStringList({"street", "bldg"}));
}

// The count is the text before the first space, so the size in brackets is left out; a text
// without a space is returned whole.
void SearchDisplayTextsTest::counterCountIsFirstWord() {
    QCOMPARE(counterCount("1234 (115,7 Кб)"), QStringLiteral("1234"));
    QCOMPARE(counterCount("0"), QStringLiteral("0"));
}

void SearchDisplayTextsTest::modifierRules_data() {
    using M = KeyPreview::Modifiers;
    QTest::addColumn<int>("rule");
    QTest::addColumn<int>("held");
    QTest::addColumn<bool>("matches");
    // The rule and the held keys travel through the table as int and are cast back in
    // modifierRules(), which lets one column hold a combination such as ctrl | shift.
    const int shift = Qt::ShiftModifier, ctrl = Qt::ControlModifier, alt = Qt::AltModifier;
    QTest::newRow("none / none") << int(M::None) << 0 << true;
    QTest::newRow("none / shift") << int(M::None) << shift << false;
    QTest::newRow("none or shift / shift") << int(M::NoneOrShift) << shift << true;
    QTest::newRow("none or shift / alt") << int(M::NoneOrShift) << alt << false;
    // WithCtrl asks only that Ctrl is held and tolerates Shift with it, while AltAlone refuses the
    // same extra key two rows further on.
    QTest::newRow("with ctrl / ctrl+shift") << int(M::WithCtrl) << (ctrl | shift) << true;
    QTest::newRow("with ctrl / shift") << int(M::WithCtrl) << shift << false;
    QTest::newRow("alt alone / alt") << int(M::AltAlone) << alt << true;
    QTest::newRow("alt alone / alt+shift") << int(M::AltAlone) << (alt | shift) << false;
    // Qt sets KeypadModifier for keys of the numeric pad. It is ignored here, or Enter on the pad
    // would not match a rule that wants no modifiers.
    QTest::newRow("keypad does not count") << int(M::None) << int(Qt::KeypadModifier) << true;
}

void SearchDisplayTextsTest::modifierRules() {
    QFETCH(int, rule);
    QFETCH(int, held);
    QFETCH(bool, matches);
    QCOMPARE(KeyPreview::modifiersMatch(KeyPreview::Modifiers(rule), Qt::KeyboardModifiers(held)),
             matches);
}

void SearchDisplayTextsTest::firstMatchingCommandRuns() {
    QStringList ran;
    bool gridFocused = true;
    KeyPreview keys;
    using M = KeyPreview::Modifiers;
    using P = KeyPreview::Page;
    // The condition is a callback that reads gridFocused at each key press, so changing the
    // variable later changes the outcome without adding the command again. An empty condition, as
    // in the next two commands, sets no limit.
    keys.add(
        {Qt::Key_Return, M::WithCtrl, P::Any, [&] { return gridFocused; }, [&] { ran << "dial"; }});
    keys.add({Qt::Key_Return, M::NoneOrShift, P::Private, {}, [&] { ran << "search"; }});
    // The last value, true, is given to this command only, and it is the one that must refuse the
    // numeric pad below.
    keys.add({Qt::Key_1, M::WithCtrl, P::Private, {}, [&] { ran << "slot"; }, true});

    QKeyEvent ctrlEnter(QEvent::KeyPress, Qt::Key_Return, Qt::ControlModifier);
    QVERIFY(keys.handleKeyPress(ctrlEnter, P::Private));
    // With the condition now false, the first command is passed over, and the second does not
    // accept Ctrl, so the same event stays unhandled.
    gridFocused = false;
    QVERIFY(!keys.handleKeyPress(ctrlEnter, P::Private)); // Ctrl+Enter in an edit: nothing
    // The pad sends Key_Enter, not Key_Return, yet it must run the command registered for
    // Key_Return. On the Settings page the same key finds nothing, as that command belongs to
    // Private.
    QKeyEvent keypadEnter(QEvent::KeyPress, Qt::Key_Enter, Qt::KeypadModifier);
    QVERIFY(keys.handleKeyPress(keypadEnter, P::Private));
    QVERIFY(!keys.handleKeyPress(keypadEnter, P::Settings));
    QKeyEvent altEnter(QEvent::KeyPress, Qt::Key_Return, Qt::AltModifier);
    QVERIFY(!keys.handleKeyPress(altEnter, P::Private));
    // The modifier rule alone would accept this, since the pad does not count there; the command's
    // own last value has to turn it down.
    QKeyEvent keypadOne(QEvent::KeyPress, Qt::Key_1, Qt::ControlModifier | Qt::KeypadModifier);
    QVERIFY(!keys.handleKeyPress(keypadOne, P::Private));
    // Five of the presses above were either refused or counted once: only the first Ctrl+Enter and
    // the pad's Enter on the Private page may leave a trace.
    QCOMPARE(ran, QStringList({"dial", "search"}));
}

void SearchDisplayTextsTest::commandLine_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("number");
    QTest::addColumn<int>("showMode"); // -1: none
    QTest::addColumn<QString>("database");
    QTest::addColumn<bool>("fails");
    QTest::newRow("nothing") << QStringList() << "" << -1 << "" << false;
    QTest::newRow("number") << QStringList({"5551234"}) << "5551234" << -1 << "" << false;
    // Of two plain arguments the first becomes the number, and 456 is dropped without an error.
    QTest::newRow("options and number")
        << QStringList({"--show-mode=7", "--database=/tmp/x.db", "123", "456"}) << "123" << 7
        << "/tmp/x.db" << false;
    // After a bare -- nothing is read as an option, so --5 is taken as the number instead of
    // failing as an unknown option.
    QTest::newRow("number after --") << QStringList({"--", "--5"}) << "--5" << -1 << "" << false;
    QTest::newRow("bad show mode") << QStringList({"--show-mode=max"}) << "" << -1 << "" << true;
    QTest::newRow("unknown option") << QStringList({"--colour=red"}) << "" << -1 << "" << true;
}

void SearchDisplayTextsTest::commandLine() {
    QFETCH(QStringList, arguments);
    QFETCH(int, showMode);
    QFETCH(QString, number);
    QFETCH(QString, database);
    QFETCH(bool, fails);
    // A variable inherited from the environment could name a database and break the rows that
    // expect none.
    qunsetenv("QUORVEX_DATABASE");
    const ShellStartOptions options = ShellStartOptions::parse(arguments);
    QCOMPARE(options.callerNumber, number);
    // showMode is optional; -1 stands for an absent value, as in the table, and is not a mode of
    // its own.
    QCOMPARE(options.showMode.value_or(-1), showMode);
    QCOMPARE(options.databaseSetting, database);
    QCOMPARE(!options.error.isEmpty(), fails);
}

void SearchDisplayTextsTest::usEnglishGroupNames() {
    QVERIFY(KeyboardLayout::isUsEnglishGroupName("English (US)"));
    QVERIFY(!KeyboardLayout::isUsEnglishGroupName("Russian"));
    // The word English is not enough: the name has to stand for the US layout.
    QVERIFY(!KeyboardLayout::isUsEnglishGroupName("English (UK)"));
    KeyboardLayout::leaveUsEnglishLayout(); // offscreen: does nothing, and does not crash
}

// Adds one source at a time, from weakest to strongest: the demo database, the Connection key of
// the settings file, the environment variable, the command line option. The weaker ones stay in
// place, so each step proves that the new source wins over them.
void SearchDisplayTextsTest::databaseSettingPrecedence() {
    QTemporaryDir dir;
    const QString settings = dir.filePath("Quorvex.ini");
    qputenv("QUORVEX_DEMO_DATABASE", dir.filePath("demo.db").toUtf8());
    qunsetenv("QUORVEX_DATABASE");
    ShellStartOptions options = ShellStartOptions::parse({"--settings=" + settings});
    QCOMPARE(options.settingsFile, settings);
    QCOMPARE(resolveDatabaseSetting(options), dir.filePath("demo.db")); // nothing set: the demo
    {
        // The block closes the file through the destructor, which writes out the buffered text
        // before the next line reads it. The options were parsed before the file existed, so
        // resolveDatabaseSetting() must read it at the time of the call.
        QFile file(settings);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("[Database]\nConnection=postgresql://desk@server/qvrx7\n");
    }
    QCOMPARE(resolveDatabaseSetting(options), QStringLiteral("postgresql://desk@server/qvrx7"));
    qputenv("QUORVEX_DATABASE", "/srv/env.db");
    // The options are parsed again after the variable is set, so the check holds wherever the
    // variable is read.
    options = ShellStartOptions::parse({"--settings=" + settings});
    QCOMPARE(resolveDatabaseSetting(options), QStringLiteral("/srv/env.db"));
    options = ShellStartOptions::parse({"--settings=" + settings, "--database=/srv/option.db"});
    QCOMPARE(resolveDatabaseSetting(options), QStringLiteral("/srv/option.db"));
    qunsetenv("QUORVEX_DATABASE");
}

void SearchDisplayTextsTest::handEditedSettingsNeverFallBackToTheDemo() {
    QTemporaryDir dir;
    const QString settings = dir.filePath("Quorvex.ini");
    // A demo database is on offer throughout this test, so an empty result or another path below
    // shows that it was passed over, not that there was none.
    qputenv("QUORVEX_DEMO_DATABASE", dir.filePath("demo.db").toUtf8());
    qunsetenv("QUORVEX_DATABASE");
    const ShellStartOptions options = ShellStartOptions::parse({"--settings=" + settings});
    // A Windows-1251 comment and a NUL elsewhere in the file: the Connection key still counts.
    {
        QFile file(settings);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The NUL is added as a single char, because a string literal passed as a C string would
        // end there and lose the [Database] section.
        file.write(QByteArray("; \xC1\xE0\xE7\xE0 \xE4\xE0\xED\xED\xFB\xF5\n[Options]\nJunk=") +
                   '\0' + "\n[Database]\nConnection=/srv/missing/qvrx7.db\n");
    }
    QString error;
    QCOMPARE(resolveDatabaseSetting(options, &error), QStringLiteral("/srv/missing/qvrx7.db"));
    QVERIFY(error.isEmpty());
    // A settings file that is there but cannot be read names no database: no demo either.
    QVERIFY(QFile::remove(settings));
    // A directory under the file's name exists but cannot be opened as a file, even by a user whom
    // file permissions would not stop. The file has to be removed first, or mkdir() would fail.
    QVERIFY(QDir(dir.path()).mkdir("Quorvex.ini"));
    QCOMPARE(resolveDatabaseSetting(options, &error), QString());
    // The message must contain the path, so the user can see which settings file could not be
    // read.
    QVERIFY2(error.contains(settings), qPrintable(error));
}

QTEST_MAIN(SearchDisplayTextsTest)
#include "test_search_display_texts.moc"
