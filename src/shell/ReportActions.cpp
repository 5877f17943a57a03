/*
 * Turns the rows shown in a directory's grid into a text file, clipboard text, a preview window or
 * printed pages. A request first takes a snapshot, so later searches cannot change what is put
 * out. The file, clipboard and print paths then give runWalk two functions: the work, which runs
 * on the walk's thread, and the completion, which runs on the GUI thread. The two share an outcome
 * held by shared_ptr, which the work fills and the completion reads once the walk is over. The
 * progress window can be shared with another page, so its busy state decides whether an output may
 * start, and it is asked again after each dialog.
 */
#include "ReportActions.h"

#include "BandReportRenderer.h"
#include "ClipboardText.h"
#include "IniFile.h"
#include "MessageBoxes.h"
#include "OutputProgressWindow.h"
#include "OutputWalk.h"
#include "ReportPages.h"
#include "ReportPreviewWindow.h"
#include "ReportPrintDialog.h"
#include "ReportSaveDialog.h"
#include "ShellSettings.h"
#include "TextReportWriter.h"

#include <QClipboard>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLocale>
#include <QPrinter>
#include <QTableView>

namespace {

const QString NoSelection = QStringLiteral("Нет отобранных записей.");
const QString OutputRunning =
    QStringLiteral("Идёт вывод выборки. Дождитесь его окончания или прервайте его.");

// A name "has an extension" when its file part holds a dot, as the classic file API
// judged it: "отчёт" gets ".txt", "отчёт.lst" stays.
QString withTextExtension(const QString& fileName) {
    // Only the part after the last separator is searched, so a dot in a folder does not count:
    // "/data.old/отчёт" becomes "/data.old/отчёт.txt". A name that merely ends in a dot is left as
    // it is.
    return QFileInfo(fileName).fileName().contains(QLatin1Char('.'))
               ? fileName
               : fileName + QStringLiteral(".txt");
}

} // namespace

// Both values go into one arg() call, which replaces the markers in a single pass. With two
// chained calls a file name holding "%2" would take the place of the record count.
QString ReportActions::reportWrittenText(const QString& fileName, qint64 records) {
    return QStringLiteral("Отчёт записан в файл «%1». Записей: %2.")
        .arg(QDir::toNativeSeparators(fileName), QLocale().toString(records));
}

// The directory is kept by reference and the progress window and save dialog as plain pointers, so
// they must outlive this object. The grid alone is held by a QPointer and may be destroyed
// earlier.
ReportActions::ReportActions(const DirectoryDescription& directory, QWidget* dialogParent,
                             QTableView* grid, OutputProgressWindow* progressWindow,
                             ReportSaveDialog* saveDialog, OutputSources sources, QObject* parent)
    : QObject(parent)
    , m_directory(directory)
    , m_dialogParent(dialogParent)
    , m_grid(grid)
    , m_progressWindow(progressWindow)
    , m_saveDialog(saveDialog)
    , m_sources(std::move(sources))
    , m_walk(new OutputWalk(this)) {
    connect(m_walk, &OutputWalk::progressed, m_progressWindow, &OutputProgressWindow::setProgress);
    // The signals of a shared progress window reach each ReportActions connected to it. The
    // isRunning() test lets only the one whose walk is running react.
    connect(m_progressWindow, &OutputProgressWindow::cancelClicked, m_walk, [this] {
        if (m_walk->isRunning())
            m_walk->requestCancel();
    });
    connect(m_progressWindow, &OutputProgressWindow::abortRequested, m_walk, [this] {
        if (m_walk->isRunning())
            m_walk->cancelAndFinish();
    });
}

ReportActions::~ReportActions() = default;

// Asks this object's own walk, not the progress window, so it can be false while an output of
// another page keeps the window busy.
bool ReportActions::isWriting() const {
    return m_walk->isRunning();
}

// The busy test comes first, so the operator hears about the running output rather than about an
// empty selection. A source function that was not supplied is not an error in itself: without a
// selection function there is no selection, and a missing caption function gives an empty caption.
std::optional<ReportActions::Snapshot> ReportActions::takeSnapshot() {
    if (m_progressWindow->isBusy()) {
        MessageBoxes::warning(m_dialogParent, OutputRunning);
        return std::nullopt;
    }
    Snapshot snapshot;
    snapshot.selection = m_sources.selection ? m_sources.selection() : nullptr;
    if (!snapshot.selection) {
        MessageBoxes::warning(m_dialogParent, NoSelection);
        return std::nullopt;
    }
    snapshot.counterCaption = m_sources.counterCaption ? m_sources.counterCaption() : QString();
    snapshot.headerCaption = m_sources.headerCaption ? m_sources.headerCaption() : QString();
    return snapshot;
}

// The one way into the walk for file, clipboard and print. The progress window is started before
// the walk, so it is set up for this output when the first progress arrives.
void ReportActions::runWalk(const QString& topLine, const QString& fileName,
                            const QString& closeQuestion,
                            std::function<void(const ProgressCallback&)> work,
                            std::function<void()> done) {
    m_progressWindow->start(topLine, fileName, closeQuestion);
    m_walk->start(std::move(work), [this, done = std::move(done)] {
        // The progress window is finished before done() runs, because done() may open a message
        // box that waits for the operator. The signal comes last, so its receivers find the
        // outcome already shown.
        m_progressWindow->finish();
        done();
        emit outputFinished();
    });
}

void ReportActions::rewindGrid(const SelectionPtr& walked) {
    // The grid stands on the first record after a walk, when it still shows what was walked.
    if (!m_grid || !m_grid->model() || m_grid->model()->rowCount() == 0)
        return;
    // Selections are compared by pointer: a search made during the walk has put another one in the
    // grid, and the operator's place in it must not be moved.
    if (m_sources.selection && m_sources.selection() != walked)
        return;
    // The current column is kept. Without a current cell column() is -1, which becomes 0.
    const int column = std::max(0, m_grid->currentIndex().column());
    m_grid->setCurrentIndex(m_grid->model()->index(0, column));
}

void ReportActions::writeTextReport(TextCodePage codePage) {
    // The rows are those shown when the item was chosen, whatever a search started while
    // the dialog is open does to the grid.
    const std::optional<Snapshot> snapshot = takeSnapshot();
    if (!snapshot)
        return;
    // Without settings the dialog gets an empty folder and the report can still be written; only
    // the remembering of the folder falls away.
    IniFile* settings = m_sources.settings ? m_sources.settings() : nullptr;
    const int directory = static_cast<int>(m_directory.id);
    const QString folder =
        settings ? QString::fromStdString(ShellSettings::readReportFolder(*settings, directory))
                 : QString();
    const QString chosen = m_saveDialog->run(m_dialogParent, folder);
    if (chosen.isEmpty())
        return;
    if (m_progressWindow->isBusy()) { // another output was started from the other page meanwhile
        MessageBoxes::warning(m_dialogParent, OutputRunning);
        return;
    }
    writeTextReportOf(*snapshot, chosen, codePage);
}

// The name comes back even when the snapshot was refused or the file could not be opened, so it is
// no sign of success. After a good start the walk is still writing when this returns;
// outputFinished tells when it has ended.
QString ReportActions::writeTextReportTo(const QString& chosenFileName, TextCodePage codePage) {
    const std::optional<Snapshot> snapshot = takeSnapshot();
    if (snapshot)
        writeTextReportOf(*snapshot, chosenFileName, codePage);
    return withTextExtension(chosenFileName);
}

void ReportActions::writeTextReportOf(const Snapshot& snapshot, const QString& chosenFileName,
                                      TextCodePage codePage) {
    const QString fileName = withTextExtension(chosenFileName);
    // The folder is remembered before the file is opened, so also when opening fails.
    if (IniFile* settings = m_sources.settings ? m_sources.settings() : nullptr) {
        // The folder is stored as an absolute path with a closing slash: "/home/op/a.txt" is
        // remembered as "/home/op/".
        const QString folder = QFileInfo(fileName).absolutePath() + QLatin1Char('/');
        const IniSaveResult saved = ShellSettings::writeReportFolder(
            *settings, static_cast<int>(m_directory.id), folder.toStdString());
        // Failing to remember the folder is reported but does not stop the report.
        if (!saved)
            MessageBoxes::error(m_dialogParent, QString::fromStdString(saved.errorText));
    }

    // QFile cannot be copied, while a std::function must be copyable, so the file is shared. It
    // also has to live on after this method returns, until the walk is done with it.
    auto file = std::make_shared<QFile>(fileName);
    // Opened here on the GUI thread, so a failure is shown before any progress window appears.
    // Truncate empties an existing file at this point, before the first record is written.
    if (!file->open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        MessageBoxes::error(m_dialogParent, QStringLiteral("Ошибка открытия ") + fileName);
        return;
    }
    // From here on the walk's thread alone uses the file, until the walk has ended.

    const QString date = QLocale().toString(QDate::currentDate(), QLocale::ShortFormat);
    // Date and counter text are fixed at the start: a report that runs past midnight keeps the day
    // it was begun on.
    const TextReportWriter writer(codePage, date, snapshot.counterCaption);
    const SelectionPtr selection = snapshot.selection;
    // Only the pointer goes into the walk, so the layout it points to must live until the walk has
    // ended. A null pointer selects the write() without a layout.
    const TextReportLayout* layout = m_sources.textReportLayout;
    auto outcome = std::make_shared<TextReportWriter::Outcome>();
    runWalk(
        QStringLiteral("Сохранение в"), QFileInfo(fileName).fileName(),
        QStringLiteral("Отчёт ещё не записан. Прервать его и закрыть окно?"),
        [writer, selection, layout, file, outcome](const ProgressCallback& progress) {
            *outcome = layout ? writer.write(*selection, *layout, *file, progress)
                              : writer.write(*selection, *file, progress);
            // Buffered text may reach the disk only in close(), so a full disk can first show up
            // here. The error is therefore read after closing, and it overrides a result that
            // looked complete. If the writer has already failed, its own error text is kept.
            file->close();
            if (outcome->result != TextReportWriter::Result::Failed &&
                file->error() != QFile::NoError) {
                outcome->result = TextReportWriter::Result::Failed;
                outcome->errorText = file->errorString();
            }
        },
        [this, selection, outcome, fileName] {
            // The grid is rewound whatever the result, and before any message box. A result that
            // is neither Failed nor Completed ends without a message.
            rewindGrid(selection);
            if (outcome->result == TextReportWriter::Result::Failed)
                MessageBoxes::error(m_dialogParent, outcome->errorText);
            else if (outcome->result == TextReportWriter::Result::Completed)
                MessageBoxes::show(m_dialogParent, MessageBoxes::Kind::Information,
                                   reportWrittenText(fileName, outcome->recordsWritten));
        });
}

// The text is built on the walk's thread but handed over in the completion, because QClipboard may
// be used on the GUI thread only.
void ReportActions::copyToClipboard() {
    const std::optional<Snapshot> snapshot = takeSnapshot();
    if (!snapshot)
        return;
    // The columns are settled before the walk starts, so moving grid columns during the copy does
    // not change the text. Without a field source the directory's own column order is used.
    const ClipboardTextBuilder builder(clipboardColumns(
        m_directory, m_sources.gridFields ? m_sources.gridFields() : m_directory.gridColumnOrder));
    const SelectionPtr selection = snapshot->selection;
    auto outcome = std::make_shared<ClipboardTextBuilder::Outcome>();
    runWalk(
        QStringLiteral("Копирование..."), QString(),
        QStringLiteral("Выборка ещё не скопирована в буфер. Прервать копирование и закрыть окно?"),
        [builder, selection, outcome](const ProgressCallback& progress) {
            *outcome = builder.build(*selection, progress);
        },
        [this, selection, outcome] {
            // This way out leaves both the clipboard and the grid's position untouched; runWalk
            // still emits outputFinished afterwards.
            if (outcome->result == ClipboardTextBuilder::Result::OutOfMemory) {
                MessageBoxes::error(m_dialogParent, QStringLiteral("Не хватает памяти для "
                                                                   "копирования отобранных "
                                                                   "записей в буфер."));
                return;
            }
            rewindGrid(selection);
            QClipboard* clipboard = QGuiApplication::clipboard();
            if (clipboard)
                clipboard->setText(outcome->text);
            // The clipboard reports no error of its own; a text that did not arrive is the
            // sign.
            const bool arrived = clipboard && clipboard->text() == outcome->text;
            outcome->text.clear(); // released as soon as the clipboard holds it
            if (!arrived)
                MessageBoxes::error(m_dialogParent,
                                    QStringLiteral("Ошибка копирования в буфер:\r\n") +
                                        QStringLiteral("Буфер обмена не принял текст."));
        });
}

// Starts no walk of this object, since the window lays out its pages itself. It is still refused
// while another output runs, because it takes its snapshot like the others.
void ReportActions::preview() {
    const std::optional<Snapshot> snapshot = takeSnapshot();
    if (!snapshot)
        return;
    auto pages = std::make_shared<ReportPages>(printedReportLayout(m_directory.id),
                                               snapshot->headerCaption, snapshot->selection);
    // The preview's own button prints the rows it shows, as the Print item does.
    QPointer<ReportActions> actions = this;
    // The window's print function holds this copy, and with it the selection, for as long as it
    // exists. If this object is destroyed before the window, the QPointer turns null and the
    // button does nothing.
    const Snapshot previewed = *snapshot;
    // No pointer is kept: the window deletes itself when it is closed.
    auto* window = new ReportPreviewWindow(
        pages,
        [actions, previewed](QWidget* dialogParent) {
            if (actions)
                actions->printThroughDialog(previewed, dialogParent);
        },
        m_dialogParent);
    // Beside the main window, not over it: the operator goes on searching meanwhile.
    window->show();
}

void ReportActions::print() {
    if (const std::optional<Snapshot> snapshot = takeSnapshot())
        printThroughDialog(*snapshot, m_dialogParent);
}

// Prints the snapshot it is given and never takes a new one, so a preview prints its own rows even
// when the grid shows others by now.
void ReportActions::printThroughDialog(const Snapshot& snapshot, QWidget* dialogParent) {
    auto printer = std::make_shared<QPrinter>(QPrinter::HighResolution);
    // This renderer serves only to set up the page, hence the empty header caption. It runs before
    // the dialog, so the dialog opens with the report's page settings.
    BandReportRenderer(printedReportLayout(m_directory.id), QString()).setUpPage(*printer);
    ReportPrintDialog dialog(printer.get(), dialogParent);
    if (dialog.exec() != QDialog::Accepted)
        return;
    // The dialog runs its own event loop, in which another output may have been started since the
    // snapshot was taken.
    if (m_progressWindow->isBusy()) {
        MessageBoxes::warning(dialogParent, OutputRunning);
        return;
    }
    // The report has no page range: every page is printed.
    printer->setPrintRange(QPrinter::AllPages);
    // QPrinter holds page ranges apart from the print range mode, so ranges picked in the dialog
    // are cleared as well.
    printer->setPageRanges({});
    printSnapshot(snapshot, printer);
}

void ReportActions::printOn(std::shared_ptr<QPrinter> printer) {
    if (const std::optional<Snapshot> snapshot = takeSnapshot())
        printSnapshot(*snapshot, std::move(printer));
}

// For 3 copies the report is drawn three times if the printer reports no support for multiple
// copies. Otherwise it is drawn once and the printer's own copy count does the rest; passing 3
// there too would multiply the copies.
void ReportActions::printSnapshot(const Snapshot& snapshot, std::shared_ptr<QPrinter> printer) {
    const PrintedReportLayout& layout = printedReportLayout(m_directory.id);
    const BandReportRenderer renderer(layout, snapshot.headerCaption);
    // The job's name in the print queue (and a PDF's title): the report's title.
    printer->setDocName(layout.title);
    // Where the printer cannot make copies itself, the report is drawn once per copy.
    const int copies = printer->supportsMultipleCopies() ? 1 : std::max(1, printer->copyCount());
    // A long report shows its progress and can be stopped after any record; the pages
    // drawn by then are printed.
    const QString target = printer->outputFileName().isEmpty()
                               ? printer->printerName()
                               : QFileInfo(printer->outputFileName()).fileName();
    // The work function shares ownership of both selection and printer, so they stay valid after
    // the caller's references are gone.
    const SelectionPtr selection = snapshot.selection;
    auto outcome = std::make_shared<BandReportRenderer::Outcome>();
    runWalk(
        QStringLiteral("Печать..."), target,
        QStringLiteral("Отчёт ещё не напечатан. Прервать печать и закрыть окно?"),
        [renderer, selection, printer, copies, outcome](const ProgressCallback& progress) {
            *outcome = renderer.render(*selection, *printer, progress, copies);
        },
        [this, outcome] {
            // Only a failure brings a message. The grid is not rewound here, unlike after a text
            // report or a copy.
            if (outcome->result == BandReportRenderer::Result::Failed)
                MessageBoxes::error(m_dialogParent, outcome->errorText);
        });
}
