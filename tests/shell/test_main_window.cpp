// The main window: its controls with their object names and captions, the version labels,
// the first start without a settings file, the resize rule and minimum size, page switches,
// help by F1, and an accessible name on every control that takes the focus.
#include "ConditionEdit.h"
#include "ConditionTabs.h"
#include "DatabaseConnection.h"
#include "DirectoryPage.h"
#include "GridColumnsModel.h"
#include "HelpWindow.h"
#include "MainWindow.h"
#include "MessageBoxes.h"
#include "RecordedBoxes.h"
#include "ResultGrid.h"
#include "SettingsPage.h"
#include "ShellTestEnvironment.h"
#include "SplashScreen.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QAccessible>
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabBar>
#include <QTabWidget>
#include <QtTest>
#include <memory>

using ShellTestEnvironment::child;

class MainWindowTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void windowIdentity();
    void controlCaptions_data();
    void controlCaptions();
    void matchTypeBoxes();
    void toggleButtonTogglesSyncBox();
    void versionLabels();
    void settingsPageNamesTheDirectory_data();
    void settingsPageNamesTheDirectory();
    void firstStartShowsDefaults();
    void typedMaxQuerySizeIsClamped_data();
    void typedMaxQuerySizeIsClamped();
    void resizeRule_data();
    void resizeRule();
    void gridColumnsShowWhatTheyHold_data();
    void gridColumnsShowWhatTheyHold();
    void minimumTrackingSize();
    void pageKeysSwitchAndFocus();
    void f1OpensTopicOfFocusedControl();
    void everyFocusableControlHasAName();
    void splashIsOurPictureAndHidesOnClick();

private:
    QTemporaryDir m_dir;
    std::unique_ptr<MainWindow> m_window;
};

void MainWindowTest::initTestCase() {
    // Set before any widget exists, so number formats and texts do not depend on the locale of the
    // machine.
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    QVERIFY(m_dir.isValid());
    ShellTestEnvironment::prepare(m_dir);
    // A message box waiting for an operator would otherwise block the run.
    RecordedBoxes::answerAutomatically(true);
}

void MainWindowTest::init() {
    // Closing the previous test's window writes this file. Unless it is removed before the
    // constructor runs, the next test would no longer see a first start.
    QFile::remove(m_dir.filePath(QStringLiteral("Quorvex.ini")));
    m_window = std::make_unique<MainWindow>(ShellStartOptions::parse({}));
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    m_window->activateWindow();
    // Being exposed is not enough: focus checks need the window to be active, and frame sizes need
    // it to be on screen.
    QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
}

void MainWindowTest::cleanup() {
    // Closed before it is destroyed, so that the normal closing path, settings included, is run in
    // each test.
    m_window->close();
    m_window.reset();
}

void MainWindowTest::windowIdentity() {
    QCOMPARE(m_window->objectName(), QStringLiteral("TQRVShellMForm"));
    // The object name and the C++ class name differ, and both are fixed; lookups by object name do
    // not follow a renamed class.
    QCOMPARE(m_window->metaObject()->className(), "MainWindow");
    QCOMPARE(m_window->windowTitle(), QStringLiteral("Телефонный справочник Quorvex"));
    QTabWidget* pages = child<QTabWidget>(m_window.get(), "PageControl1");
    QVERIFY(pages);
    QCOMPARE(pages->count(), 3);
    const QStringList names{"TabSheet1", "TabSheet2", "TabSheet3"};
    const QStringList captions{"Квартирные (F5)", "Предприятия (F6)", "Настройка / о программе"};
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(pages->widget(i)->objectName(), names[i]);
        QCOMPARE(pages->tabText(i), captions[i]);
    }
    // A start without settings opens on the Private page.
    QCOMPARE(pages->currentIndex(), 0);
    QVERIFY(m_window->statementWindow());
    QCOMPARE(m_window->statementWindow()->objectName(), QStringLiteral("SQLForm"));
}

void MainWindowTest::controlCaptions_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<bool>("enabled");
    // Both directory pages use the same control names behind a prefix, so "Pr" gives
    // PrStartSearchButton and "Pl" gives PlStartSearchButton.
    for (const QString prefix : {"Pr", "Pl"}) {
        QTest::addRow("%sStartSearchButton", qPrintable(prefix))
            << prefix + "StartSearchButton"
            << "Выполнить запрос (Enter)" << true;
        QTest::addRow("%sSyncCheckBox", qPrintable(prefix)) << prefix + "SyncCheckBox"
                                                            << "Синхронный поиск (Alt+C)" << true;
        // The button has no text of its own: the check box placed inside it carries the caption.
        QTest::addRow("%sToggleSyncButton", qPrintable(prefix)) << prefix + "ToggleSyncButton"
                                                                << "" << true;
    }
    for (const QString name : {"Button2", "Button4"})
        QTest::newRow(qPrintable(name)) << name << "Сброс (Esc)" << true;
    // Disabled because no search has been made yet; a report needs a result. The run of spaces is
    // part of the caption and is compared exactly.
    for (const QString name : {"Button5", "Button6"})
        QTest::newRow(qPrintable(name)) << name << "Отчёт...                        (F8)" << false;
    QTest::newRow("Label16") << "Label16"
                             << "Квартирные телефоны" << true;
    QTest::newRow("Label17") << "Label17"
                             << "Телефоны предприятий" << true;
    QTest::newRow("Label14") << "Label14"
                             << "Отобрано записей:" << true;
    QTest::newRow("Label10") << "Label10"
                             << "Отобрано записей:" << true;
    // The counters are labels whose text is the number, so zero is compared as a string.
    QTest::newRow("Label15") << "Label15"
                             << "0" << true;
    QTest::newRow("Label11") << "Label11"
                             << "0" << true;
    // This button and the two edit permission boxes below must be disabled after a plain start.
    QTest::newRow("Button7") << "Button7"
                             << "Упаковать таблицу..." << false;
    QTest::newRow("BitBtn1") << "BitBtn1"
                             << "Несколько слов..." << true;
    QTest::newRow("PrivEditEnabledBox") << "PrivEditEnabledBox"
                                        << "квартирных телефонов" << false;
    QTest::newRow("PlantsEditEnabledBox") << "PlantsEditEnabledBox"
                                          << "телефонов предприятий" << false;
    QTest::newRow("ReleaseIdxBox") << "ReleaseIdxBox"
                                   << "Уничтожать старые индексы при переиндексации" << true;
    QTest::newRow("EmptyTableBox") << "EmptyTableBox"
                                   << "Уничтожать выборку при смене справочника" << true;
    QTest::newRow("StaticText1") << "StaticText1"
                                 << "Не копировать выборку в память, если её объём больше" << true;
    QTest::newRow("StaticText2") << "StaticText2"
                                 << "Кб" << true;
    QTest::newRow("AONSearchPrivateBox") << "AONSearchPrivateBox"
                                         << "квартирных телефонов" << true;
    QTest::newRow("AONSearchPlantsBox") << "AONSearchPlantsBox"
                                        << "телефонов предприятий" << true;
    QTest::newRow("PopupBox") << "PopupBox"
                              << "\"всплывать\" при определении номера" << true;
    QTest::newRow("DialEnableBox")
        << "DialEnableBox"
        << "Двойной щелчок или Ctrl+Enter в таблице набирает номер" << true;
}

void MainWindowTest::controlCaptions() {
    QFETCH(QString, name);
    QFETCH(QString, caption);
    QFETCH(bool, enabled);
    // Looked up as a plain widget because the rows mix buttons, check boxes and labels; the casts
    // below choose how to read the caption.
    QWidget* widget = child<QWidget>(m_window.get(), name);
    QVERIFY(widget);
    if (auto* button = qobject_cast<QAbstractButton*>(widget))
        QCOMPARE(button->text(), caption);
    else if (auto* label = qobject_cast<QLabel*>(widget))
        QCOMPARE(label->text(), caption);
    else
        QFAIL("neither a button nor a label");
    // isEnabled() is also false when a parent is disabled, so this checks the state the operator
    // meets.
    QCOMPARE(widget->isEnabled(), enabled);
}

void MainWindowTest::matchTypeBoxes() {
    // The order counts as much as the wording: the match type is stored as an index, and 0, the
    // first item, is the default.
    const QStringList items{"Начинается с...", "Не начинается с...", "Содержит...",
                            "Не содержит...", "Точно соответствует..."};
    // Three boxes belong to Private and four to Plants. The building and apartment edits in the
    // list further down have none.
    for (const QString name : {"PhoneCBox", "StreetCBox", "SurnameCBox", "PhoneCBox2", "NameCBox",
                               "SubCBox", "StreetCBox2"}) {
        auto* box = child<QComboBox>(m_window.get(), name);
        QVERIFY(box);
        QVERIFY(!box->isEditable());
        // Tab goes from edit to edit without stopping at the boxes.
        QCOMPARE(box->focusPolicy() & Qt::TabFocus, 0); // not a tab stop
        QStringList shown;
        for (int i = 0; i < box->count(); ++i)
            shown << box->itemText(i);
        QCOMPARE(shown, items);
    }
    // The lookup asks for ConditionEdit, so an ordinary line edit under one of these names would
    // not be accepted.
    for (const QString name :
         {"PrPhoneEdit", "PrStreetEdit", "PrBldgEdit", "PrAprtEdit", "PrFIOEdit", "PlPhoneEdit",
          "PlStreetEdit", "PlBldgEdit", "PlNameEdit", "PlSubEdit"})
        QVERIFY(child<ConditionEdit>(m_window.get(), name));
    QTabBar* tabs = m_window->privatePage()->conditionTabs()->tabBar();
    QCOMPARE(tabs->count(), 4);
    // Tabs count from 0 and captions from 1, so the last of the four tabs is index 3.
    QCOMPARE(tabs->tabText(3), QStringLiteral("Условие 4"));
    QCOMPARE(m_window->privatePage()->conditionTabs()->objectName(), QStringLiteral("TabControl1"));
    QCOMPARE(m_window->plantsPage()->conditionTabs()->objectName(), QStringLiteral("TabControl2"));
}

void MainWindowTest::toggleButtonTogglesSyncBox() {
    QCheckBox* box = m_window->privatePage()->syncCheckBox();
    QVERIFY(!box->isChecked());
    // The click goes to the surrounding button, and the box must follow it.
    child<QPushButton>(m_window.get(), "PrToggleSyncButton")->click();
    QVERIFY(box->isChecked());
    // Topic 90 is stored on the box itself, as a property.
    QCOMPARE(box->property("helpContext").toInt(), 90);
    // The caption stands whole inside the button that frames it, on both pages.
    for (DirectoryPage* page : {m_window->privatePage(), m_window->plantsPage()}) {
        // A page is laid out in the window's width once it is the page shown.
        child<QTabWidget>(m_window.get(), "PageControl1")->setCurrentWidget(page);
        QCheckBox* sync = page->syncCheckBox();
        // geometry() is relative to the parent widget, so the rectangles can be compared only
        // while box and button share the page as parent.
        const QRect frame = page->syncToggleButton()->geometry();
        QVERIFY2(frame.contains(sync->geometry()),
                 qPrintable(QStringLiteral("%1 in %2")
                                .arg(QString::number(sync->geometry().right()),
                                     QString::number(frame.right()))));
        // A box narrower than its size hint would cut the caption off even though it still lay
        // inside the frame.
        QVERIFY(sync->width() >= sync->sizeHint().width());
        QVERIFY(sync->geometry().right() < page->width());
    }
}

void MainWindowTest::versionLabels() {
    // Both labels are compared with literal text, so a change of version or build number has to be
    // made here too.
    QCOMPARE(child<QLabel>(m_window.get(), "VerLabel")->text(), QStringLiteral("Версия 0.62"));
    QCOMPARE(child<QLabel>(m_window.get(), "BuildLabel")->text(), QStringLiteral("build 0025"));
    QVERIFY(child<QLabel>(m_window.get(), "VerLabel")->font().bold());
}

void MainWindowTest::settingsPageNamesTheDirectory_data() {
    QTest::addColumn<QString>("setting");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("secret"); // never on the page
    QTest::newRow("sqlite file") << "/srv/quorvex/qvrx7.db"
                                 << "файл SQLite /srv/quorvex/qvrx7.db" << QString();
    QTest::newRow("postgresql server")
        << "postgresql://desk:s3cret@db.example:5433/directory"
        << "сервер PostgreSQL postgresql://desk@db.example:5433/directory"
        << "s3cret";
    QTest::newRow("odbc source") << "DSN=qvrx;UID=desk;PWD=s3cret"
                                 << "источник ODBC DSN=qvrx;UID=desk;PWD=***"
                                 << "s3cret";
    QTest::newRow("odbc password in braces")
        << "Driver=SQLite3;Database=/srv/q.db;Pwd={s3;cret}"
        << "источник ODBC Driver=SQLite3;Database=/srv/q.db;Pwd=***"
        << "cret";
    QTest::newRow("not usable") << "mysql://host/db"
                                << "не открыт: " << QString();
}

// The settings page tells which directory the desk searches, and never its password.
void MainWindowTest::settingsPageNamesTheDirectory() {
    QFETCH(QString, setting);
    QFETCH(QString, shown);
    QFETCH(QString, secret);
    QString error;
    const std::optional<ConnectionSetting> parsed = parseConnectionSetting(setting, &error);
    const QString text = SettingsPage::directoryText(parsed, error);
    QVERIFY2(text.startsWith(shown), qPrintable(text));
    if (parsed)
        QCOMPARE(text, shown);
    if (!secret.isEmpty())
        QVERIFY2(!text.contains(secret), qPrintable(text));
    // The window started over the fixture shows its file.
    const QLineEdit* field = m_window->settingsPage()->directoryField();
    QCOMPARE(field->text(),
             QStringLiteral("файл SQLite ") + qEnvironmentVariable("QUORVEX_DATABASE"));
    QVERIFY(field->isReadOnly());
}

void MainWindowTest::firstStartShowsDefaults() {
    // Searches the settings page's whole tree, so a new check box that starts checked fails here
    // without being listed.
    for (QCheckBox* box : m_window->settingsPage()->findChildren<QCheckBox*>())
        QVERIFY2(!box->isChecked(), qPrintable(box->objectName()));
    QSpinBox* limit = m_window->settingsPage()->maxQuerySize();
    QCOMPARE(limit->value(), 1500);
    QCOMPARE(limit->minimum(), 500);
    QCOMPARE(limit->maximum(), 50000);
    QCOMPARE(limit->singleStep(), 500);
    for (DirectoryPage* page : {m_window->privatePage(), m_window->plantsPage()}) {
        // Each field of each slot is checked, including slots that are not on display.
        for (int slot = 0; slot < SlotCount; ++slot)
            for (int field = 0; field < SearchCondition::FieldCount; ++field)
                QCOMPARE(page->conditionTabs()->matchType(slot, field), 0);
        QVERIFY(page->sortOrder().isEmpty());
        QVERIFY(!page->syncCheckBox()->isChecked());
    }
    // Focus may arrive with a later event, so it is waited for and not read once.
    QTRY_COMPARE(QApplication::focusWidget(), m_window->privatePage()->phoneEdit());
    // A missing file still counts as loaded: the defaults are in force, and nothing has been
    // written yet.
    QVERIFY(m_window->settingsLoaded());
    QVERIFY(!QFile::exists(m_window->settingsFile())); // it comes into being at the first close
}

void MainWindowTest::typedMaxQuerySizeIsClamped_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("value");
    // The range is 500 to 50000, so 100 rises to the lower limit instead of being dropped in
    // favour of the earlier 1500.
    QTest::newRow("below the range") << "100" << 500;
    QTest::newRow("above the range, five digits") << "60000" << 50000;
    // More digits than the maximum has must still be accepted while typing, or the value could not
    // be brought down to 50000.
    QTest::newRow("far above") << "9999999" << 50000;
    QTest::newRow("inside") << "2500" << 2500;
    // The step of 500 applies to the arrows; a typed number inside the range is kept as it is.
    QTest::newRow("off the step") << "1234" << 1234;
    // The letters are refused one by one, so the selected text stays and the value remains 1500.
    QTest::newRow("letters are not taken") << "abc" << 1500;
}

void MainWindowTest::typedMaxQuerySizeIsClamped() {
    QFETCH(QString, typed);
    QFETCH(int, value);
    // A page on its own is enough, and it starts from the built-in 1500 without reading settings.
    SettingsPage page;
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    QSpinBox* limit = page.maxQuerySize();
    QCOMPARE(limit->value(), 1500);
    limit->setFocus();
    // The selection makes the first digit replace the old number; without it the digits would be
    // added to 1500.
    limit->selectAll();
    QTest::keyClicks(limit, typed);
    // Return commits the text; until then a number such as 100 is only an unfinished entry.
    QTest::keyClick(limit, Qt::Key_Return);
    QCOMPARE(limit->value(), value);
}

void MainWindowTest::resizeRule_data() {
    QTest::addColumn<QSize>("size");
    QTest::newRow("near the first size") << QSize(660, 454);
    QTest::newRow("wide") << QSize(900, 500);
    QTest::newRow("tall") << QSize(700, 800);
}

void MainWindowTest::resizeRule() {
    QFETCH(QSize, size);
    m_window->resize(size);
    QTRY_COMPARE(m_window->size(), size);
    const QRect outer = m_window->frameGeometry();
    for (DirectoryPage* page : {m_window->privatePage(), m_window->plantsPage()}) {
        m_window->pageControl()->setCurrentWidget(page); // a hidden page is laid out when shown
        ResultGrid* grid = page->grid();
        const QWidget* tabs = page->conditionTabs();
        QCOMPARE(grid->y(), tabs->y() + tabs->height());
        // The grid reaches down to its page's bottom edge, whatever the frame and tabs.
        QTRY_COMPARE(grid->y() + grid->height(), page->height() - 4);
        QCOMPARE(grid->width(), outer.width() - 17);
    }
    const QWidget* settings = m_window->settingsPage();
    const QWidget* panel = m_window->settingsPage()->panel();
    m_window->pageControl()->setCurrentIndex(2);
    QCOMPARE(panel->x(), (settings->width() - panel->width()) / 2);
    QCOMPARE(panel->y(), (settings->height() - panel->height()) / 2);
}

void MainWindowTest::gridColumnsShowWhatTheyHold_data() {
    QTest::addColumn<int>("directory");
    QTest::addColumn<QString>("field");
    QTest::addColumn<int>("designWidth"); // 0: none, the field's display width
    QTest::addColumn<QString>("longest"); // a value of the declared length that must show
    QTest::newRow("private phone") << 0 << "phone" << 66 << QString();
    QTest::newRow("private fio") << 0 << "fio" << 0 << QStringLiteral("АЛЕКСАНДРОВСКАЯ Н.В.");
    QTest::newRow("private street") << 0 << "street" << 224 << QString();
    QTest::newRow("private bldg") << 0 << "bldg" << 0 << QStringLiteral("112К/2А");
    QTest::newRow("private aprt") << 0 << "aprt" << 0 << QStringLiteral("1024");
    QTest::newRow("plants phone") << 1 << "phone" << 0 << QStringLiteral("8809748");
    QTest::newRow("plants plant") << 1 << "plant" << 251 << QString();
    QTest::newRow("plants sub_name") << 1 << "sub_name" << 179 << QString();
    QTest::newRow("plants street") << 1 << "street" << 87 << QString();
    QTest::newRow("plants bldg") << 1 << "bldg" << 28 << QString();
}

// At design size a column shows what it holds: one without a design width takes its field's
// declared length in characters, and no title is cut, bold (sorted) or not.
void MainWindowTest::gridColumnsShowWhatTheyHold() {
    QFETCH(int, directory);
    QFETCH(QString, field);
    QFETCH(int, designWidth);
    QFETCH(QString, longest);
    ResultGrid* grid = m_window->directoryPage(directory)->grid();
    const int column = grid->columnsModel()->columnOfField(field);
    QVERIFY(column >= 0);
    const int width = grid->columnWidth(column);
    QFont bold = grid->horizontalHeader()->font();
    bold.setBold(true);
    const QString title = grid->columnsModel()->columnTitle(column).trimmed();
    QVERIFY2(width >= QFontMetrics(bold).horizontalAdvance(title) + 4,
             qPrintable(QStringLiteral("%1: %2 px").arg(title).arg(width)));
    if (designWidth > 0)
        QVERIFY(width >= designWidth);
    else
        QVERIFY2(width >= grid->fontMetrics().horizontalAdvance(longest) + 6,
                 qPrintable(QStringLiteral("%1: %2 px").arg(longest).arg(width)));
}

void MainWindowTest::minimumTrackingSize() {
    const QRect outer = m_window->frameGeometry();
    // The minimum applies to the inner width, so the frame is added back: with borders of 16 in
    // all, the inner minimum has to be 624.
    QCOMPARE(m_window->minimumWidth() + (outer.width() - m_window->width()), 640);
    // Measured instead of fixed, because the height of the tab bar depends on style and font. A
    // sheet top at 24 would require a minimum height of 371.
    const int sheetTop = m_window->settingsPage()->mapTo(m_window->pageControl(), QPoint()).y();
    QCOMPARE(m_window->minimumHeight(), sheetTop + 337 + 10);
    // A size below both minimums must be raised, not taken as given.
    m_window->resize(300, 200);
    QVERIFY(m_window->width() >= m_window->minimumWidth());
    QVERIFY(m_window->height() >= m_window->minimumHeight());
}

void MainWindowTest::pageKeysSwitchAndFocus() {
    QWidget* focused = m_window->privatePage()->phoneEdit();
    focused->setFocus();
    QTest::keyClick(focused, Qt::Key_F6);
    QCOMPARE(m_window->pageControl()->currentIndex(), 1);
    // The page key also moves the focus. The next key is sent to whatever holds it, so the way
    // back depends on this step.
    QTRY_COMPARE(QApplication::focusWidget(), m_window->plantsPage()->phoneEdit());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F5);
    QCOMPARE(m_window->pageControl()->currentIndex(), 0);
    QTRY_COMPARE(QApplication::focusWidget(), m_window->privatePage()->phoneEdit());
}

void MainWindowTest::f1OpensTopicOfFocusedControl() {
    QWidget* edit = m_window->privatePage()->phoneEdit();
    edit->setFocus();
    QTest::keyClick(edit, Qt::Key_F1); // a search edit has no topic
    // A key without a topic leaves the help window at 0, its value before any topic has been
    // shown.
    QCOMPARE(m_window->helpWindow()->currentTopic(), 0);
    m_window->pageControl()->setCurrentIndex(2);
    QCheckBox* box = m_window->settingsPage()->releaseIndexesBox();
    box->setFocus();
    QTest::keyClick(box, Qt::Key_F1);
    QCOMPARE(m_window->helpWindow()->currentTopic(), 40);
    // The help button opens topic 7 even though the last focused control belongs to topic 40.
    m_window->settingsPage()->helpButton()->click();
    QCOMPARE(m_window->helpWindow()->currentTopic(), 7);
    m_window->helpWindow()->close();
}

void MainWindowTest::everyFocusableControlHasAName() {
    QStringList unnamed;
    for (QWidget* widget : m_window->findChildren<QWidget*>()) {
        // Windows such as the SQL form are children of the main window too; comparing window()
        // leaves their controls out.
        if (widget->focusPolicy() == Qt::NoFocus || widget->window() != m_window.get())
            continue;
        // The inner edit of a spin box speaks through its box.
        if (qobject_cast<QAbstractSpinBox*>(widget->parentWidget()))
            continue;
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
        const QString name = accessible ? accessible->text(QAccessible::Name) : QString();
        // Both are required: Qt can derive a name from a caption, so the first test alone would
        // pass a control that was never given one.
        if (name.trimmed().isEmpty() || widget->accessibleName().isEmpty())
            unnamed << widget->metaObject()->className() + QStringLiteral(" ") +
                           widget->objectName();
    }
    // Names are collected first, so one run reports all offenders and not just the first.
    QVERIFY2(unnamed.isEmpty(), qPrintable(unnamed.join(", ")));

    // Names as a screen reader speaks them.
    QCOMPARE(m_window->privatePage()->phoneEdit()->accessibleName(), QStringLiteral("Телефон"));
    QCOMPARE(child<QComboBox>(m_window.get(), "StreetCBox2")->accessibleName(),
             QStringLiteral("Улица: тип сравнения"));
    // What the accessibility bus carries: the box's own name, and its item as the value.
    const QStringList privateBoxes{"PhoneCBox", "StreetCBox", "SurnameCBox"};
    // Matched to the boxes above by position; the two lists must keep the same order and length.
    const QStringList names{"Телефон", "Улица", "ФИО"};
    for (int index = 0; index < privateBoxes.size(); ++index) {
        auto* box = child<QComboBox>(m_window.get(), privateBoxes[index]);
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(box);
        QVERIFY(accessible);
        QCOMPARE(accessible->role(), QAccessible::ComboBox);
        // For PhoneCBox this is "Телефон: тип сравнения", the name of the field followed by the
        // purpose of the box.
        QCOMPARE(accessible->text(QAccessible::Name), names[index] + ": тип сравнения");
        QCOMPARE(accessible->text(QAccessible::Value), QStringLiteral("Начинается с..."));
    }
    QCOMPARE(m_window->privatePage()->grid()->accessibleName(),
             QStringLiteral("Квартирные телефоны"));
    QCOMPARE(m_window->plantsPage()->grid()->accessibleName(),
             QStringLiteral("Телефоны предприятий"));
    // The counter and status labels speak what they show, and say what it is.
    for (const QString name : {"Label15", "Label11", "Label16", "Label17"}) {
        QLabel* label = child<QLabel>(m_window.get(), name);
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(label);
        // The name has to be the displayed text, so that a changed counter is spoken; what the
        // number means goes into the description.
        QCOMPARE(accessible->text(QAccessible::Name), label->text());
        QVERIFY(!accessible->text(QAccessible::Description).isEmpty());
    }
    QCOMPARE(child<QLabel>(m_window.get(), "Label15")->accessibleDescription(),
             QStringLiteral("Отобрано записей"));
    // Each edit's label is its buddy.
    for (QLabel* label : m_window->privatePage()->findChildren<QLabel*>())
        if (auto* edit = qobject_cast<ConditionEdit*>(label->buddy()))
            QCOMPARE(edit->accessibleName(), label->text());
}

void MainWindowTest::splashIsOurPictureAndHidesOnClick() {
    SplashScreen splash;
    splash.show();
    QVERIFY(QTest::qWaitForWindowExposed(&splash));
    // The window is two pixels larger than the picture in both directions.
    QCOMPARE(splash.size(), QSize(302, 182));
    QCOMPARE(SplashScreen::picture().size(), QSize(300, 180));
    QVERIFY(splash.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    QVERIFY(splash.windowFlags().testFlag(Qt::FramelessWindowHint));
    // The middle of the picture is clicked, and the splash must hide at once, without waiting for
    // a timer.
    QTest::mouseClick(&splash, Qt::LeftButton, {}, QPoint(150, 90));
    QVERIFY(!splash.isVisible());
}

// Supplies main() with a QApplication and runs the private slots; the included moc file is needed
// because the class is declared in a source file.
QTEST_MAIN(MainWindowTest)
#include "test_main_window.moc"
