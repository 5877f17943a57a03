// The first showing and the splash: the splash goes as soon as the pages show their slots,
// before the caller number given at start is searched, so that a message box of that search
// is never hidden behind a splash that stays on top.
#include "ShellWindowFixture.h"
#include "SplashScreen.h"

class StartSequenceTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init() { RecordedBoxes::clearShownBoxes(); }
    void cleanup() { RecordedBoxes::answerAutomatically(false); }
    void splashGoesBeforeTheCallerNumberIsSearched();
    void splashGoesOnAPlainStart();

private:
    QTemporaryDir m_dir;
};

void StartSequenceTest::initTestCase() {
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    QVERIFY(m_dir.isValid());
    ShellTestEnvironment::prepare(m_dir);
}

void StartSequenceTest::splashGoesBeforeTheCallerNumberIsSearched() {
    ShellWindowFixture::writeOptions(m_dir, {QStringLiteral("Search Private Table=1")});
    RecordedBoxes::answerAutomatically(true);
    SplashScreen splash;
    splash.show();
    // A connection that cannot even be understood fails the search at once, inside the
    // first showing: its error box is the first thing that could be hidden.
    MainWindow window(ShellStartOptions::parse(
        {QStringLiteral("--database=bogus://nowhere"), QStringLiteral("5551234")}));
    qsizetype boxesWhenSplashWent = -1;
    connect(&window, &MainWindow::pagesShown, &splash, [&] {
        boxesWhenSplashWent = RecordedBoxes::shownBoxes().size();
        splash.hide();
    });

    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCOMPARE(boxesWhenSplashWent, 0);
    QCOMPARE(RecordedBoxes::shownBoxes().size(), 1);
    QCOMPARE(RecordedBoxes::shownBoxes().first().kind, MessageBoxes::Kind::Error);
    QVERIFY(!splash.isVisible());
    QCOMPARE(ShellWindowFixture::phoneText(window.privatePage()), QStringLiteral("5551234"));
}

void StartSequenceTest::splashGoesOnAPlainStart() {
    ShellWindowFixture::writeOptions(m_dir, {});
    SplashScreen splash;
    splash.show();
    QVERIFY(QTest::qWaitForWindowExposed(&splash));
    MainWindow window(ShellStartOptions::parse({}));
    QSignalSpy pagesShown(&window, &MainWindow::pagesShown);
    QSignalSpy firstShown(&window, &MainWindow::firstShown);
    connect(&window, &MainWindow::pagesShown, &splash, &QWidget::hide);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QVERIFY(!splash.isVisible());
    QCOMPARE(pagesShown.count(), 1);
    QCOMPARE(firstShown.count(), 1);
    // A later showing (after a minimize, say) is no first showing.
    window.hide();
    window.show();
    QCOMPARE(pagesShown.count(), 1);
    QCOMPARE(firstShown.count(), 1);
}

QTEST_MAIN(StartSequenceTest)
#include "test_start_sequence.moc"
