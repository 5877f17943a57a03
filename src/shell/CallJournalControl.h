#pragma once

#include <QObject>
#include <array>
#include <functional>

class CallJournal;
class CallJournalWindow;
class CallRecorder;
class DirectoryPage;
class OutputProgressWindow;
class QPushButton;
class QSpinBox;
class QWidget;
class ReportSaveDialog;

// The call journal ($XDG_DATA_HOME/quorvex/calls.db) in the main window: the journal and the
// recorder of received calls, the journal window (Ctrl+J) created at its first use, the
// settings page's journal button and keep-days box, and the one warning when the journal
// cannot be written.
class CallJournalControl : public QObject {
    Q_OBJECT
public:
    struct Hooks {
        std::function<void(const QString& number)> searchNumber; // the window's "search again"
        std::function<void(int topic)> showHelp;
        QPushButton* journalButton = nullptr; // the settings page's journal button
        QSpinBox* keepDays = nullptr;         // the settings page's days to keep
        // The output functions' one progress window and save dialog.
        OutputProgressWindow* progressWindow = nullptr;
        ReportSaveDialog* saveDialog = nullptr;
    };

    // window: the parent of the journal window and of the warning.
    CallJournalControl(const QString& journalPath, std::array<DirectoryPage*, 2> pages, Hooks hooks,
                       QWidget* window);

    CallJournal* journal() const { return m_journal; }
    CallRecorder* recorder() const { return m_recorder; }
    // The journal window, created at its first use.
    CallJournalWindow* window();
    void showWindow();
    // Closes the journal window, if it was ever made.
    void closeWindow();

private:
    void warnNotWritten(const QString& errorText);
    void warnServer(const QString& errorText);
    // Shows the warning once it stands over nothing else; warned is set when it is shown.
    void warnOnce(bool& warned, const QString& text);

    Hooks m_hooks;
    QWidget* m_parentWindow;
    CallJournal* m_journal;
    CallRecorder* m_recorder;
    CallJournalWindow* m_window = nullptr;
    bool m_warned = false; // a journal that cannot be written is told once
    // And a server journal that takes no calls, once.
    bool m_serverWarned = false;
};
