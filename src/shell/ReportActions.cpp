#include "ReportActions.h"

#include "BandReportRenderer.h"
#include "ClipboardText.h"
#include "IniFile.h"
#include "MessageBoxes.h"
#include "ReportSaveDialog.h"
#include "SaveForm.h"
#include "Selection.h"
#include "ShellSettings.h"
#include "TextReportWriter.h"

#include <QClipboard>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLocale>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QTableView>

namespace {

// The grid does not repaint while an output walks its selection.
class GridUpdatesSuspended {
public:
    explicit GridUpdatesSuspended(QTableView* grid)
        : m_grid(grid)
        , m_wasEnabled(grid && grid->updatesEnabled()) {
        if (m_grid)
            m_grid->setUpdatesEnabled(false);
    }
    ~GridUpdatesSuspended() {
        if (m_grid)
            m_grid->setUpdatesEnabled(m_wasEnabled);
    }
    GridUpdatesSuspended(const GridUpdatesSuspended&) = delete;
    GridUpdatesSuspended& operator=(const GridUpdatesSuspended&) = delete;

private:
    QPointer<QTableView> m_grid;
    bool m_wasEnabled;
};

// A name "has an extension" when its file part holds a dot, as the classic file API
// judged it: "отчёт" gets ".txt", "отчёт.lst" stays.
QString withTextExtension(const QString& fileName) {
    return QFileInfo(fileName).fileName().contains(QLatin1Char('.'))
               ? fileName
               : fileName + QStringLiteral(".txt");
}

} // namespace

ReportActions::ReportActions(const DirectoryDescription& directory, QWidget* dialogParent,
                             QTableView* grid, TSaveForm* saveForm, ReportSaveDialog* saveDialog,
                             OutputSources sources, QObject* parent)
    : QObject(parent)
    , m_directory(directory)
    , m_dialogParent(dialogParent)
    , m_grid(grid)
    , m_saveForm(saveForm)
    , m_saveDialog(saveDialog)
    , m_sources(std::move(sources)) {}

Selection* ReportActions::currentSelection() const {
    return m_sources.selection ? m_sources.selection() : nullptr;
}

void ReportActions::rewindGrid() {
    if (!m_grid || !m_grid->model() || m_grid->model()->rowCount() == 0)
        return;
    const int column = std::max(0, m_grid->currentIndex().column());
    m_grid->setCurrentIndex(m_grid->model()->index(0, column));
}

void ReportActions::writeTextReport(TextCodePage codePage) {
    IniFile* settings = m_sources.settings ? m_sources.settings() : nullptr;
    const int directory = static_cast<int>(m_directory.id);
    const QString folder =
        settings ? QString::fromStdString(ShellSettings::readReportFolder(*settings, directory))
                 : QString();
    const QString chosen = m_saveDialog->run(m_dialogParent, folder);
    if (chosen.isEmpty())
        return;
    writeTextReportTo(chosen, codePage);
}

QString ReportActions::writeTextReportTo(const QString& chosenFileName, TextCodePage codePage) {
    const QString fileName = withTextExtension(chosenFileName);
    // The folder is remembered before the file is opened, so also when opening fails.
    if (IniFile* settings = m_sources.settings ? m_sources.settings() : nullptr) {
        const QString folder = QFileInfo(fileName).absolutePath() + QLatin1Char('/');
        const IniSaveResult saved = ShellSettings::writeReportFolder(
            *settings, static_cast<int>(m_directory.id), folder.toStdString());
        if (!saved)
            MessageBoxes::error(m_dialogParent, QString::fromStdString(saved.errorText));
    }

    Selection* selection = currentSelection();
    if (!selection)
        return fileName;
    QFile file(fileName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        MessageBoxes::error(m_dialogParent, QStringLiteral("Ошибка открытия ") + fileName);
        return fileName;
    }

    const QString date = QLocale().toString(QDate::currentDate(), QLocale::ShortFormat);
    const QString counter = m_sources.counterCaption ? m_sources.counterCaption() : QString();
    TextReportWriter::Outcome outcome;
    {
        GridUpdatesSuspended suspended(m_grid);
        m_saveForm->start(QStringLiteral("Сохранение в"), QFileInfo(fileName).fileName());
        const TextReportWriter writer(codePage, date, counter);
        const auto progress = [this](int percent) { return m_saveForm->reportProgress(percent); };
        outcome = m_sources.textReportLayout
                      ? writer.write(*selection, *m_sources.textReportLayout, file, progress)
                      : writer.write(*selection, file, progress);
        file.close();
        if (outcome.result != TextReportWriter::Result::Failed && file.error() != QFile::NoError) {
            outcome.result = TextReportWriter::Result::Failed;
            outcome.errorText = file.errorString();
        }
        rewindGrid();
        m_saveForm->finish();
    }
    if (outcome.result == TextReportWriter::Result::Failed)
        MessageBoxes::error(m_dialogParent, outcome.errorText);
    return fileName;
}

void ReportActions::copyToClipboard() {
    Selection* selection = currentSelection();
    if (!selection)
        return;
    const ClipboardTextBuilder builder(clipboardColumns(
        m_directory, m_sources.gridFields ? m_sources.gridFields() : m_directory.gridColumnOrder));

    ClipboardTextBuilder::Outcome outcome;
    {
        GridUpdatesSuspended suspended(m_grid);
        m_saveForm->start(QStringLiteral("Копирование..."), QString());
        outcome = builder.build(
            *selection, [this](int percent) { return m_saveForm->reportProgress(percent); });
        if (outcome.result != ClipboardTextBuilder::Result::OutOfMemory)
            rewindGrid();
        m_saveForm->finish();
    }
    switch (outcome.result) {
    case ClipboardTextBuilder::Result::OutOfMemory:
        MessageBoxes::error(m_dialogParent, QStringLiteral("Не хватает памяти для копирования "
                                                           "отобранных записей в буфер."));
        return;
    case ClipboardTextBuilder::Result::Failed:
        MessageBoxes::error(m_dialogParent, outcome.errorText);
        return;
    case ClipboardTextBuilder::Result::Completed:
    case ClipboardTextBuilder::Result::Cancelled:
        break;
    }
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (clipboard)
        clipboard->setText(outcome.text);
    // The clipboard reports no error of its own; a text that did not arrive is the sign.
    if (!clipboard || clipboard->text() != outcome.text)
        MessageBoxes::error(m_dialogParent, QStringLiteral("Ошибка копирования в буфер:\r\n") +
                                                QStringLiteral("Буфер обмена не принял текст."));
}

void ReportActions::preview() {
    const PrintedReportLayout& layout = printedReportLayout(m_directory.id);
    const BandReportRenderer renderer(layout, m_sources.headerCaption ? m_sources.headerCaption()
                                                                      : QString());
    QPrinter printer(QPrinter::HighResolution);
    renderer.setUpPage(printer);
    QPrintPreviewDialog dialog(&printer, m_dialogParent);
    dialog.setObjectName(QStringLiteral("PreviewDialog"));
    dialog.setWindowTitle(layout.title);
    connect(&dialog, &QPrintPreviewDialog::paintRequested, this, [&](QPrinter* target) {
        // Asked anew at each repaint of the preview: the selection the grid shows now.
        if (Selection* selection = currentSelection())
            renderer.render(*selection, *target);
    });
    GridUpdatesSuspended suspended(m_grid);
    dialog.exec();
}

void ReportActions::print() {
    QPrinter printer(QPrinter::HighResolution);
    BandReportRenderer(printedReportLayout(m_directory.id), QString()).setUpPage(printer);
    QPrintDialog dialog(&printer, m_dialogParent);
    dialog.setObjectName(QStringLiteral("PrintDialog1"));
    dialog.setOption(QAbstractPrintDialog::PrintPageRange, false);
    if (dialog.exec() != QDialog::Accepted)
        return;
    printOn(printer);
}

void ReportActions::printOn(QPrinter& printer) {
    Selection* selection = currentSelection();
    if (!selection)
        return;
    const BandReportRenderer renderer(printedReportLayout(m_directory.id),
                                      m_sources.headerCaption ? m_sources.headerCaption()
                                                              : QString());
    // Where the printer cannot make copies itself, the report is drawn once per copy.
    const int copies = printer.supportsMultipleCopies() ? 1 : std::max(1, printer.copyCount());
    GridUpdatesSuspended suspended(m_grid);
    // A long report shows its progress and can be stopped after any record; the pages
    // drawn by then are printed.
    const QString target = printer.outputFileName().isEmpty()
                               ? printer.printerName()
                               : QFileInfo(printer.outputFileName()).fileName();
    m_saveForm->start(QStringLiteral("Печать..."), target);
    renderer.render(
        *selection, printer, [this](int percent) { return m_saveForm->reportProgress(percent); },
        copies);
    m_saveForm->finish();
}
