// The selection an output reads never changes or vanishes under it: whatever a caller
// number, synchronous search or the operator searches while a report, a clipboard copy, the
// save dialog or the preview is open, the output holds exactly the rows that were shown when
// it was chosen, and the main window stays usable meanwhile.

#include "CodePage.h"
#include "DialogWaiting.h"
#include "OutputMenu.h"
#include "OutputProgressWindow.h"
#include "OutputWalk.h"
#include "PageSearch.h"
#include "RecordedBoxes.h"
#include "ReportActions.h"
#include "ReportPreviewWindow.h"
#include "ResultGrid.h"
#include "ShellClient.h"
#include "ShellServer.h"
#include "ShellWindowFixture.h"
#include "WindowOutputs.h"

#include <QAction>
#include <QCheckBox>
#include <QClipboard>
#include <QGuiApplication>
#include <QMenu>
#include <QSemaphore>
#include <QTabWidget>

#include <atomic>
#include <thread>

using namespace ShellWindowFixture;

namespace {

constexpr int LongMs = 180000; // a generous bound for a loaded machine, never a measure

// Holds a walk at its first report point until the test lets it go on.
struct WalkGate {
    QSemaphore open;
    std::atomic<int> reportPoints{0};

    void attach(ReportActions* actions) {
        actions->walk()->setReportPointHook([this] {
            if (++reportPoints == 1)
                open.tryAcquire(1, LongMs);
        });
    }
};

// The record lines of a text report (after the six heading lines), as text.
QStringList recordLines(const QByteArray& report) {
    QStringList lines = QString::fromLatin1(report).split(QStringLiteral("\r\n"));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines.mid(6);
}

// Text as the ANSI report holds it (Windows-1251).
QByteArray ansi(const QString& text) {
    std::string bytes;
    CodePage::appendFromUtf8(bytes, text.toStdString(), CodePage::Ansi);
    return QByteArray::fromStdString(bytes);
}

QString bulkName(int i) {
    return QStringLiteral("МАССОВАЯ %1").arg(i, 6, 10, QChar(u'0'));
}

} // namespace

class StableSelectionsTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void reportOfACopyOutlivesSynchronousCallerSearch();
    void handoffDuringOutputOfALiveResult_data();
    void handoffDuringOutputOfALiveResult();
    void callerNumberDuringTheSaveDialog();
    void searchWhileThePreviewIsOpen();
    void mainWindowIsActiveAgainAfterTheReport();
    void pageSwitchThatDropsTheCopyTakesTheReportAway();

private:
    // A window on a database of the fixture plus bulk subscribers, built once per size.
    void startOn(int bulkSubscribers, const QStringList& options);

    QTemporaryDir m_dir;
    std::unique_ptr<MainWindow> m_window;
};

void StableSelectionsTest::initTestCase() {
    prepareTestCase(m_dir);
}

void StableSelectionsTest::cleanup() {
    closeWindow(m_window);
}

void StableSelectionsTest::startOn(int bulkSubscribers, const QStringList& options) {
    const QString database = m_dir.filePath(QStringLiteral("bulk-%1.db").arg(bulkSubscribers));
    if (!QFile::exists(database))
        QCOMPARE(DirectoryFixture::createSqliteFile(database, bulkSubscribers), QString());
    qputenv("QUORVEX_DATABASE", database.toUtf8());
    writeOptions(m_dir, options);
    m_window = start();
}

void StableSelectionsTest::reportOfACopyOutlivesSynchronousCallerSearch() {
    // 300 000 subscribers are about 18 MB by the estimate: copied under a 50 000 KB limit.
    constexpr int Bulk = 300000;
    startOn(Bulk, {"Max Query Size=50000", "Search Private Table=0", "Search Plants Table=1",
                   "Synch Search=0"});
    DirectoryPage* privatePage = m_window->privatePage();
    DirectoryPage* plantsPage = m_window->plantsPage();
    searchField(privatePage, "fio", QStringLiteral("МАССОВАЯ"), LongMs);
    QVERIFY(privatePage->resultInMemory());
    QCOMPARE(counterCount(privatePage), QString::number(Bulk));
    const QString shownCounter = privatePage->counterLabel()->text();

    ReportActions* actions = actionsOf(m_window.get(), privatePage);
    WalkGate gate;
    gate.attach(actions);
    const QString report = m_dir.filePath(QStringLiteral("copy.txt"));
    actions->writeTextReportTo(report, TextCodePage::Ansi);
    QTRY_VERIFY_WITH_TIMEOUT(gate.reportPoints >= 1, LongMs);

    // While the report stands at its first progress step: a Plants search runs, a caller
    // number waits for it, and with synchronous search on, its search starts the Private
    // search too, which replaces the rows that the report is writing.
    QVERIFY(m_window->isEnabled());
    plantsPage->conditionTabs()->setFieldText(
        plantsPage->description().conditionFieldIndex("phone"), QStringLiteral("12"));
    plantsPage->startSearch(plantsPage->searchButton());
    QVERIFY(plantsPage->isSearchBusy());
    privatePage->syncCheckBox()->click();
    QVERIFY(privatePage->syncCheckBox()->isChecked() && plantsPage->syncCheckBox()->isChecked());
    m_window->reception()->search(QStringLiteral("9000005"));
    QCOMPARE(m_window->reception()->pendingNumber(DirectoryId::Plants), QStringLiteral("9000005"));
    QTRY_VERIFY_WITH_TIMEOUT(!m_window->reception()->pendingNumber(DirectoryId::Plants), LongMs);
    QTRY_VERIFY_WITH_TIMEOUT(searchesEnded(m_window.get()), LongMs);
    QCOMPARE(phoneText(privatePage), QStringLiteral("9000005"));
    QCOMPARE(counterCount(privatePage), QStringLiteral("1"));
    QCOMPARE(privatePage->grid()->model()->rowCount(), 1);

    gate.open.release();
    QTRY_VERIFY_WITH_TIMEOUT(!actions->isWriting(), LongMs);
    // The one box: the report's confirmation, with the count in the locale's groups.
    QCOMPARE(RecordedBoxes::shownBoxes().size(), 1);
    QCOMPARE(RecordedBoxes::shownBoxes().first().text,
             QStringLiteral("Отчёт записан в файл «%1». Записей: 300\u00a0000.").arg(report));
    const QByteArray bytes = fileBytes(report);
    QVERIFY(bytes.contains(ansi(QStringLiteral("всего записей: ") + shownCounter + "\r\n")));
    const QStringList lines = recordLines(bytes);
    QCOMPARE(lines.size(), Bulk);
    QVERIFY(!bytes.contains("Прервано"));
    // Every subscriber of the copy, none of the caller's search: the fixture's names are
    // Cyrillic in Windows-1251, so the bulk lines are compared by their phone column.
    for (int i : {0, 1, Bulk / 2, Bulk - 1})
        QCOMPARE(lines[i].mid(21, 8).trimmed(), QString::number(9000000 + i));
}

void StableSelectionsTest::handoffDuringOutputOfALiveResult_data() {
    QTest::addColumn<bool>("toClipboard");
    QTest::newRow("text report") << false;
    QTest::newRow("clipboard copy") << true;
}

void StableSelectionsTest::handoffDuringOutputOfALiveResult() {
    QFETCH(bool, toClipboard);
    // 40 000 subscribers are about 2 400 KB: over a 500 KB limit, so the result stays live.
    constexpr int Bulk = 40000;
    startOn(Bulk, {"Max Query Size=500", "Search Private Table=1", "Search Plants Table=0"});
    DirectoryPage* page = m_window->privatePage();
    searchField(page, "fio", QStringLiteral("МАССОВАЯ"), LongMs);
    QVERIFY(!page->resultInMemory());
    QCOMPARE(counterCount(page), QString::number(Bulk));

    // The starter's way in: a HANDOFF line on the shell's socket.
    ShellServer server;
    QCOMPARE(server.listen(), ShellServer::ListenResult::Listening);
    connect(&server, &ShellServer::handoffReceived, m_window->reception(),
            &CallerNumberReception::search);

    ReportActions* actions = actionsOf(m_window.get(), page);
    WalkGate gate;
    gate.attach(actions);
    QGuiApplication::clipboard()->clear();
    const QString report = m_dir.filePath(QStringLiteral("live.txt"));
    if (toClipboard)
        actions->copyToClipboard();
    else
        actions->writeTextReportTo(report, TextCodePage::Oem);
    QTRY_VERIFY_WITH_TIMEOUT(gate.reportPoints >= 1, LongMs);

    bool sent = false;
    std::thread starter([&sent] { sent = ShellClient().sendHandoff(QStringLiteral("9000005")); });
    QTRY_VERIFY_WITH_TIMEOUT(phoneText(page) == QStringLiteral("9000005"), LongMs);
    QTRY_VERIFY_WITH_TIMEOUT(searchesEnded(m_window.get()), LongMs);
    starter.join();
    QVERIFY(sent);
    QCOMPARE(counterCount(page), QStringLiteral("1"));

    gate.open.release();
    QTRY_VERIFY_WITH_TIMEOUT(!actions->isWriting(), LongMs);
    QCOMPARE(boxesBut(MessageBoxes::Kind::Information), {});
    QStringList lines;
    if (toClipboard) {
        lines = QGuiApplication::clipboard()->text().split(QStringLiteral("\r\n"));
        QCOMPARE(lines.takeLast(), QString()); // the text ends with the last line's CR LF
        QCOMPARE(lines.size(), Bulk);
        QVERIFY(lines.first().startsWith(QStringLiteral("9000000 ") + bulkName(0)));
        QVERIFY(lines.last().startsWith(QString::number(9000000 + Bulk - 1) + ' ' +
                                        bulkName(Bulk - 1)));
    } else {
        lines = recordLines(fileBytes(report));
        QCOMPARE(lines.size(), Bulk);
        QCOMPARE(lines.last().mid(21, 8).trimmed(), QString::number(9000000 + Bulk - 1));
    }
}

void StableSelectionsTest::callerNumberDuringTheSaveDialog() {
    startOn(0, {"Search Private Table=1", "Search Plants Table=0"});
    DirectoryPage* page = m_window->privatePage();
    searchField(page, "phone", QStringLiteral("12"), LongMs);
    QCOMPARE(counterCount(page), QStringLiteral("2"));
    const QString typed = m_dir.filePath(QStringLiteral("dialog.txt"));
    whenDialogOpens<QFileDialog>("SaveDialog1", [&](QFileDialog* dialog) {
        m_window->reception()->search(QStringLiteral("5551234"));
        QTRY_VERIFY_WITH_TIMEOUT(searchesEnded(m_window.get()), LongMs);
        QCOMPARE(counterCount(page), QStringLiteral("1"));
        typeAndAccept(dialog, typed);
    });
    QAction* ansiItem = nullptr;
    for (QAction* action : page->outputMenu()->actions())
        if (action->objectName() == "ANSI1")
            ansiItem = action;
    QVERIFY(ansiItem);
    ansiItem->trigger();
    ReportActions* actions = actionsOf(m_window.get(), page);
    QTRY_VERIFY_WITH_TIMEOUT(!actions->isWriting(), LongMs);
    QCOMPARE(boxesBut(MessageBoxes::Kind::Information), {});
    const QByteArray bytes = fileBytes(typed);
    const QStringList lines = recordLines(bytes);
    QCOMPARE(lines.size(), 2); // the rows shown when the item was chosen
    QVERIFY(lines[0].mid(21, 8).startsWith(QStringLiteral("12")));
    QVERIFY(lines[1].mid(21, 8).startsWith(QStringLiteral("12")));
    QVERIFY(bytes.contains(ansi(QStringLiteral(", всего записей: 2 ("))));
}

void StableSelectionsTest::searchWhileThePreviewIsOpen() {
    startOn(0, {});
    DirectoryPage* page = m_window->privatePage();
    searchField(page, "phone", QStringLiteral("12"), LongMs);
    actionsOf(m_window.get(), page)->preview();
    auto* preview = m_window->findChild<ReportPreviewWindow*>("PreviewDialog");
    QVERIFY(preview && preview->isVisible());
    QVERIFY(!QApplication::activeModalWidget());
    QTRY_VERIFY(!preview->isLayingOut());
    QCOMPARE(preview->pageCount(), 1);
    QTRY_COMPARE(preview->shownPage(), 0);

    // The operator searches on in the main window while the preview stays open.
    searchField(page, "phone", QStringLiteral("%"), LongMs);
    QVERIFY(counterCount(page).toInt() > 2);
    preview->showPage(5);
    QCOMPARE(preview->pageCount(), 1);
    QCOMPARE(preview->currentPage(), 0);
    QVERIFY(preview->isVisible());
    preview->close();
}

void StableSelectionsTest::mainWindowIsActiveAgainAfterTheReport() {
    startOn(0, {});
    DirectoryPage* page = m_window->privatePage();
    searchField(page, "phone", QStringLiteral("12"), LongMs);
    QTRY_COMPARE(QApplication::activeWindow(), m_window.get());
    ReportActions* actions = actionsOf(m_window.get(), page);
    for (int run = 0; run < 3; ++run) {
        actions->writeTextReportTo(m_dir.filePath(QStringLiteral("active.txt")),
                                   TextCodePage::Ansi);
        QTRY_VERIFY_WITH_TIMEOUT(!actions->isWriting(), LongMs);
        auto* progressWindow = m_window->findChild<OutputProgressWindow*>("SaveForm");
        QVERIFY(progressWindow && !progressWindow->isVisible());
        QTRY_COMPARE(QApplication::activeWindow(), m_window.get());
    }
}

void StableSelectionsTest::pageSwitchThatDropsTheCopyTakesTheReportAway() {
    startOn(0, {"Empty Table on Tab Change=1"});
    DirectoryPage* plants = m_window->plantsPage();
    m_window->pageControl()->setCurrentIndex(1);
    searchField(plants, "phone", QStringLiteral("%"), LongMs);
    QVERIFY(plants->reportButton()->isEnabled());
    m_window->pageControl()->setCurrentIndex(0); // Private: the Plants copy is dropped
    QCOMPARE(plants->currentSelection(), nullptr);
    QVERIFY(!plants->reportButton()->isEnabled());
    QCOMPARE(plants->grid()->outputMenu(), nullptr);
    // A way in that bypasses the button still says why nothing happens.
    actionsOf(m_window.get(), plants)->copyToClipboard();
    QCOMPARE(RecordedBoxes::shownBoxes().size(), 1);
    QCOMPARE(RecordedBoxes::shownBoxes().first().text, QStringLiteral("Нет отобранных записей."));
}

QTEST_MAIN(StableSelectionsTest)
#include "test_stable_selections.moc"
