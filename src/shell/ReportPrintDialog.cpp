#include "ReportPrintDialog.h"

#include <QWidget>

ReportPrintDialog::ReportPrintDialog(QPrinter* printer, QWidget* parent)
    : QPrintDialog(printer, parent) {
    setObjectName(QStringLiteral("PrintDialog1"));
    setOptions(QAbstractPrintDialog::PrintToFile | QAbstractPrintDialog::PrintShowPageSize |
               QAbstractPrintDialog::PrintCollateCopies);
    setPrintRange(QAbstractPrintDialog::AllPages);
}

void ReportPrintDialog::setVisible(bool visible) {
    // Qt's dialog sets up its page-range widgets here, so they are hidden after it.
    QPrintDialog::setVisible(visible);
    if (!visible)
        return;
    // The names are those of Qt's own dialog forms: the print range group with its "all",
    // "pages from ... to", "pages", "current page" and "selection" choices, and the page set.
    for (const char* name : {"gbPrintRange", "pageSetLabel", "pageSetCombo"})
        if (auto* widget = findChild<QWidget*>(QString::fromLatin1(name)))
            widget->hide();
}
