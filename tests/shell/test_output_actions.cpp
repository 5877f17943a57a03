/*
 * Runs a directory page's output commands from its popup menu or its actions object and checks
 * what they leave behind: encoded text files, clipboard text, PDF pages, a preview window and the
 * recorded message boxes. A case builds a page fixture on the settings file, adds and binds
 * records, starts an output, waits for it to end and only then inspects the result. A handler for
 * a dialog is registered before the trigger, because the trigger does not return until that dialog
 * is closed. The cases share one temporary folder, the settings path and the list of recorded
 * boxes; the last two are reset before each case.
 */
#include "DialogWaiting.h"
#include "GridColumnsModel.h"
#include "MessageBoxes.h"
#include "OutputPageFixture.h"
#include "OutputWalk.h"
#include "QtTranslations.h"
#include "RecordedBoxes.h"
#include "ReportPreviewWindow.h"
#include "ShellSettings.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QPrintDialog>
#include <QPrinter>
#include <QProcess>
#include <QRadioButton>
#include <QSemaphore>
#include <QSpinBox>
#include <QtTest>

#include <functional>

namespace {

const QString CrLf = QStringLiteral("\r\n");

// Converts with the external iconv program, so the expected bytes do not depend on the encoder
// under test.
QByteArray encoded(const QString& text, const char* codePage) {
    QProcess iconv;
    iconv.start("iconv", {"-f", "UTF-8", "-t", codePage});
    iconv.write(text.toUtf8());
    // iconv reads until its input ends; with the channel left open it would not exit, and
    // waitForFinished() would run into its timeout.
    iconv.closeWriteChannel();
    iconv.waitForFinished();
    return iconv.readAllStandardOutput();
}

// A file that cannot be opened reads as empty, so callers see a failed comparison and not an
// error. Text mode is not requested, which keeps the \r\n pairs as they were written.
QByteArray fileBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Reloads the settings before reading, so the answer comes from the stored file. The folder is
// looked up by the number of the page's directory, so each directory has its own.
QString reportFolder(OutputPageFixture& page) {
    page.settings->reload();
    return QString::fromStdString(
        ShellSettings::readReportFolder(*page.settings, static_cast<int>(page.directory.id)));
}

// What the operator can use in the print dialog once its options are opened ("Параметры
// >>"): the object name and text of every visible, enabled control.
QStringList usablePrintChoices(QPrintDialog* dialog) {
    // The options have to be unfolded first: controls still folded away would fail the visibility
    // test below and be missing from the list.
    for (QPushButton* button : dialog->findChild<QDialogButtonBox*>()->findChildren<QPushButton*>())
        if (button->text().contains(QStringLiteral(">>")))
            button->click();
    QStringList choices;
    for (QWidget* widget : dialog->findChildren<QWidget*>()) {
        // isVisibleTo() follows the hidden flags only up to the dialog, so the result does not
        // depend on the dialog itself being on screen.
        if (!widget->isVisibleTo(dialog) || !widget->isEnabled())
            continue;
        // A button gives "name:text" with the mnemonic & removed, other inputs give just "name:".
        // The line edit inside a spin box is left out, as the spin box already stands for it.
        // Callers rely on the colon to match whole object names.
        if (auto* button = qobject_cast<QAbstractButton*>(widget))
            choices << widget->objectName() + ':' + button->text().remove(u'&');
        else if (qobject_cast<QSpinBox*>(widget) || qobject_cast<QComboBox*>(widget) ||
                 (qobject_cast<QLineEdit*>(widget) &&
                  !qobject_cast<QSpinBox*>(widget->parentWidget())))
            choices << widget->objectName() + ':';
    }
    return choices;
}

// Opens the Plants print dialog from its menu item, answers it with action and returns whether
// it was seen.
bool openPrintDialog(OutputPageFixture& page, std::function<void(QPrintDialog*)> action) {
    // Stays false when no dialog of that name appears, so callers can tell a dialog that was
    // checked from one that never opened.
    bool seen = false;
    whenDialogOpens<QPrintDialog>("PrintDialog1", [&](QPrintDialog* dialog) {
        seen = true;
        action(dialog);
        // Rejecting after every action means that this helper never starts a print, and it lets
        // trigger() below return.
        dialog->reject();
    });
    menuItem(page.popupMenu, "N6")->trigger();
    return seen;
}

} // namespace

// Qt Test runs the slots in the order they are declared. Files stay in m_dir from case to case, so
// each case uses names of its own; a repeated name would meet an existing file and the overwrite
// question.
class TestOutputActions : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void ansiReportThroughTheDialog();
    void oemReportKeepsItsExtension();
    void rememberedFolderOpensTheDialog();
    void openFailureIsShownAndFolderKept();
    void fullDiskIsShownAndWindowStaysUsable();
    void cancelAtFirstProgressStep_data();
    void cancelAtFirstProgressStep();
    void clipboardFollowsTheGridsColumns();
    void printRepeatsEveryCopy();
    void printDialogCancelledPrintsNothing();
    void previewShowsTheReport_data();
    void previewShowsTheReport();
    void nothingBoundIsSaid();
    // Last: Qt's Russian texts stay installed for the rest of the run.
    void saveDialogSpeaksRussian();
    void russianPrintDialogOffersNoPages();

private:
    QString settingsPath() const { return m_dir.filePath("Quorvex.ini"); }
    QTemporaryDir m_dir;
};

void TestOutputActions::initTestCase() {
    QVERIFY(m_dir.isValid());
    RecordedBoxes::answerAutomatically(true);
}

// Cases compare the exact number of boxes, so those of the previous case must go. The settings
// file goes too, or a folder remembered by one case would open the dialog of the next.
void TestOutputActions::init() {
    RecordedBoxes::clearShownBoxes();
    QFile::remove(settingsPath());
}

// Follows one report from the menu item to the closing message: the dialog's setup, the file's
// bytes, the remembered folder, and the state of the grid and progress window afterwards.
void TestOutputActions::ansiReportThroughTheDialog() {
    OutputPageFixture page(DirectoryId::Private, settingsPath());
    fillPrivate(page, 3);
    page.window.show();
    // Starts away from the first row, so that the later check for row 0 shows that the output
    // moved the current record.
    page.grid->setCurrentIndex(page.grid->model()->index(2, 1));
    // Typed without an extension; the file is expected as "отчёт.txt".
    const QString typed = m_dir.filePath(QStringLiteral("отчёт"));
    whenDialogOpens<QFileDialog>("SaveDialog1", [&](QFileDialog* dialog) {
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Сохранение отчёта в текстовый файл"));
        QCOMPARE(dialog->nameFilters(), QStringList{QStringLiteral("Текстовые файлы (*.txt)")});
        QCOMPARE(dialog->acceptMode(), QFileDialog::AcceptSave);
        QVERIFY(!dialog->testOption(QFileDialog::DontConfirmOverwrite));
        typeAndAccept(dialog, typed);
    });
    menuItem(page.popupMenu, "ANSI1")->trigger();
    QVERIFY(page.waitForOutput());

    const QByteArray bytes = fileBytes(typed + ".txt");
    QVERIFY(bytes.startsWith(encoded(
        QStringLiteral("      *** Выборка из таблицы квартирных телефонов ***\r\n"), "CP1251")));
    QVERIFY(bytes.contains(encoded(QStringLiteral(", всего записей: 3 (0,2 Кб)\r\n"), "CP1251")));
    QVERIFY(
        bytes.contains(encoded(QStringLiteral("Абонент 3            1000003 Садовая"), "CP1251")));
    // Six heading lines come before the records and each record takes one line, so three records
    // give nine line ends.
    QCOMPARE(bytes.count('\n'), 6 + 3);
    // The folder is stored with a trailing slash, while QTemporaryDir::path() has none.
    QCOMPARE(reportFolder(page), m_dir.path() + "/");
    QCOMPARE(page.grid->currentIndex().row(), 0); // back on the first record
    QVERIFY(page.grid->updatesEnabled());
    QVERIFY(!page.progressWindow->isVisible());
    QCOMPARE(page.progressWindow->findChild<QLabel*>("Label1")->text(),
             QStringLiteral("Сохранение в"));
    QCOMPARE(page.progressWindow->findChild<QLabel*>("FileName")->text(),
             QStringLiteral("отчёт.txt"));
    // The operator is told where the report went and how many records it holds.
    QCOMPARE(RecordedBoxes::shownBoxes().size(), 1);
    QCOMPARE(RecordedBoxes::shownBoxes().first().kind, MessageBoxes::Kind::Information);
    QCOMPARE(RecordedBoxes::shownBoxes().first().text,
             QStringLiteral("Отчёт записан в файл «%1.txt». Записей: 3.").arg(typed));
}

// A typed name that already has an extension is used as it stands: "plants.lst" must not become
// "plants.lst.txt".
void TestOutputActions::oemReportKeepsItsExtension() {
    OutputPageFixture page(DirectoryId::Plants, settingsPath());
    page.records.append(
        {QStringLiteral("ООО Ромашка"), QStringLiteral("Мира"), "5", "", "5555555"});
    page.bind();
    page.counterCaption = QStringLiteral("1 (0,1 Кб)");
    const QString typed = m_dir.filePath(QStringLiteral("plants.lst"));
    whenDialogOpens<QFileDialog>("SaveDialog1",
                                 [&](QFileDialog* dialog) { typeAndAccept(dialog, typed); });
    menuItem(page.popupMenu, "OEM2")->trigger();
    QVERIFY(page.waitForOutput());
    QVERIFY(!QFile::exists(typed + ".txt"));
    const QByteArray bytes = fileBytes(typed);
    QVERIFY(bytes.startsWith(encoded(
        QStringLiteral("      *** Выборка из таблицы телефонов предприятий ***\r\n"), "CP866")));
    // The caption set above is "1 (0,1 Кб)", yet this heading ends right after the count. The
    // Private report keeps the size in brackets.
    QVERIFY(bytes.contains(encoded(QStringLiteral(", всего записей: 1\r\n"), "CP866")));
    // The record line is the very end of the file: a report that was not interrupted has no
    // closing line.
    QVERIFY(bytes.endsWith(encoded(QStringLiteral("Мира                 5\r\n"), "CP866")));
    QCOMPARE(reportFolder(page), m_dir.path() + "/");
}

void TestOutputActions::rememberedFolderOpensTheDialog() {
    QVERIFY(QDir(m_dir.path()).mkpath("remembered"));
    const QString folder = m_dir.filePath("remembered") + "/";
    {
        // The inner scope ends this writer before the fixture opens the same settings file.
        IniFile ini(settingsPath().toStdString());
        // The 1 must be the number of the directory that the page below opens, because
        // reportFolder() reads the folder back by that number.
        QVERIFY(ShellSettings::writeReportFolder(ini, 1, folder.toStdString()));
    }
    OutputPageFixture page(DirectoryId::Plants, settingsPath());
    page.records.append({"X", "", "", "", "1"});
    page.bind();
    QString shownFolder;
    whenDialogOpens<QFileDialog>("SaveDialog1", [&](QFileDialog* dialog) {
        // absolutePath() gives no trailing slash, so one is added to match the stored form.
        shownFolder = dialog->directory().absolutePath() + "/";
        dialog->reject();
    });
    menuItem(page.popupMenu, "ANSI2")->trigger();
    QCOMPARE(shownFolder, folder);
    QCOMPARE(reportFolder(page), folder); // cancelled: nothing changes
    QVERIFY(QDir(folder).isEmpty());
    QVERIFY(RecordedBoxes::shownBoxes().isEmpty());
}

void TestOutputActions::openFailureIsShownAndFolderKept() {
    OutputPageFixture page(DirectoryId::Private, settingsPath());
    fillPrivate(page, 1);
    const QString name = m_dir.filePath("missing/x.txt");
    // Calling the actions object directly skips the save dialog, so a path can be given that
    // cannot be opened: the folder "missing" is never created.
    page.outputMenu->actions()->writeTextReportTo(name, TextCodePage::Ansi);
    QVERIFY(page.waitForOutput());
    QCOMPARE(RecordedBoxes::shownBoxes().size(), 1);
    QCOMPARE(RecordedBoxes::shownBoxes().first().kind, MessageBoxes::Kind::Error);
    QCOMPARE(RecordedBoxes::shownBoxes().first().text, QStringLiteral("Ошибка открытия ") + name);
    // The folder of the chosen name is remembered even though the file in it could not be opened.
    QCOMPARE(reportFolder(page), m_dir.filePath("missing") + "/");
    QVERIFY(!page.progressWindow->isVisible());
}

void TestOutputActions::fullDiskIsShownAndWindowStaysUsable() {
    OutputPageFixture page(DirectoryId::Private, settingsPath());
    fillPrivate(page, 40);
    page.window.show();
    const QString full = m_dir.filePath("full.lst");
    // /dev/full can be opened, but every write to it fails with "no space left on device". The
    // link therefore exercises the write error and not the open error of the previous case.
    QVERIFY(QFile::link("/dev/full", full));
    page.outputMenu->actions()->writeTextReportTo(full, TextCodePage::Oem);
    QVERIFY(page.waitForOutput());
    QCOMPARE(RecordedBoxes::shownBoxes().size(), 1);
    const RecordedBoxes::Shown box = RecordedBoxes::shownBoxes().first();
    QCOMPARE(box.kind, MessageBoxes::Kind::Error);
    QVERIFY(!box.text.isEmpty());
    // The message must describe the failed write, not claim that the file could not be opened.
    QVERIFY(!box.text.startsWith(QStringLiteral("Ошибка открытия")));
    QVERIFY(!page.progressWindow->isVisible());
    QVERIFY(page.grid->updatesEnabled());
    QVERIFY(page.window.isEnabled());
    QVERIFY(!QApplication::activeModalWidget());
}

void TestOutputActions::cancelAtFirstProgressStep_data() {
    QTest::addColumn<bool>("byEscape");
    QTest::newRow("Отмена (Esc) clicked") << false;
    QTest::newRow("Esc pressed") << true;
}

// Cancels a report of 100 records at its first report point, by mouse or by key, and checks that
// the file holds the records written so far and a line saying that it was interrupted.
void TestOutputActions::cancelAtFirstProgressStep() {
    QFETCH(bool, byEscape);
    OutputPageFixture page(DirectoryId::Private, settingsPath());
    fillPrivate(page, 100);
    auto* button = page.progressWindow->findChild<QPushButton*>("Button1");
    QCOMPARE(button->text(), QStringLiteral("Отмена (Esc)"));
    // The walk waits at its first report point until the operator's cancel has been given
    // on the GUI thread, so the cancel lands there whatever the machine's speed.
    QSemaphore cancelGiven;
    int reportPoints = 0;
    // The hook blocks the walk inside its first report point. The time limit of 60 seconds keeps
    // the walk from hanging for good if a check in the handler below fails before the semaphore is
    // released.
    page.outputMenu->actions()->walk()->setReportPointHook([&] {
        if (++reportPoints == 1)
            cancelGiven.tryAcquire(1, 60000);
    });
    bool cancelled = false;
    // Naming the button as the context object makes the handler run on the button's own thread,
    // the GUI thread, where widgets may be touched while the walk is held.
    connect(page.outputMenu->actions()->walk(), &OutputWalk::progressed, button, [&] {
        // Progress may be signalled more than once; only the first signal gives the cancel and
        // releases the walk.
        if (cancelled)
            return;
        cancelled = true;
        QVERIFY(page.progressWindow->isVisible());
        QVERIFY(!page.progressWindow->isModal());
        QCOMPARE(page.progressWindow->windowTitle(), QStringLiteral("Ждите..."));
        if (byEscape)
            QTest::keyClick(button, Qt::Key_Escape);
        else
            button->click();
        // Released only after the cancel was given, so the walk finds it as soon as it goes on.
        cancelGiven.release();
    });
    const QString name = m_dir.filePath(byEscape ? "esc.txt" : "button.txt");
    page.outputMenu->actions()->writeTextReportTo(name, TextCodePage::Ansi);
    QVERIFY(page.waitForOutput());
    // A second report point would mean that the walk had gone on past the cancel.
    QCOMPARE(reportPoints, 1);
    const QList<QByteArray> lines = fileBytes(name).split('\n');
    // Six heading lines (0 to 5), four records (6 to 9), two closing lines (10 and 11) and the
    // empty piece that split() leaves after the last line end make 13.
    QCOMPARE(lines.size(), 6 + 4 + 2 + 1);
    QVERIFY(lines[9].startsWith(encoded(QStringLiteral("Абонент 4 "), "CP1251")));
    QCOMPARE(lines[11], encoded(QStringLiteral("     ... Прервано пользователем ...\r"), "CP1251"));
    QVERIFY(!page.progressWindow->isVisible());
    QVERIFY(RecordedBoxes::shownBoxes().isEmpty());
}

void TestOutputActions::clipboardFollowsTheGridsColumns() {
    OutputPageFixture page(DirectoryId::Private, settingsPath());
    fillPrivate(page, 3);
    // The operator drags the street column to the front.
    QHeaderView* header = page.grid->horizontalHeader();
    // moveSection() takes visual positions while the columns model gives a logical column, so the
    // index is translated first.
    header->moveSection(header->visualIndex(page.grid->columnsModel()->columnOfField("street")), 0);
    page.grid->setCurrentIndex(page.grid->model()->index(2, 0));
    menuItem(page.popupMenu, "Copy1Item")->trigger();
    QVERIFY(page.waitForOutput());

    const QString text = QGuiApplication::clipboard()->text();
    const QStringList lines = text.split(CrLf);
    QCOMPARE(lines.size(), 4);
    QCOMPARE(lines[0],
             QStringLiteral("Садовая              1000001 Абонент 1            1      1    "));
    // Columns are padded to fixed widths, so rows come out equally long.
    QCOMPARE(lines[2].size(), lines[0].size());
    QVERIFY(text.endsWith(CrLf));
    QCOMPARE(page.grid->currentIndex().row(), 0);
    QCOMPARE(page.progressWindow->findChild<QLabel*>("Label1")->text(),
             QStringLiteral("Копирование..."));
    QVERIFY(RecordedBoxes::shownBoxes().isEmpty());
}

void TestOutputActions::printRepeatsEveryCopy() {
    if (QStandardPaths::findExecutable("pdfinfo").isEmpty())
        QSKIP("pdfinfo (poppler-utils) is not installed");
    OutputPageFixture page(DirectoryId::Private, settingsPath());
    fillPrivate(page, 50); // two pages
    const QString file = m_dir.filePath("copies.pdf");
    {
        auto printer = std::make_shared<QPrinter>(QPrinter::HighResolution);
        printer->setOutputFormat(QPrinter::PdfFormat);
        printer->setOutputFileName(file);
        printer->setCopyCount(3);
        // Qt's PDF output does not make copies by itself, so the output has to draw the pages
        // again for each one.
        QVERIFY(!printer->supportsMultipleCopies());
        page.outputMenu->actions()->printOn(printer);
        QVERIFY(page.waitForOutput());
    }
    // Two pages for 50 records, times three copies. The scope above has dropped this function's
    // hold on the printer before the file is read.
    QCOMPARE(pdfPages(file), 6);
    QProcess info;
    info.start("pdfinfo", {file});
    info.waitForFinished();
    QVERIFY(QString::fromUtf8(info.readAllStandardOutput())
                .contains(QRegularExpression(QStringLiteral("Title:\\s+Отобранные записи\n"))));
    QVERIFY(!page.progressWindow->isVisible());
    QCOMPARE(page.progressWindow->findChild<QLabel*>("FileName")->text(),
             QStringLiteral("copies.pdf"));
    QProcess text;
    text.start("pdftotext", {"-layout", "-f", "3", "-l", "3", file, "-"});
    text.waitForFinished();
    // The third page starts the second copy: page 1 again, first record again.
    const QString third = QString::fromUtf8(text.readAllStandardOutput());
    // The page number must end its line, so "Стр. 11" would not pass for page 1. Likewise the
    // space after "Абонент 1" below rules out 10 to 19.
    QVERIFY(third.contains(QRegularExpression(QStringLiteral("Стр\\.\\s+1\\s*\\n"))));
    QVERIFY(third.contains(QStringLiteral("Абонент 1 ")));
}

void TestOutputActions::printDialogCancelledPrintsNothing() {
    OutputPageFixture page(DirectoryId::Plants, settingsPath());
    page.records.append({"X", "", "", "", "1"});
    page.bind();
    // Starts with the value that fails, so the check below passes only if the handler really
    // cleared it.
    bool pageRangeOffered = true;
    QStringList choices;
    QVERIFY(openPrintDialog(page, [&](QPrintDialog* dialog) {
        pageRangeOffered = dialog->testOption(QAbstractPrintDialog::PrintPageRange);
        choices = usablePrintChoices(dialog);
    }));
    QVERIFY(!pageRangeOffered);
    // Printer choice and copies; no page range, page list, page set, current page or
    // selection, even where CUPS would select the pages.
    const QString all = choices.join(u',');
    // These two must be present; they also prove that the list was gathered, since the checks for
    // absent controls would pass on an empty one.
    for (const char* offered : {"printers:", "copies:"})
        QVERIFY2(choices.contains(QString::fromLatin1(offered)), qPrintable(all));
    for (const char* range : {"printRange", "from", "to", "pagesRadioButton", "pagesLineEdit",
                              "printCurrentPage", "printSelection", "pageSetCombo", "printAll"})
        for (const QString& choice : choices)
            QVERIFY2(!choice.startsWith(QString::fromLatin1(range) + ':'), qPrintable(all));
    QVERIFY(page.grid->updatesEnabled());
    QVERIFY(!page.progressWindow->isBusy());
}

void TestOutputActions::previewShowsTheReport_data() {
    QTest::addColumn<int>("records");
    QTest::addColumn<int>("pages");
    QTest::newRow("three records") << 3 << 1;
    QTest::newRow("fifty records") << 50 << 2;
    // An empty selection still opens a preview, with no pages and the text "из 0".
    QTest::newRow("empty selection") << 0 << 0;
}

void TestOutputActions::previewShowsTheReport() {
    QFETCH(int, records);
    QFETCH(int, pages);
    OutputPageFixture page(DirectoryId::Private, settingsPath());
    fillPrivate(page, records);
    page.window.show();
    menuItem(page.popupMenu, "N2")->trigger();
    // The preview stands beside the window, not over it: the trigger has returned.
    ReportPreviewWindow* preview = nullptr;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* window = qobject_cast<ReportPreviewWindow*>(widget);
            window && window->objectName() == "PreviewDialog" && window->isVisible())
            preview = window;
    QVERIFY(preview);
    QVERIFY(!preview->isModal());
    QVERIFY(!QApplication::activeModalWidget());
    QCOMPARE(preview->windowTitle(), QStringLiteral("Отобранные записи"));
    // The trigger returns while the pages may still be being laid out, so the page count is
    // compared only after that has ended.
    QTRY_VERIFY(!preview->isLayingOut());
    QCOMPARE(preview->pageCount(), pages);
    auto* count = preview->findChild<QLabel*>("PreviewPageCount");
    QCOMPARE(count->text(), QStringLiteral("из %1").arg(pages));
    if (pages > 0)
        QTRY_COMPARE(preview->shownPage(), 0);

    // Another search binds other rows meanwhile: the open preview keeps its pages.
    page.records = {{"Другой", "7777777", "Лесная", "1", "1"}};
    page.bind();
    // Page numbers start at 0. For the empty selection this asks for page -1, which must leave the
    // preview working.
    preview->showPage(pages - 1);
    QCOMPARE(preview->pageCount(), pages);
    // The QPointer becomes null when the window is destroyed, which may happen only once the event
    // loop runs; hence the retrying check below.
    QPointer<ReportPreviewWindow> closed = preview;
    preview->close();
    QTRY_VERIFY(!closed); // deleted on close, with its pages
}

// Nothing is bound here, and no dialog handler is registered: each item must answer with the
// message before it opens any dialog. Clearing the boxes on each round keeps the expected count at
// one per item.
void TestOutputActions::nothingBoundIsSaid() {
    OutputPageFixture page(DirectoryId::Private, settingsPath());
    page.window.show();
    for (const char* item : {"ANSI1", "Copy1Item", "N2", "N3"}) {
        RecordedBoxes::clearShownBoxes();
        menuItem(page.popupMenu, item)->trigger();
        QCOMPARE(RecordedBoxes::shownBoxes().size(), 1);
        QCOMPARE(RecordedBoxes::shownBoxes().first().text,
                 QStringLiteral("Нет отобранных записей."));
        QVERIFY(!page.progressWindow->isVisible());
    }
}

void TestOutputActions::saveDialogSpeaksRussian() {
    // The translators are installed on the application object and outlive the case, so later cases
    // would see Russian button texts.
    QVERIFY2(installQtTranslations(*QCoreApplication::instance()),
             "Qt's Russian translations (qt6-translations-l10n) are not installed");
    OutputPageFixture page(DirectoryId::Private, settingsPath());
    fillPrivate(page, 1);
    QStringList buttons;
    whenDialogOpens<QFileDialog>("SaveDialog1", [&](QFileDialog* dialog) {
        for (const QPushButton* button :
             dialog->findChild<QDialogButtonBox*>()->findChildren<QPushButton*>())
            buttons << button->text().remove(u'&');
        dialog->reject();
    });
    menuItem(page.popupMenu, "ANSI1")->trigger();
    QVERIFY2(buttons.contains(QStringLiteral("Сохранить")), qPrintable(buttons.join(u',')));
    QVERIFY2(buttons.contains(QStringLiteral("Отмена")), qPrintable(buttons.join(u',')));
}

// Complements the check by object name with one by visible text. The translations are installed
// again so that the case also works when run alone.
void TestOutputActions::russianPrintDialogOffersNoPages() {
    QVERIFY(installQtTranslations(*QCoreApplication::instance()));
    OutputPageFixture page(DirectoryId::Plants, settingsPath());
    page.records.append({"X", "", "", "", "1"});
    page.bind();
    QStringList choices;
    QVERIFY(
        openPrintDialog(page, [&](QPrintDialog* dialog) { choices = usablePrintChoices(dialog); }));
    const QString all = choices.join(u',');
    // Finding these two texts shows that the options were opened and are in Russian; without that,
    // the absences checked below would prove nothing.
    QVERIFY2(all.contains(QStringLiteral("Печать")), qPrintable(all));
    QVERIFY2(all.contains(QStringLiteral("Разобрать по копиям")), qPrintable(all));
    for (const QString& text : {QStringLiteral("Страницы"), QStringLiteral("Текущая страница"),
                                QStringLiteral("Выделенный фрагмент")})
        QVERIFY2(!all.contains(text), qPrintable(all));
}

QTEST_MAIN(TestOutputActions)
#include "test_output_actions.moc"
