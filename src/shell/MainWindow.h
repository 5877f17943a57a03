#pragma once

#include "KeyPreview.h"
#include "SettingsBinding.h"
#include "ShellStartOptions.h"

#include "DirectoryDescription.h"

#include <QMainWindow>
#include <array>
#include <optional>

class CallJournalControl;
class CallerNumberReception;
class DirectoryPage;
class HelpContextMenu;
class HelpWindow;
class IniFile;
class NumberDialling;
class OutputActions;
class QTabWidget;
class SettingsPage;
class SpokenNotice;
class SynchronousSearch;
class StatementWindow;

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

    // The caller-number reception, the dialling, the output functions and the call journal.
    CallerNumberReception* reception() const { return m_reception; }
    NumberDialling* dialling() const { return m_dialling; }
    OutputActions* outputActions() const { return m_outputActions; }
    CallJournalControl* callJournalControl() const { return m_callJournalControl; }
    // What the screen reader is told of things that happen by themselves.
    SpokenNotice* spokenNotice() const { return m_spokenNotice; }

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
    void buildCallHandling();
    void runPageSwitch(int index);
    void popUp();
    void buildSpokenNotices();
    void nameCurrentPage();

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
    OutputActions* m_outputActions = nullptr;
    CallJournalControl* m_callJournalControl = nullptr;
    CallerNumberReception* m_reception = nullptr;
    NumberDialling* m_dialling = nullptr;
    SpokenNotice* m_spokenNotice = nullptr;
    KeyPreview m_keys;
    bool m_shownOnce = false;
};
