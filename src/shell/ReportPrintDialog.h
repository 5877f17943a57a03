#pragma once

#include <QPrintDialog>

// PrintDialog1: the system print dialog with printer choice and number of copies. The report
// is always printed whole, so the dialog offers no page range, page set, current page or
// selection. Qt's dialog shows its page range whenever CUPS is present, whatever its options
// say (CUPS would select the pages on the server), so the choice is taken away each time the
// dialog is shown.
class ReportPrintDialog : public QPrintDialog {
    Q_OBJECT
public:
    ReportPrintDialog(QPrinter* printer, QWidget* parent);

    void setVisible(bool visible) override;
};
