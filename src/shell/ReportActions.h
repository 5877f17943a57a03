#pragma once

#include "ReportEncoding.h"

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <functional>

class IniFile;
class QPrinter;
class QTableView;
class QWidget;
class ReportSaveDialog;
class Selection;
class TSaveForm;
struct DirectoryDescription;
struct TextReportLayout;

// What a directory's output functions read from its page, asked at the moment of use.
struct OutputSources {
    std::function<Selection*()> selection;   // nullptr while the grid is unbound
    std::function<QString()> counterCaption; // Label15 / Label11 as shown
    std::function<QString()> headerCaption;  // QRLabel1 / QRLabel5
    std::function<QStringList()> gridFields; // the grid's fields in their visual order
    std::function<IniFile*()> settings;      // Quorvex.ini, for the remembered folder
    // A table that is not a directory (the call journal) brings its own report layout.
    const TextReportLayout* textReportLayout = nullptr;
};

// The output functions of one directory: text report, clipboard copy, preview and print.
// Each runs on the GUI thread and shows every outcome to the operator.
class ReportActions : public QObject {
    Q_OBJECT
public:
    ReportActions(const DirectoryDescription& directory, QWidget* dialogParent, QTableView* grid,
                  TSaveForm* saveForm, ReportSaveDialog* saveDialog, OutputSources sources,
                  QObject* parent = nullptr);

    // ANSI1Click / ANSI2Click: the save dialog, then the report in the code page.
    void writeTextReport(TextCodePage codePage);
    // The steps after the dialog: ".txt" for a name without extension, the folder
    // remembered, the file written with progress. Returns the final file name.
    QString writeTextReportTo(const QString& chosenFileName, TextCodePage codePage);

    // Copy1ItemClick / Copy2ItemClick.
    void copyToClipboard();

    // N2Click / N5Click: the report in the preview window "Отобранные записи".
    void preview();
    // N3Click / N6Click: the print dialog, then printOn.
    void print();
    // Prints every copy that the printer is set to, on the printer as set up.
    void printOn(QPrinter& printer);

private:
    Selection* currentSelection() const;
    void rewindGrid();

    const DirectoryDescription& m_directory;
    QWidget* m_dialogParent;
    QPointer<QTableView> m_grid;
    TSaveForm* m_saveForm;
    ReportSaveDialog* m_saveDialog;
    OutputSources m_sources;
};
