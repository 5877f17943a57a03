#pragma once

#include "ProgressSchedule.h"
#include "ReportEncoding.h"
#include "Selection.h"

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

class IniFile;
class OutputWalk;
class QPrinter;
class QTableView;
class QWidget;
class ReportSaveDialog;
class OutputProgressWindow;
struct DirectoryDescription;
struct TextReportLayout;

// What a directory's output functions read from its page, asked at the moment of use.
struct OutputSources {
    std::function<SelectionPtr()> selection; // nullptr while the grid is unbound
    std::function<QString()> counterCaption; // Label15 / Label11 as shown
    std::function<QString()> headerCaption;  // QRLabel1 / QRLabel5
    std::function<QStringList()> gridFields; // the grid's fields in their visual order
    std::function<IniFile*()> settings;      // Quorvex.ini, for the remembered folder
    // A table that is not a directory (the call journal) brings its own report layout.
    const TextReportLayout* textReportLayout = nullptr;
};

// The output functions of one directory: text report, clipboard copy, preview and print.
// Each takes the selection shown when the operator chose it (a snapshot of its own, with the
// counter and header texts of that moment), walks it on a thread of its own with progress
// in the progress window, and shows every outcome to the operator; the main window stays
// usable meanwhile, and whatever is searched meanwhile does not reach the output.
class ReportActions : public QObject {
    Q_OBJECT
public:
    ReportActions(const DirectoryDescription& directory, QWidget* dialogParent, QTableView* grid,
                  OutputProgressWindow* progressWindow, ReportSaveDialog* saveDialog,
                  OutputSources sources, QObject* parent = nullptr);
    ~ReportActions() override;

    // ANSI1Click / ANSI2Click: the save dialog, then the report in the code page.
    void writeTextReport(TextCodePage codePage);
    // The steps after the dialog for the selection shown now: ".txt" for a name without
    // extension, the folder remembered, the file written with progress (outputFinished
    // follows). Returns the final file name.
    QString writeTextReportTo(const QString& chosenFileName, TextCodePage codePage);

    // Copy1ItemClick / Copy2ItemClick.
    void copyToClipboard();

    // N2Click / N5Click: the report in the preview window "Отобранные записи", which is
    // not modal and keeps showing the selection it was opened with; its own print button
    // prints that selection as print() does.
    void preview();
    // N3Click / N6Click: the print dialog, then printOn.
    void print();
    // Prints every copy that the printer is set to, on the printer as set up.
    void printOn(std::shared_ptr<QPrinter> printer);

    // The confirmation after a text report was written whole.
    static QString reportWrittenText(const QString& fileName, qint64 records);

    // A walk is running (its progress window is shown).
    bool isWriting() const;
    OutputWalk* walk() const { return m_walk; }

signals:
    // A walk has ended, however it ended, and its outcome has been shown.
    void outputFinished();

private:
    struct Snapshot {
        SelectionPtr selection;
        QString counterCaption;
        QString headerCaption;
    };
    // The selection and its texts as shown now; says so and gives nothing when there is no
    // selection or another output is still running.
    std::optional<Snapshot> takeSnapshot();
    void writeTextReportOf(const Snapshot& snapshot, const QString& chosenFileName,
                           TextCodePage codePage);
    void printSnapshot(const Snapshot& snapshot, std::shared_ptr<QPrinter> printer);
    // The print dialog over dialogParent, then printSnapshot.
    void printThroughDialog(const Snapshot& snapshot, QWidget* dialogParent);
    // Starts the walk with the progress window; done runs on the GUI thread afterwards.
    // closeQuestion: asked when the main window is closed before the walk has ended.
    void runWalk(const QString& topLine, const QString& fileName, const QString& closeQuestion,
                 std::function<void(const ProgressCallback&)> work, std::function<void()> done);
    void rewindGrid(const SelectionPtr& walked);

    const DirectoryDescription& m_directory;
    QWidget* m_dialogParent;
    QPointer<QTableView> m_grid;
    OutputProgressWindow* m_progressWindow;
    ReportSaveDialog* m_saveDialog;
    OutputSources m_sources;
    OutputWalk* m_walk;
};
