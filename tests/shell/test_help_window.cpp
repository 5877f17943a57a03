// The compiled-in help: every context number of the program has a real topic, links between
// topics lead somewhere, and F1 finds the topic through the focused control's parents.
#include "HelpWindow.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QFile>
#include <QGroupBox>
#include <QLineEdit>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTest>
#include <QTextBrowser>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Checks the help window against one fixed list of context numbers. The list feeds the data rows,
// the scan of links in the raw HTML and the comparison with topicNumbers(), so a topic added to
// the program belongs here at the same position. The remaining tests go from a widget's help
// context, or from the focused widget, to the topic shown, and check that the window's modality
// follows what is open at the time of the request.
const QList<int> ProgramContexts = {7, 9, 10, 11, 30, 35, 40, 50, 70, 80, 90, 100};

// One character from U+0400 to U+04FF is enough, so text mixed with Latin names or digits still
// counts as Russian.
bool hasCyrillic(const QString& text) {
    static const QRegularExpression cyrillic(QStringLiteral("[\\x{0400}-\\x{04FF}]"));
    return text.contains(cyrillic);
}

QString topicSource(int context) {
    // A colon before the URL's path gives the resource name that QFile opens. The raw HTML is
    // wanted here because the browser's plain text has lost the href attributes.
    QFile file(HelpWindow::topicUrl(context).path().prepend(QLatin1Char(':')));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

} // namespace

class TestHelpWindow : public QObject {
    Q_OBJECT

private slots:
    void everyContextHasARussianTopic_data();
    void everyContextHasARussianTopic();
    void topicsAreExactlyThoseOfTheProgram();
    void unknownNumberShowsNothing();
    void linksBetweenTopicsWork();
    void contextIsFoundUpTheParentChain();
    void f1ShowsTheTopicOfTheFocusedControl();
    void helpFromAModalBoxIsUsable();
};

void TestHelpWindow::everyContextHasARussianTopic_data() {
    QTest::addColumn<int>("context");
    for (int context : ProgramContexts)
        QTest::addRow("topic %d", context) << context;
}

void TestHelpWindow::everyContextHasARussianTopic() {
    QFETCH(int, context);
    HelpWindow help;
    QVERIFY(HelpWindow::hasTopic(context));
    QVERIFY(help.showTopic(context));
    QVERIFY(help.isVisible());
    QCOMPARE(help.currentTopic(), context);

    const QString title = help.currentTitle();
    QVERIFY2(hasCyrillic(title), qPrintable(title));
    QVERIFY(help.windowTitle().contains(title));
    // Plain text leaves the markup out, so the size check below counts only what the reader sees.
    const QString text =
        help.findChild<QTextBrowser*>(QStringLiteral("HelpBrowser"))->toPlainText();
    QVERIFY2(text.size() > 300, qPrintable(QString::number(text.size())));
    QVERIFY(hasCyrillic(text));
    // Decoded as UTF-8, not shown as mojibake.
    QVERIFY(!text.contains(QChar::ReplacementCharacter));
    // Cyrillic capital А is the bytes D0 90 in UTF-8; read as Latin-1, the D0 turns into this
    // letter.
    QVERIFY(!text.contains(QStringLiteral("Ð")));
}

void TestHelpWindow::topicsAreExactlyThoseOfTheProgram() {
    QCOMPARE(HelpWindow::topicNumbers(), ProgramContexts);
}

void TestHelpWindow::unknownNumberShowsNothing() {
    HelpWindow help;
    // 8 is a gap inside the range, between topics 7 and 9; the other numbers lie outside it.
    for (int context : {0, -1, 8, 12345})
        QVERIFY(!help.showTopic(context));
    QVERIFY(!help.isVisible());

    // A refused number must leave the displayed topic alone: 70 stays current after the request
    // for 8.
    QVERIFY(help.showTopic(70));
    QVERIFY(!help.showTopic(8));
    QCOMPARE(help.currentTopic(), 70);
}

void TestHelpWindow::linksBetweenTopicsWork() {
    static const QRegularExpression link(QStringLiteral("href=\"([^\"]+)\""));
    for (int context : ProgramContexts) {
        auto matches = link.globalMatch(topicSource(context));
        while (matches.hasNext()) {
            const QString target = matches.next().captured(1);
            // The anchors make the whole href match: "topic35.html" gives 35, while a folder, a
            // fragment or a web address fails.
            const QRegularExpressionMatch number =
                QRegularExpression(QStringLiteral("^topic(\\d+)\\.html$")).match(target);
            QVERIFY2(number.hasMatch(),
                     qPrintable(QStringLiteral("%1 -> %2").arg(context).arg(target)));
            QVERIFY2(HelpWindow::hasTopic(number.captured(1).toInt()), qPrintable(target));
        }
    }

    HelpWindow help;
    QVERIFY(help.showTopic(7));
    auto* browser = help.findChild<QTextBrowser*>(QStringLiteral("HelpBrowser"));
    auto* back = help.findChild<QToolButton*>(QStringLiteral("HelpBackButton"));
    auto* contents = help.findChild<QToolButton*>(QStringLiteral("HelpContentsButton"));
    browser->setSource(QUrl(QStringLiteral("topic35.html"))); // as a click on the link does
    // No showTopic() call was made for 35, so the current topic has to follow the browser's own
    // source.
    QCOMPARE(help.currentTopic(), 35);
    QVERIFY(help.windowTitle().contains(QStringLiteral("Объём выборки")));
    QVERIFY(back->isEnabled());
    back->click();
    QCOMPARE(help.currentTopic(), 7);
    QVERIFY(help.showTopic(90));
    contents->click();
    QCOMPARE(help.currentTopic(), HelpWindow::GeneralTopic);
}

void TestHelpWindow::contextIsFoundUpTheParentChain() {
    QWidget window;
    auto* group = new QGroupBox(&window);
    auto* limit = new QSpinBox(group);
    auto* releaseBox = new QCheckBox(group);
    auto* edit = new QLineEdit(&window);
    HelpWindow::setHelpContext(group, 35);
    HelpWindow::setHelpContext(releaseBox, 40);

    QCOMPARE(HelpWindow::helpContextFor(releaseBox), 40); // its own wins over the parent's
    QCOMPARE(HelpWindow::helpContextFor(limit), 35);      // inherited from the group
    QCOMPARE(HelpWindow::helpContextFor(group), 35);
    // The edit is a child of the window, not of the group, so the climb ends without finding a
    // number.
    QCOMPARE(HelpWindow::helpContextFor(edit), 0);
    QCOMPARE(HelpWindow::helpContextFor(&window), 0);
    QCOMPARE(HelpWindow::helpContextFor(nullptr), 0);
    // helpContext() reads the widget's own number only, unlike helpContextFor(), which gave 35 for
    // the same spin box.
    QCOMPARE(HelpWindow::helpContext(limit), 0);
}

void TestHelpWindow::f1ShowsTheTopicOfTheFocusedControl() {
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* edit = new QLineEdit(&window);
    auto* releaseBox = new QCheckBox(QStringLiteral("Уничтожать старые индексы"), &window);
    layout->addWidget(edit);
    layout->addWidget(releaseBox);
    HelpWindow::setHelpContext(releaseBox, 40);
    window.show();
    window.activateWindow();
    // Keyboard focus exists only in the active window; without this wait focusWidget() could stay
    // null.
    QVERIFY(QTest::qWaitForWindowActive(&window));

    HelpWindow help;
    edit->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), edit);
    QVERIFY(!help.showTopicForFocus()); // a search edit has no topic: nothing happens
    QVERIFY(!help.isVisible());

    releaseBox->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), releaseBox);
    QVERIFY(help.showTopicForFocus());
    QCOMPARE(help.currentTopic(), 40);
    QVERIFY(help.isVisible());
    QCOMPARE(help.windowModality(), Qt::NonModal); // an ordinary window, not a pop-up
}

void TestHelpWindow::helpFromAModalBoxIsUsable() {
    QWidget mainWindow;
    mainWindow.show();
    QDialog confirmation(&mainWindow);
    confirmation.setWindowModality(Qt::ApplicationModal);
    confirmation.show();
    QTRY_COMPARE(QApplication::activeModalWidget(), &confirmation);

    // An application-modal box blocks input to other windows, so help has to become modal itself.
    // Declared after its parent, it is also destroyed first, and the parent never deletes a stack
    // object.
    HelpWindow help(&mainWindow);
    QVERIFY(help.showTopic(80));
    // The help window is on top of the box, so the operator can read and scroll it.
    QCOMPARE(help.windowModality(), Qt::ApplicationModal);
    QCOMPARE(QApplication::activeModalWidget(), &help);
    QVERIFY(help.showTopic(70)); // a second request while it is up keeps it usable
    QCOMPARE(QApplication::activeModalWidget(), &help);

    help.close();
    confirmation.close();
    QTRY_VERIFY(!QApplication::activeModalWidget());
    // Modality is chosen anew at each showing: the same object that was modal over the box is
    // ordinary again.
    QVERIFY(help.showTopic(7));
    QCOMPARE(help.windowModality(), Qt::NonModal);
}

QTEST_MAIN(TestHelpWindow)
#include "test_help_window.moc"
