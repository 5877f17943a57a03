#pragma once

#include "CallRecord.h"

#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>

class CallJournal;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;
class GridColumnsModel;
class ReportActions;
class ReportSaveDialog;
class ResultCopy;
class OutputProgressWindow;

// "Журнал звонков": the received calls, newest first, read anew whenever the journal
// changes while the window is open; filtered by a part of the number and by a day. A double
// click or Enter on a call searches its number again in the chosen directories. With a
// server journal, "все пульты" shows every desk's calls from the server, with a desk
// column, read again every few seconds; "этот пульт" this desk's own.
class CallJournalWindow : public QWidget {
    Q_OBJECT
public:
    static constexpr int HelpTopic = 100;

    struct Hooks {
        std::function<void(const QString& number)> searchNumber;
        std::function<void(int topic)> showHelp;
    };

    CallJournalWindow(CallJournal* journal, OutputProgressWindow* progressWindow,
                      ReportSaveDialog* saveDialog, Hooks hooks, QWidget* parent = nullptr);
    ~CallJournalWindow() override;

    QTableView* grid() const { return m_grid; }
    // The calls shown, as a table (nullptr before the first read).
    const ResultCopy* table() const { return m_table.get(); }
    ReportActions* output() const { return m_roomShown ? m_roomOutput : m_output; }

    // Searches the number of the call in this row again.
    void searchAgain(int row);

signals:
    void callsShown(); // a read of the journal has reached the grid

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void buildControls();
    void readCalls();
    void showCalls(quint64 request, const QList<CallRecord>& calls, const QString& errorText);
    CallFilter currentFilter() const;
    bool roomChosen() const;

    CallJournal* m_journal;
    Hooks m_hooks;
    QLineEdit* m_numberFilter = nullptr;
    QComboBox* m_scopeBox = nullptr; // "этот пульт" / "все пульты"
    QCheckBox* m_dayFilterBox = nullptr;
    QDateEdit* m_dayFilter = nullptr;
    QTableView* m_grid = nullptr;
    QLabel* m_countLabel = nullptr;
    QPushButton* m_ansiButton = nullptr;
    QPushButton* m_oemButton = nullptr;
    QPushButton* m_copyButton = nullptr;
    QPushButton* m_helpButton = nullptr;
    ReportActions* m_output = nullptr;
    GridColumnsModel* m_model = nullptr;
    // The same for every desk's calls, in the room's columns.
    ReportActions* m_roomOutput = nullptr;
    GridColumnsModel* m_roomModel = nullptr;
    bool m_roomRequested = false, m_roomShown = false;
    QTimer m_roomTimer;                        // other desks' calls come without a change here
    std::shared_ptr<const ResultCopy> m_table; // the calls shown, as one snapshot
    QTimer m_readTimer;                        // gathers a burst of changes into one read
    quint64 m_request = 0;
};
