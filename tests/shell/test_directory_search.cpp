// Searches from the main window against a small SQLite directory: the grid and counter, the
// copy or live result, sorting by title clicks, the SQL window, faults and the page switch.
#include "ConditionEdit.h"
#include "ConditionTabs.h"
#include "DirectoryPage.h"
#include "GridColumnsModel.h"
#include "MainWindow.h"
#include "MessageBoxes.h"
#include "RecordedBoxes.h"
#include "ResultCopy.h"
#include "ResultGrid.h"
#include "SearchStatusLabel.h"
#include "Selection.h"
#include "SettingsPage.h"
#include "ShellTestEnvironment.h"
#include "StatementWindow.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTabWidget>
#include <QtTest>
#include <atomic>
#include <memory>

using ShellTestEnvironment::typeText;

// Runs the whole main window against a SQLite directory made once in initTestCase() and checks
// what a search leaves in the grid, counter, status line, titles and buttons. startWindow() opens
// the window, text typed into a page's condition edits forms the condition, and search() clicks
// the button and lets the event loop run until the page is ready again. Message boxes are answered
// and recorded by RecordedBoxes, whose list is shared, so init() clears it before each test.
// Searches run on a database thread; the abort tests hold them at a known row through hooks on the
// page's DirectoryDatabase. cleanup() waits for running searches before it closes the window.
class DirectorySearchTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void searchFillsGridAndCounter();
    void emptyResultDisablesOutput();
    void noActiveSlotDoesNothing();
    void resultOverLimitStaysLive();
    void noCopyStatePreventsCopy();
    void titleClicksSortAndMark();
    void enterSearchesAndReturnsFocus();
    void escapeResetsCurrentSlot();
    void sqlWindowShowsStatementOnly();
    void closeRefusedWhileSearchRuns();
    void pageSwitchDropsCopiedSelection();
    void failingDatabaseShowsFaultBox();
    void staleSearchTablesWarnOnce();
    void bothDirectoriesSearchAtOnce();
    void abortAsksFirst();
    void abortStopsARunningCopy();
    void escapeAbortsTheCountingPass();

private:
    // An empty setting passes no argument, so the window takes the database that the prepared
    // environment gives it; a path is turned into the --database argument.
    void startWindow(const QString& databaseSetting = {});
    void search(DirectoryPage* page);
    QStringList column(DirectoryPage* page, const QString& field) const;

    // Declared before the window, so it is destroyed after it: the folder holds the database and
    // the settings file that the window uses.
    QTemporaryDir m_dir;
    QString m_database;
    std::unique_ptr<MainWindow> m_window;
};

// The Russian locale has to be set before a window exists, because the expected sizes such as "0,1
// Кб" use its decimal comma and the report header its short date.
void DirectorySearchTest::initTestCase() {
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    QVERIFY(m_dir.isValid());
    // Enough bulk subscribers that a phone search for "9" exceeds a 500 Кб limit.
    m_database = ShellTestEnvironment::prepare(m_dir, 9000);
    // Boxes get an answer without an operator. A modal box would otherwise hold the test at the
    // call that opened it.
    RecordedBoxes::answerAutomatically(true);
}

void DirectorySearchTest::init() {
    RecordedBoxes::clearShownBoxes();
    QFile::remove(m_dir.filePath(QStringLiteral("Quorvex.ini"))); // each test starts afresh
}

// The window refuses to close while a search runs, so both pages have to be idle first. The
// pointer may be empty already, as a test can close and drop the window itself.
void DirectorySearchTest::cleanup() {
    if (m_window) {
        QTRY_VERIFY(!m_window->privatePage()->isSearchRunning() &&
                    !m_window->plantsPage()->isSearchRunning());
        m_window->close();
        m_window.reset();
    }
}

void DirectorySearchTest::startWindow(const QString& databaseSetting) {
    QStringList arguments;
    if (!databaseSetting.isEmpty())
        arguments << QStringLiteral("--database=") + databaseSetting;
    m_window = std::make_unique<MainWindow>(ShellStartOptions::parse(arguments));
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    // Several tests look at the focus widget, and a window has to be active before focus and
    // activation behave as they do for the operator.
    m_window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
}

// Waits for two conditions, since the job's end and the enabling of the button belong to different
// steps of the completion. If the click starts nothing both hold at once and the method returns
// immediately. Tests that need to look at a running search click the button directly instead.
void DirectorySearchTest::search(DirectoryPage* page) {
    page->searchButton()->click();
    QTRY_VERIFY_WITH_TIMEOUT(!page->isSearchRunning() && page->searchButton()->isEnabled(), 20000);
}

// Finds the grid column by field name, so the tests do not depend on the order of the columns. It
// reads what is loaded, which suits a copy in memory; rows of a live result arrive later.
QStringList DirectorySearchTest::column(DirectoryPage* page, const QString& field) const {
    GridColumnsModel* model = page->grid()->columnsModel();
    const int gridColumn = model->columnOfField(field);
    QStringList values;
    for (int row = 0; row < model->rowCount(); ++row)
        values << model->index(row, gridColumn).data().toString();
    return values;
}

// Takes a small result through the copy path: two rows fit the limit, so the selection is a copy
// in memory, the report and output menu are offered and the titles can be clicked. The plants page
// then shows that its report header is worded differently.
void DirectorySearchTest::searchFillsGridAndCounter() {
    startWindow();
    DirectoryPage* page = m_window->privatePage();
    typeText(page->phoneEdit(), "12");
    search(page);
    // 1234567 and 1212121 (phone begins with 12, both on ЛЕНИНА).
    QCOMPARE(page->counterLabel()->text(), QStringLiteral("2 (0,1 Кб)"));
    QCOMPARE(page->grid()->model()->rowCount(), 2);
    QVERIFY(page->currentSelection() && page->currentSelection()->isResultCopy());
    QStringList phones = column(page, "phone");
    // Sorted here so that the check does not depend on the sort order in force for the search.
    phones.sort();
    QCOMPARE(phones, QStringList({"1212121", "1234567"}));
    QVERIFY(page->reportButton()->isEnabled());
    // The menu hangs on the grid only while there is something to output; after an empty result it
    // is null.
    QCOMPARE(page->grid()->outputMenu(), page->outputMenu());
    QCOMPARE(page->outputMenu()->objectName(), QStringLiteral("PopupMenu1"));
    QVERIFY(page->grid()->titlesClickable());
    QVERIFY(page->statusLabel()->text().startsWith(QStringLiteral("Затрачено: 00:")));
    QCOMPARE(page->statusLabel()->palette().color(QPalette::WindowText), QColor(Qt::darkGreen));
    QCOMPARE(page->reportHeaderCaption(),
             QStringLiteral("Дата отчёта: ") +
                 QLocale().toString(QDate::currentDate(), QLocale::ShortFormat) +
                 QStringLiteral(", всего записей: 2"));
    QVERIFY(RecordedBoxes::shownBoxes().isEmpty());

    DirectoryPage* plants = m_window->plantsPage();
    m_window->pageControl()->setCurrentIndex(1);
    typeText(plants->phoneEdit(), "12345");
    search(plants);
    QCOMPARE(plants->counterLabel()->text(), QStringLiteral("2 (0,3 Кб)"));
    // The lead with a dash is 14 characters long, blanks included. The private page writes a colon
    // in the same place.
    QCOMPARE(plants->reportHeaderCaption().left(14), QStringLiteral("Дата отчёта - "));
    QVERIFY(plants->reportHeaderCaption().endsWith(QStringLiteral(", всего записей - 2")));
}

// A search that finds nothing still completes: the counter reads "0 (0,0 Кб)", with a size,
// whereas a page that has not searched shows a bare "0". The report and the grid's menu go off
// because there are no rows to put out.
void DirectorySearchTest::emptyResultDisablesOutput() {
    startWindow();
    DirectoryPage* page = m_window->privatePage();
    typeText(page->phoneEdit(), "000");
    search(page);
    QCOMPARE(page->counterLabel()->text(), QStringLiteral("0 (0,0 Кб)"));
    QVERIFY(!page->reportButton()->isEnabled());
    QCOMPARE(page->grid()->outputMenu(), nullptr);
    QVERIFY(page->reportHeaderCaption().endsWith(QStringLiteral(", всего записей: 0")));
}

// With no text in any slot the click ends without starting a job. The unchanged status text, the
// idle timer and the bare "0" in the counter show that not even the preparations for a search were
// made.
void DirectorySearchTest::noActiveSlotDoesNothing() {
    startWindow();
    DirectoryPage* page = m_window->privatePage();
    const QString before = page->statusLabel()->text();
    page->searchButton()->click();
    QVERIFY(!page->isSearchRunning());
    QVERIFY(page->searchButton()->isEnabled());
    QCOMPARE(page->statusLabel()->text(), before);
    QVERIFY(!page->statusLabel()->timer()->isActive());
    QCOMPARE(page->counterLabel()->text(), QStringLiteral("0"));
}

// With a limit of 500 the 9001 rows are too large to copy, so the grid reads them live from the
// database. Sorting by titles needs a copy in memory, so the titles are neither clickable nor
// marked, although a sort order is set.
void DirectorySearchTest::resultOverLimitStaysLive() {
    startWindow();
    m_window->settingsPage()->maxQuerySize()->setValue(500);
    DirectoryPage* page = m_window->privatePage();
    page->setSortOrder(QStringLiteral("street"));
    // Finds 9001 rows, one more than the 9000 bulk subscribers asked for in initTestCase().
    typeText(page->phoneEdit(), "9");
    search(page);
    QVERIFY(page->counterLabel()->text().startsWith(QStringLiteral("9001 (")));
    QVERIFY(page->currentSelection());
    QVERIFY(!page->currentSelection()->isResultCopy());
    QVERIFY(!page->resultInMemory());
    QVERIFY(!page->grid()->titlesClickable());
    for (int column = 0; column < page->grid()->columnsModel()->columnCount(); ++column)
        QVERIFY(!page->grid()->columnsModel()->isColumnMarked(column));
    // The plain title without "(1)" shows that the order by street is not advertised on a live
    // result.
    QCOMPARE(page->grid()->model()->headerData(2, Qt::Horizontal).toString(),
             QStringLiteral("Улица"));
    QCOMPARE(page->grid()->model()->rowCount(), 9001);
    // Rows arrive from the database thread as the grid asks for them.
    QAbstractItemModel* model = page->grid()->model();
    QTRY_VERIFY(!model->index(0, 0).data().toString().isEmpty());
    // Rows count from 0, so the last of 9001 is row 9000. Scrolling makes the grid ask for it, and
    // the text follows once the database thread has delivered it.
    page->grid()->scrollToBottom();
    QTRY_VERIFY(model->index(9000, 0).data().toString().startsWith('9'));
    // A title click on a live result changes nothing.
    page->grid()->horizontalHeader()->sectionClicked(2);
    QCOMPARE(page->sortOrder(), QStringLiteral("street"));
}

// Holding Shift switches both pages to searching without a copy, visible in the button captions.
// The same two rows come back live while it is held and as a copy once it is released.
void DirectorySearchTest::noCopyStatePreventsCopy() {
    startWindow();
    DirectoryPage* page = m_window->privatePage();
    page->phoneEdit()->setFocus();
    typeText(page->phoneEdit(), "12");
    // A press without a release leaves the state on, so that the search below runs with Shift
    // held.
    QTest::keyPress(page->phoneEdit(), Qt::Key_Shift, Qt::ShiftModifier);
    QCOMPARE(page->searchButton()->text(), QStringLiteral("Запрос без копии (Enter)"));
    QCOMPARE(m_window->plantsPage()->searchButton()->text(),
             QStringLiteral("Запрос без копии (Enter)"));
    search(page);
    QVERIFY(page->currentSelection() && !page->currentSelection()->isResultCopy());
    QVERIFY(!page->grid()->titlesClickable());
    QCOMPARE(page->grid()->model()->rowCount(), 2);
    QTest::keyRelease(page->phoneEdit(), Qt::Key_Shift);
    QCOMPARE(page->searchButton()->text(), QStringLiteral("Выполнить запрос (Enter)"));
    search(page);
    QVERIFY(page->currentSelection()->isResultCopy());

    // Losing activation while Shift is held leaves no no-copy state behind.
    QTest::keyPress(page->phoneEdit(), Qt::Key_Shift, Qt::ShiftModifier);
    // Another window takes the activation while the key is down. The release would then go
    // elsewhere, so the main window has to end the state when it is deactivated.
    auto* other = new QWidget;
    other->show();
    other->activateWindow();
    QTRY_COMPARE(page->searchButton()->text(), QStringLiteral("Выполнить запрос (Enter)"));
    delete other;
}

// Clicks on titles build up the sort order: a new column is added behind the ones there, and the
// titles show their places as (1) and (2) in bold. The rows are then checked against that order,
// using text from the grid.
void DirectorySearchTest::titleClicksSortAndMark() {
    startWindow();
    DirectoryPage* page = m_window->privatePage();
    // Starts with no sort order, so the first click yields "street" alone and not an addition to
    // an earlier choice.
    page->setSortOrder({});
    // Phone not beginning with 9: the fixture's subscribers without the bulk ones.
    page->conditionTabs()->matchTypeBox(0)->setCurrentIndex(1);
    typeText(page->phoneEdit(), "9");
    search(page);
    QCOMPARE(page->grid()->model()->rowCount(), 11);
    QVERIFY(page->grid()->titlesClickable());

    QHeaderView* header = page->grid()->horizontalHeader();
    GridColumnsModel* model = page->grid()->columnsModel();
    const auto clickTitle = [&](const QString& field) {
        const int column = model->columnOfField(field);
        // Clicks 5 pixels inside the left edge of the section, half way down the header. The
        // position has to be in the coordinates of the header's viewport, since that is the widget
        // that receives the mouse.
        QTest::mouseClick(
            header->viewport(), Qt::LeftButton, {},
            QPoint(header->sectionViewportPosition(column) + 5, header->height() / 2));
    };
    clickTitle("street");
    clickTitle("bldg");
    QCOMPARE(page->sortOrder(), QStringLiteral("street;bldg"));
    QCOMPARE(model->headerData(model->columnOfField("street"), Qt::Horizontal).toString(),
             QStringLiteral("Улица (1)"));
    QCOMPARE(model->headerData(model->columnOfField("bldg"), Qt::Horizontal).toString(),
             QStringLiteral("Дом (2)"));
    QVERIFY(model->headerData(model->columnOfField("bldg"), Qt::Horizontal, Qt::FontRole)
                .value<QFont>()
                .bold());
    QCOMPARE(model->headerData(model->columnOfField("phone"), Qt::Horizontal).toString(),
             QStringLiteral("Телефон"));
    QVERIFY(!model->headerData(model->columnOfField("phone"), Qt::Horizontal, Qt::FontRole)
                 .value<QFont>()
                 .bold());

    const QStringList streets = column(page, "street");
    const QStringList buildings = column(page, "bldg");
    // Notes each of the five known streets at its first appearance and passes over other streets,
    // so the list holds their relative order, however many rows each one has.
    QStringList order;
    for (const QString& street : streets)
        if (!order.contains(street) &&
            QStringList({"ЁЛОЧНАЯ", "ЕЛЬНИКОВАЯ", "ЛЕНИНА", "О'КОННОРА", "ПЛОЩАДЬ 100%"})
                .contains(street))
            order << street;
    // Russian collation: Ё sorts with Е, so ЁЛОЧНАЯ (О) comes before ЕЛЬНИКОВАЯ (Ь).
    QCOMPARE(order, QStringList({"ЁЛОЧНАЯ", "ЕЛЬНИКОВАЯ", "ЛЕНИНА", "О'КОННОРА", "ПЛОЩАДЬ 100%"}));
    // After the sort the rows of one street lie together, so the two buildings from the first
    // ЛЕНИНА row on belong to that street. They show that the second column orders the rows within
    // the first.
    const int lenina = streets.indexOf("ЛЕНИНА");
    QCOMPARE(buildings.mid(lenina, 2), QStringList({"1", "10"}));

    clickTitle("street"); // a column already in the order starts a new one
    QCOMPARE(page->sortOrder(), QStringLiteral("street"));
    // Starting the order anew has to remove the mark from the column that dropped out, not just
    // renumber the one clicked.
    QCOMPARE(model->headerData(model->columnOfField("bldg"), Qt::Horizontal).toString(),
             QStringLiteral("Дом"));
    QCOMPARE(model->headerData(model->columnOfField("street"), Qt::Horizontal).toString(),
             QStringLiteral("Улица (1)"));
}

// Where the focus goes after a search depends on how it was started: Enter in an edit brings it
// back to that edit, a click on the button sends it to the phone edit.
void DirectorySearchTest::enterSearchesAndReturnsFocus() {
    startWindow();
    DirectoryPage* page = m_window->privatePage();
    ConditionEdit* street = page->conditionTabs()->editByName("street");
    street->setFocus();
    typeText(street, "лен");
    QTest::keyClick(street, Qt::Key_Return);
    QTRY_VERIFY(!page->isSearchRunning() && page->searchButton()->isEnabled());
    QVERIFY(page->counterLabel()->text().startsWith(QStringLiteral("9002 (")));
    // The focus may move only after the search has reported its end, so the check retries until it
    // has arrived.
    QTRY_COMPARE(QApplication::focusWidget(), street);

    page->searchButton()->setFocus();
    search(page); // a click sends the focus to the phone edit
    QTRY_COMPARE(QApplication::focusWidget(), page->phoneEdit());

    // Enter with the focus in the grid does not search.
    page->grid()->setFocus();
    // The text shows the time the last search took. If Enter in the grid started a search, the
    // status would change, even if the search had already ended.
    const QString spent = page->statusLabel()->text();
    QTest::keyClick(page->grid(), Qt::Key_Return);
    QVERIFY(!page->isSearchRunning());
    QCOMPARE(page->statusLabel()->text(), spent);
}

// With no search running Esc resets the current slot, where during a search it would offer the
// abort. The slot shortcut is then checked to act on one page alone.
void DirectorySearchTest::escapeResetsCurrentSlot() {
    startWindow();
    DirectoryPage* page = m_window->privatePage();
    ConditionEdit* fio = page->conditionTabs()->editByName("fio");
    fio->setFocus();
    typeText(fio, "ив");
    QTest::keyClick(fio, Qt::Key_Escape);
    QVERIFY(fio->text().isEmpty());
    QCOMPARE(page->conditionTabs()->tabBar()->tabText(0), QStringLiteral("Условие 1"));
    QCOMPARE(QApplication::focusWidget(), fio); // Esc leaves the focus where it is

    // Ctrl+3 shows slot 3 on the page it was pressed on.
    QTest::keyClick(fio, Qt::Key_3, Qt::ControlModifier);
    // currentSlot() counts from 0, so Ctrl+3 gives 2.
    QCOMPARE(page->conditionTabs()->currentSlot(), 2);
    QCOMPARE(m_window->plantsPage()->conditionTabs()->currentSlot(), 0);
}

// While the SQL window is open a search writes its statement there and does not run it: no
// selection, no rows and no box. Once it is closed the same condition runs and finds its two rows.
void DirectorySearchTest::sqlWindowShowsStatementOnly() {
    startWindow();
    DirectoryPage* page = m_window->privatePage();
    page->phoneEdit()->setFocus();
    // Ctrl+F8 works as a switch: the first press opens the statement window, the one further down
    // hides it.
    QTest::keyClick(page->phoneEdit(), Qt::Key_F8, Qt::ControlModifier);
    QVERIFY(m_window->statementWindow()->isVisible());
    QCOMPARE(m_window->statementWindow()->windowTitle(), QStringLiteral("SQL"));
    typeText(page->phoneEdit(), "12");
    search(page);
    const QString statement = m_window->statementWindow()->statementText();
    QVERIFY(statement.startsWith(QStringLiteral("select a.fio, a.phone")));
    // The default match type, begins with, becomes a pattern with the percent sign at the end:
    // "12" gives '12%'.
    QVERIFY2(statement.contains(QStringLiteral("a.phone like '12%'")), qPrintable(statement));
    QVERIFY(statement.endsWith('\n')); // the statement ends with an empty line
    QCOMPARE(page->currentSelection(), nullptr);
    QCOMPARE(page->grid()->model()->rowCount(), 0);
    QVERIFY(RecordedBoxes::shownBoxes().isEmpty());
    // The main window is made active again before the second key, as the statement window may have
    // taken the activation when it opened.
    m_window->activateWindow();
    page->phoneEdit()->setFocus();
    QTest::keyClick(page->phoneEdit(), Qt::Key_F8, Qt::ControlModifier);
    QVERIFY(!m_window->statementWindow()->isVisible());
    search(page);
    QCOMPARE(page->grid()->model()->rowCount(), 2);
}

// Closing during a search is refused with a box, and the refusal must come before the settings are
// saved. Once the search has ended the same window closes normally.
void DirectorySearchTest::closeRefusedWhileSearchRuns() {
    startWindow();
    DirectoryPage* page = m_window->privatePage();
    const QString settingsFile = m_window->settingsFile();
    // The file is removed first so that its mere existence afterwards would show that the refused
    // close had saved something.
    QFile::remove(settingsFile);
    typeText(page->phoneEdit(), "9");
    // Clicked directly and not through search(), which would let the event loop run until the
    // search was over.
    page->searchButton()->click();
    // The job waits for its first step on this thread, so the search is surely running.
    QVERIFY(page->isSearchRunning());
    QVERIFY(!page->searchButton()->isEnabled());
    // QWidget::close() returns false when the close event was ignored, so this checks the refusal
    // itself; the box that follows is its explanation.
    QVERIFY(!m_window->close());
    QVERIFY(m_window->isVisible());
    QCOMPARE(RecordedBoxes::shownBoxes().size(), 1);
    QCOMPARE(RecordedBoxes::shownBoxes()[0].kind, MessageBoxes::Kind::Error);
    QCOMPARE(RecordedBoxes::shownBoxes()[0].text,
             QStringLiteral("Дождитесь конца выполнения запроса."));
    QVERIFY(!QFile::exists(settingsFile)); // nothing written
    QTRY_VERIFY_WITH_TIMEOUT(page->searchButton()->isEnabled(), 20000);
    QVERIFY(m_window->close());
    // Dropped here because the window is closed already; cleanup() then finds an empty pointer and
    // does nothing.
    m_window.reset();
}

// With this setting on, switching to the other directory frees a copy held in memory, and the
// counter goes back to "0". A visit to the settings page keeps the copy, and a live selection
// stays even when the other directory is opened.
void DirectorySearchTest::pageSwitchDropsCopiedSelection() {
    startWindow();
    m_window->settingsPage()->emptyTableBox()->setChecked(true);
    DirectoryPage* privatePage = m_window->privatePage();
    DirectoryPage* plantsPage = m_window->plantsPage();
    typeText(privatePage->phoneEdit(), "12");
    search(privatePage);
    QCOMPARE(privatePage->grid()->model()->rowCount(), 2);

    m_window->pageControl()->setCurrentIndex(2); // the settings page keeps it
    QCOMPARE(privatePage->grid()->model()->rowCount(), 2);
    m_window->pageControl()->setCurrentIndex(1);
    QCOMPARE(privatePage->grid()->model()->rowCount(), 0);
    QCOMPARE(privatePage->counterLabel()->text(), QStringLiteral("0"));
    QCOMPARE(privatePage->currentSelection(), nullptr);

    // A live selection stays on any switch.
    m_window->setNoCopyState(true);
    typeText(plantsPage->phoneEdit(), "12345");
    search(plantsPage);
    m_window->setNoCopyState(false);
    QVERIFY(!plantsPage->currentSelection()->isResultCopy());
    m_window->pageControl()->setCurrentIndex(0);
    QCOMPARE(plantsPage->grid()->model()->rowCount(), 2);
    // Opening a directory page puts the focus in its phone edit.
    QCOMPARE(QApplication::focusWidget(), privatePage->phoneEdit());
}

// Opens the window on a database that does not exist in the test folder. The failure has to appear
// at the search as one error box that starts with fixed words for the directory and ends with the
// database's message, and it must not disable the page.
void DirectorySearchTest::failingDatabaseShowsFaultBox() {
    startWindow(m_dir.filePath(QStringLiteral("missing.db")));
    DirectoryPage* page = m_window->privatePage();
    typeText(page->phoneEdit(), "12");
    search(page);
    QCOMPARE(RecordedBoxes::shownBoxes().size(), 1);
    const RecordedBoxes::Shown& box = RecordedBoxes::shownBoxes()[0];
    QCOMPARE(box.kind, MessageBoxes::Kind::Error);
    QCOMPARE(box.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    const QString lead = QStringLiteral(
        "Не удалось сделать запрос из таблицы домашних телефонов.\r\nТекст ошибки:\r\n");
    QVERIFY2(box.text.startsWith(lead), qPrintable(box.text));
    QVERIFY(box.text.size() > lead.size()); // the failure's own message follows
    // After a fault nothing may be put out, just as after an empty result, but the counter shows a
    // bare "0" because no count was made.
    QVERIFY(!page->reportButton()->isEnabled());
    QCOMPARE(page->grid()->outputMenu(), nullptr);
    QCOMPARE(page->counterLabel()->text(), QStringLiteral("0"));
    // The window stays usable: the next search runs and fails the same way.
    QVERIFY(page->searchButton()->isEnabled());
    // The new digit joins the "12" still in the edit and makes "123": a failed search leaves the
    // condition as it was.
    typeText(page->phoneEdit(), "3");
    QCOMPARE(page->phoneEdit()->text(), QStringLiteral("123"));
    search(page);
    QCOMPARE(RecordedBoxes::shownBoxes().size(), 2);

    // The other directory has its own wording, so its lead is checked with a failure of its own.
    m_window->pageControl()->setCurrentIndex(1);
    typeText(m_window->plantsPage()->phoneEdit(), "1");
    search(m_window->plantsPage());
    QVERIFY(RecordedBoxes::shownBoxes().last().text.startsWith(QStringLiteral(
        "Не удалось сделать запрос из таблицы телефонов предприятий.\r\nТекст ошибки:\r\n")));
}

// A directory whose names table was emptied by another program: the searches find every
// row all the same, and the operator is told once which tables to build again, and how.
void DirectorySearchTest::staleSearchTablesWarnOnce() {
    const QString file = m_dir.filePath(QStringLiteral("stale.db"));
    // QFile::copy() does not overwrite, so a file left there would make the next line fail.
    QFile::remove(file);
    QVERIFY(QFile::copy(m_database, file));
    {
        // The connection and the query live in a block of their own, as Qt requires them to be
        // gone before removeDatabase() is called for their name.
        QSqlDatabase db =
            QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("edit"));
        db.setDatabaseName(file);
        QVERIFY(db.open());
        QSqlQuery query(db);
        // In SQLite's FTS5 an insert into the column named like the table is a command. Here
        // 'delete-all' empties the full-text index while the directory's own rows stay, which
        // leaves the index out of step with them.
        QVERIFY2(query.exec(QStringLiteral("insert into priv_phones_fio_values "
                                           "(priv_phones_fio_values) values ('delete-all')")),
                 qPrintable(query.lastError().text()));
        // Ends the statement before the connection closes, so that it does not keep the database
        // in use.
        query.finish();
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("edit"));
    startWindow(file);
    DirectoryPage* page = m_window->privatePage();
    ConditionEdit* fio = page->conditionTabs()->editByName(QStringLiteral("fio"));
    typeText(fio, "ИВАНОВА");
    search(page);
    // Takes the part before the first blank, the number of rows, and leaves the size in brackets
    // unchecked.
    QCOMPARE(page->counterLabel()->text().section(u' ', 0, 0), QStringLiteral("1"));
    // The warning may come after the search has reported its end, so the count of boxes is awaited
    // and not read once.
    QTRY_COMPARE(RecordedBoxes::shownBoxes().size(), 1);
    const RecordedBoxes::Shown& box = RecordedBoxes::shownBoxes()[0];
    QCOMPARE(box.kind, MessageBoxes::Kind::Warning);
    QVERIFY2(box.text.contains(QStringLiteral("priv_phones_fio_values")), qPrintable(box.text));
    // The text has to contain the complete command with the path of this very file, so that the
    // operator can run it as it stands.
    QVERIFY2(box.text.contains(QStringLiteral("quorvex-mkdb --add-indexes ") + file),
             qPrintable(box.text));
    // The same condition again in the same window: the stale index is still there, but the warning
    // has been given already.
    search(page);
    QTest::qWait(50); // a second warning would have been posted by now
    QCOMPARE(RecordedBoxes::shownBoxes().size(), 1);
}

// Each page runs its search independently of the other. Both are started before the event loop
// gets a chance to run, and each ends with its own count, 9001 and 2.
void DirectorySearchTest::bothDirectoriesSearchAtOnce() {
    startWindow();
    DirectoryPage* privatePage = m_window->privatePage();
    DirectoryPage* plantsPage = m_window->plantsPage();
    typeText(privatePage->phoneEdit(), "9");
    typeText(plantsPage->phoneEdit(), "3");
    // Direct clicks are needed here; search() would wait for the first directory before the second
    // had started.
    privatePage->searchButton()->click();
    plantsPage->searchButton()->click();
    // Both starts returned at once: no statement ran on this thread, nothing was counted yet.
    QVERIFY(privatePage->isSearchRunning() && plantsPage->isSearchRunning());
    QCOMPARE(privatePage->counterLabel()->text(), QStringLiteral("0"));
    QCOMPARE(plantsPage->counterLabel()->text(), QStringLiteral("0"));
    QVERIFY(privatePage->statusLabel()->text().startsWith(QStringLiteral("Отбор...  (00:")));
    QVERIFY(privatePage->statusLabel()->timer()->isActive());
    QTRY_VERIFY(!privatePage->isSearchRunning() && !plantsPage->isSearchRunning());
    QTRY_VERIFY(privatePage->searchButton()->isEnabled() &&
                plantsPage->searchButton()->isEnabled());
    QVERIFY(privatePage->counterLabel()->text().startsWith(QStringLiteral("9001 (")));
    QVERIFY(plantsPage->counterLabel()->text().startsWith(QStringLiteral("2 (")));
}

// Calls beginCopy() without a search behind it, which puts the page into its copy phase with no
// timing involved. The question can then be answered both ways, and neither answer may touch the
// text in the slot.
void DirectorySearchTest::abortAsksFirst() {
    startWindow();
    DirectoryPage* page = m_window->privatePage();
    typeText(page->phoneEdit(), "12");
    page->beginCopy(); // the copy phase turns the reset button into the abort button
    QCOMPARE(page->resetButton()->text(), QStringLiteral("Прервать (Esc)"));
    QCOMPARE(page->statusLabel()->timer()->interval(), 300);

    page->phoneEdit()->setFocus();
    // The answer has to be queued before the key is sent, because the box opens and closes while
    // the key event is being handled.
    RecordedBoxes::queueAnswer(QMessageBox::Cancel);
    QTest::keyClick(page->phoneEdit(), Qt::Key_Escape);
    QCOMPARE(RecordedBoxes::shownBoxes().size(), 1);
    const RecordedBoxes::Shown& box = RecordedBoxes::shownBoxes()[0];
    QCOMPARE(box.kind, MessageBoxes::Kind::Warning);
    QCOMPARE(box.text, QStringLiteral("Прерывание потока копирования может привести к "
                                      "непредсказуемым последствиям. Вы уверены, что не боитесь "
                                      "их :-) ?"));
    QCOMPARE(box.buttons, QMessageBox::StandardButtons(QMessageBox::Ok | QMessageBox::Cancel));
    QCOMPARE(box.helpContext, 80);
    // The abort button does not reset the slot.
    QCOMPARE(page->phoneEdit()->text(), QStringLiteral("12"));

    // OK with no search running: nothing more happens.
    RecordedBoxes::queueAnswer(QMessageBox::Ok);
    page->resetButton()->click();
    QCOMPARE(RecordedBoxes::shownBoxes().size(), 2);
    QCOMPARE(page->phoneEdit()->text(), QStringLiteral("12"));
    QVERIFY(page->searchButton()->isEnabled());

    // The completion of the next search gives the button back its reset caption.
    search(page);
    // The caption returns along with the function: the click below resets the slot again instead
    // of asking about an abort.
    QCOMPARE(page->resetButton()->text(), QStringLiteral("Сброс (Esc)"));
    page->resetButton()->click();
    QVERIFY(page->phoneEdit()->text().isEmpty());
}

// The counting pass is the long part of a search: the button offers the abort from the start,
// and Esc during it aborts the search (the slot keeps its text). The copy in memory of the
// search before is unchanged, so its sort marks stay and its titles stay clickable.
void DirectorySearchTest::escapeAbortsTheCountingPass() {
    startWindow();
    // Raised so that the results fit and are copied into memory; the titles are clickable only
    // with a copy.
    m_window->settingsPage()->maxQuerySize()->setValue(50000);
    DirectoryPage* page = m_window->privatePage();
    // Gives the first result a sort mark, whose survival after the abort is one of the points
    // checked.
    page->setSortOrder(QStringLiteral("street"));
    typeText(page->phoneEdit(), "12");
    search(page);
    QVERIFY(page->grid()->titlesClickable());
    GridColumnsModel* model = page->grid()->columnsModel();
    const auto streetTitle = [&] {
        return model->headerData(model->columnOfField("street"), Qt::Horizontal).toString();
    };
    QCOMPARE(streetTitle(), QStringLiteral("Улица (1)"));
    // Kept to show that the old count stands both during the new counting pass and after its
    // abort.
    const QString counter = page->counterLabel()->text();

    // Atomic because the hook sets it on the database thread while this thread polls it.
    std::atomic<bool> reached{false};
    DirectoryDatabase* database = page->database();
    // Holds the count at row 100 until the abort is requested, so the key below surely arrives
    // during the pass. The wait ends by itself after 20000 steps of at least 1 ms, about 20
    // seconds, so a lost abort cannot hang the test. The lambda refers to local variables and has
    // to be removed before they go.
    database->setBeforeCountRowHook([&](qint64 row) {
        if (row != 100)
            return;
        reached = true;
        for (int i = 0; i < 20000 && !database->isAbortRequested(); ++i)
            QThread::msleep(1);
    });
    page->phoneEdit()->clear();
    typeText(page->phoneEdit(), "9");
    page->phoneEdit()->setFocus();
    page->searchButton()->click();
    QTRY_VERIFY_WITH_TIMEOUT(reached.load(), 20000);
    QCOMPARE(page->resetButton()->text(), QStringLiteral("Прервать (Esc)"));
    QCOMPARE(page->counterLabel()->text(), counter); // the counter comes after the count
    RecordedBoxes::queueAnswer(QMessageBox::Ok);
    QTest::keyClick(page->phoneEdit(), Qt::Key_Escape);
    // Two boxes are expected: the question, answered with OK, and then the report that the search
    // was broken off by the user.
    QTRY_COMPARE_WITH_TIMEOUT(RecordedBoxes::shownBoxes().size(), 2, 20000);
    // Without this the search at the end would stop at row 100 as well and wait there for an abort
    // that does not come.
    database->setBeforeCountRowHook({});
    QCOMPARE(RecordedBoxes::shownBoxes()[0].kind, MessageBoxes::Kind::Warning);
    QCOMPARE(RecordedBoxes::shownBoxes()[1].text,
             QStringLiteral("Не удалось сделать запрос из таблицы домашних телефонов.\r\n"
                            "Текст ошибки:\r\nПрервано пользователем"));
    QVERIFY(!page->isSearchRunning());
    QCOMPARE(page->phoneEdit()->text(), QStringLiteral("9"));
    QCOMPARE(page->resetButton()->text(), QStringLiteral("Сброс (Esc)"));
    QCOMPARE(page->counterLabel()->text(), counter);
    // The abort came before any copying, so the earlier copy and the grid's state belong together
    // as before. An abort during the copy ends differently, with an empty grid.
    QVERIFY(page->resultInMemory());
    QVERIFY(page->grid()->titlesClickable());
    QCOMPARE(streetTitle(), QStringLiteral("Улица (1)"));

    // The next search runs to its end.
    search(page);
    QVERIFY(page->counterLabel()->text().startsWith(QStringLiteral("9001 (")));
    // Still the two boxes from the abort: the search that follows raises no question and no fault,
    // so the abort request did not carry over to it.
    QCOMPARE(RecordedBoxes::shownBoxes().size(), 2);
}

void DirectorySearchTest::abortStopsARunningCopy() {
    startWindow();
    // High enough for the 9001 rows to be copied, since a live result would not reach the copy
    // hook.
    m_window->settingsPage()->maxQuerySize()->setValue(50000);
    DirectoryPage* page = m_window->privatePage();
    // The copy stops at record 100 until the abort is asked for (or the test lets it go on),
    // so the abort lands in the middle of the copy without depending on timing.
    std::atomic<bool> reached{false};
    // Lets the copy go on when the operator cancels the abort. The database thread reads it while
    // this thread sets it, hence atomic.
    std::atomic<bool> release{false};
    DirectoryDatabase* database = page->database();
    // Called before a record is copied, and acts on number 100 alone. It waits for an abort or for
    // release, for at most about 20 seconds, so neither outcome depends on how fast the machine
    // copies.
    database->setBeforeCopyRecordHook([&](qint64 record) {
        if (record != 100)
            return;
        reached = true;
        for (int i = 0; i < 20000 && !database->isAbortRequested() && !release; ++i)
            QThread::msleep(1);
    });
    typeText(page->phoneEdit(), "9");

    // Cancel: the copy goes on and completes.
    page->searchButton()->click();
    QTRY_VERIFY_WITH_TIMEOUT(reached.load(), 20000);
    QCOMPARE(page->resetButton()->text(), QStringLiteral("Прервать (Esc)"));
    // The full count is already shown here, in contrast to the counting pass, because counting is
    // over before the first record is copied.
    QVERIFY(page->counterLabel()->text().startsWith(QStringLiteral("9001 (")));
    RecordedBoxes::queueAnswer(QMessageBox::Cancel);
    page->resetButton()->click();
    QVERIFY(page->isSearchRunning());
    // After Cancel no abort request will come, so the copy has to be let go here or it would wait
    // out the limit in the hook.
    release = true;
    QTRY_VERIFY_WITH_TIMEOUT(page->searchButton()->isEnabled(), 20000);
    QVERIFY(page->currentSelection() && page->currentSelection()->isResultCopy());
    QCOMPARE(page->grid()->model()->rowCount(), 9001);
    QCOMPARE(RecordedBoxes::shownBoxes().size(), 1);

    // OK: the copy stops, the table is emptied and the fault completion reports the abort.
    reached = false;
    // Both flags have to be down before the next click: reached would otherwise satisfy the wait
    // at once, and release would let the copy run past record 100.
    release = false;
    RecordedBoxes::clearShownBoxes();
    page->searchButton()->click();
    QTRY_VERIFY_WITH_TIMEOUT(reached.load(), 20000);
    RecordedBoxes::queueAnswer(QMessageBox::Ok);
    page->resetButton()->click();
    // The window does not wait for the job: the fault completion comes when it has stopped.
    QTRY_COMPARE_WITH_TIMEOUT(RecordedBoxes::shownBoxes().size(), 2, 20000);
    QVERIFY(!page->isSearchRunning());
    QVERIFY(page->searchButton()->isEnabled());
    QCOMPARE(RecordedBoxes::shownBoxes()[0].kind, MessageBoxes::Kind::Warning);
    QCOMPARE(RecordedBoxes::shownBoxes()[1].kind, MessageBoxes::Kind::Error);
    QCOMPARE(RecordedBoxes::shownBoxes()[1].text,
             QStringLiteral("Не удалось сделать запрос из таблицы домашних телефонов.\r\n"
                            "Текст ошибки:\r\nПрервано пользователем"));
    QCOMPARE(page->resetButton()->text(), QStringLiteral("Сброс (Esc)"));
    // The counter keeps the count shown before the copy began; the grid is empty.
    QVERIFY(page->counterLabel()->text().startsWith(QStringLiteral("9001 (")));
    QCOMPARE(page->currentSelection(), nullptr);
    // The table was partly filled when the copy stopped. It is emptied and not shown with some of
    // its rows, so the report button and the grid's menu are off as well.
    QCOMPARE(page->grid()->model()->rowCount(), 0);
    QVERIFY(!page->reportButton()->isEnabled());
    QCOMPARE(page->grid()->outputMenu(), nullptr);
    QVERIFY(page->statusLabel()->text().startsWith(QStringLiteral("Затрачено: ")));
    QTRY_COMPARE(QApplication::focusWidget(), page->phoneEdit());
    // Gives a second completion time to arrive, so that the count of boxes below would catch it.
    QTest::qWait(50);
    QCOMPARE(RecordedBoxes::shownBoxes().size(), 2); // one completion only
    // The release flag is still down, so with the hook in place the last search would stop at
    // record 100 again.
    database->setBeforeCopyRecordHook({});

    search(page); // the directory searches again as usual
    QCOMPARE(page->grid()->model()->rowCount(), 9001);
}

// The tests open real windows and look at focus and activation, so they need the QApplication this
// main creates and a platform that can activate a window.
QTEST_MAIN(DirectorySearchTest)
#include "test_directory_search.moc"
