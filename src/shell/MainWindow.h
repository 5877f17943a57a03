#pragma once

#include "KeyPreview.h"
#include "SettingsBinding.h"
#include "ShellStartOptions.h"

#include "CallRecord.h"
#include "DialerClient.h"
#include "DirectoryDescription.h"

#include <QMainWindow>
#include <array>
#include <memory>
#include <optional>

class CallJournal;
class CallJournalWindow;
class CallRecorder;
class DirectoryPage;
class HelpContextMenu;
class HelpWindow;
class IniFile;
class ReportSaveDialog;
class QTabWidget;
class SettingsPage;
class SynchronousSearch;
class StatementWindow;
class OutputProgressWindow;

// The main window: the two directory pages and the settings page, the SQL window, the
// key commands, the settings binding at the first showing and at close, and the window rules
// (resize, minimum size, page switch, close refused while a search runs).
class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    static inline const QString Title = QStringLiteral("Телефонный справочник Quorvex");

    explicit MainWindow(const ShellStartOptions& options, QWidget* parent = nullptr);
    ~MainWindow() override;

    DirectoryPage* directoryPage(int directory) const { return m_pages[directory]; }
    DirectoryPage* privatePage() const { return m_pages[0]; }
    DirectoryPage* plantsPage() const { return m_pages[1]; }
    SettingsPage* settingsPage() const { return m_settingsPage; }
    QTabWidget* pageControl() const { return m_pageControl; }
    StatementWindow* statementWindow() const { return m_statementWindow; }
    SettingsBinding* settingsBinding() const { return m_settingsBinding; }
    const QString& settingsFile() const { return m_settingsBinding->fileName(); }
    bool settingsLoaded() const { return m_settingsBinding->isLoaded(); }
    // The open settings file (also for the report folders of the output functions).
    IniFile& settings() { return m_settingsBinding->file(); }

    // The caller number given on the command line, kept for its search at the first showing.
    QString callerNumber() const { return m_callerNumber; }
    void setCallerNumber(const QString& number) { m_callerNumber = number; }
    std::optional<int> showMode() const { return m_showMode; }

    // The help window, created at its first use.
    HelpWindow* helpWindow();

    // A second start asked for the shell: restore and raise it, or its open dialog.
    void activateFromOutside();

    // Both search buttons' caption: the no-copy state while Shift is held.
    void setNoCopyState(bool noCopy);

    SynchronousSearch* synchronousSearch() const { return m_synchronousSearch; }
    HelpContextMenu* helpContextMenu() const { return m_helpContextMenu; }

    // A caller's number, from the starter or the command line: put into the phone field of
    // the current slot of each directory chosen on the settings page, and searched there.
    // A directory whose search still runs searches the number when that search has ended
    // (the newest number, if several came meanwhile).
    void searchCallerNumber(const QString& number);
    // A number received from the starter or on the command line: written into the call
    // journal with how its searches go, and searched as above.
    void receiveCallerNumber(const QString& number, const CallSource& source);

    // The call journal ($XDG_DATA_HOME/quorvex/calls.db) and its window (Ctrl+J).
    CallJournal* callJournal() const { return m_callJournal; }
    CallJournalWindow* callJournalWindow();
    void showCallJournal();
    // The number that waits for a directory's running search to end; empty when none.
    std::optional<QString> pendingCallerNumber(DirectoryId directory) const {
        return m_pendingCallerNumbers[int(directory)];
    }

    // The double click on a result grid: hands the phone of the directory's current record
    // to the dialer. Nothing when dialling is switched off, a search of the directory runs or
    // its selection is empty.
    void dialSelectedNumber(DirectoryId directory);
    // "Набрать номер" and Ctrl+Enter: dials from the result grid that has the focus and is
    // enabled (the Private grid first); nothing when neither has.
    void dialFromActiveGrid();
    // Where dial requests go (tests point it at a stand-in dialer).
    void setDialerSocketPath(const QString& path, int timeoutMs = DialerClient::DefaultTimeoutMs);

signals:
    // Early in the first showing: the settings are applied and both pages show their slots,
    // so the splash goes, before anything that may open a message box.
    void pagesShown();
    void firstShown(); // the first showing is complete

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void restoreFromMinimized();
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildPages(const QString& databaseSetting);
    void buildKeyCommands();
    void firstShowing();
    void applyResizeRule();
    void updateMinimumSize();
    void pageChanged(int index);
    KeyPreview::Page currentPage() const;
    DirectoryPage* currentDirectoryPage() const;
    bool isOwnKeyEvent(QObject* receiver) const;
    void switchKeyboardLayoutFromUs();
    void buildOptionHandlers();
    void buildOutputMenus();
    void runPageSwitch(int index);

    // Caller numbers (MainWindowReception.cpp).
    void searchCallerNumberIn(DirectoryId directory, const QString& number);
    void searchPendingCallerNumber(DirectoryId directory);
    void popUp();

    // The call journal (MainWindowJournal.cpp).
    void buildCallJournal();
    void warnJournalNotWritten(const QString& errorText);

    // Dialling (MainWindowDialling.cpp).
    void dialerFinished(DialerClient::Outcome outcome);
    void setDialItemsEnabled(bool enabled);

    SettingsBinding* m_settingsBinding = nullptr;
    QString m_callerNumber;
    QString m_settingsReadError; // a settings file that exists but cannot be read
    std::optional<int> m_showMode;
    Qt::WindowStates m_stateBeforeMinimized = Qt::WindowNoState;
    QString m_statusText; // shown by both status labels
    QTabWidget* m_pageControl = nullptr;
    std::array<DirectoryPage*, 2> m_pages{};
    SettingsPage* m_settingsPage = nullptr;
    StatementWindow* m_statementWindow = nullptr;
    HelpWindow* m_helpWindow = nullptr;
    SynchronousSearch* m_synchronousSearch = nullptr;
    HelpContextMenu* m_helpContextMenu = nullptr;
    OutputProgressWindow* m_progressWindow =
        nullptr; // shared by the text reports and the clipboard copy
    ReportSaveDialog* m_reportSaveDialog = nullptr;
    CallJournal* m_callJournal = nullptr;
    CallRecorder* m_callRecorder = nullptr;
    CallJournalWindow* m_callJournalWindow = nullptr;
    bool m_journalWarned = false; // a journal that cannot be written is told once
    DialerClient* m_dialer = nullptr;
    std::array<std::optional<QString>, 2> m_pendingCallerNumbers;
    KeyPreview m_keys;
    bool m_shownOnce = false;
};
