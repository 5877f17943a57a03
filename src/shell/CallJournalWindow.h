#pragma once

#include "CallRecord.h"

#include <QThread>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>

class CallJournal;
struct ResultColumn;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;
class CallJournalModel;
class GridColumnsModel;
class ReportActions;
class ReportSaveDialog;
class ResultCopy;
class OutputProgressWindow;

// "Журнал звонков": the received calls, newest first, filtered by a part of the number and
// by a day. The grid reads one screen of calls at a time (CallJournalModel), and the calls
// that come while it is open appear at its top. A double click or Enter on a call searches
// its number again in the chosen directories. The text report and the copy read the calls
// the filter keeps first, off the GUI thread, and then walk them as a directory's output.
// With a server journal, "все пульты" shows every desk's calls from the server, with a desk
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
    CallJournalModel* calls() const { return m_model; }
    // The calls of the last output, as a table (nullptr before the first).
    const ResultCopy* table() const { return m_table.get(); }
    // Reads the calls the filter keeps for an output, then runs then (outputPrepared).
    void prepareOutput(std::function<void()> then = {});
    ReportActions* output() const { return m_roomShown ? m_roomOutput : m_output; }
    // The room's calls last read from the server (nullptr before the first).
    const ResultCopy* roomTable() const { return m_roomTable.get(); }

    // Searches the number of the call in this row again.
    void searchAgain(int row);

signals:
    void callsShown();     // a reading of the journal has reached the grid
    void outputPrepared(); // the calls to write are read (table())

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void buildControls();
    void readCalls();
    void showReading(const QString& errorText);
    void showCount();
    void outputCallsRead(quint64 request, const QList<CallRecord>& calls, const QString& errorText);
    void outputTableBuilt(std::shared_ptr<const ResultCopy> table);
    CallFilter currentFilter() const;
    bool roomChosen() const;
    void roomCallsRead(const QList<CallRecord>& calls, const QString& errorText);
    void setColumnWidths(const QList<ResultColumn>& columns);
    // Runs an output of the calls shown: this desk's read first, the room's as they are.
    void startOutput(std::function<void(ReportActions*)> write);

    CallJournal* m_journal;
    Hooks m_hooks;
    QLineEdit* m_numberFilter = nullptr;
    QCheckBox* m_dayFilterBox = nullptr;
    QDateEdit* m_dayFilter = nullptr;
    QTableView* m_grid = nullptr;
    QLabel* m_countLabel = nullptr;
    QPushButton* m_ansiButton = nullptr;
    QPushButton* m_oemButton = nullptr;
    QPushButton* m_copyButton = nullptr;
    QPushButton* m_helpButton = nullptr;
    QComboBox* m_scopeBox = nullptr;
    ReportActions* m_output = nullptr;
    CallJournalModel* m_model = nullptr;
    std::shared_ptr<const ResultCopy> m_table; // the calls of the last output, one snapshot
    QTimer m_readTimer;                        // gathers the keys typed into one reading
    QString m_readError;
    bool m_widthsSet = false;
    quint64 m_outputRequest = 0;
    std::function<void()> m_outputThen;
    std::unique_ptr<QThread> m_tableBuilder; // lays out the calls of an output as a table
    // Every desk's calls, read from the server as one snapshot, in the room's columns.
    ReportActions* m_roomOutput = nullptr;
    GridColumnsModel* m_roomModel = nullptr;
    std::shared_ptr<const ResultCopy> m_roomTable;
    quint64 m_roomRequest = 0;
    bool m_roomShown = false;
    bool m_roomWidthsSet = false;
    QTimer m_roomTimer; // other desks' calls come without a change here
};
