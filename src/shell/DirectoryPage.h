#pragma once

#include "DatabaseConnection.h"
#include "DirectoryDatabase.h"
#include "StatementWindow.h"

#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <optional>

class ConditionEdit;
class ConditionTabs;
class QCheckBox;
class QLabel;
class QMenu;
class QPushButton;
class ResultGrid;
class SearchStatusLabel;

// One directory's page (TabSheet1 / TabSheet2), built from its DirectoryDescription: the
// condition tabs, the search and its completion, the result grid with its sorting, and the
// controls that the output functions attach to. Both directories are this one class.
class DirectoryPage : public QWidget, public SearchJobHost {
    Q_OBJECT
public:
    // setting: the directory database, or nothing with connectionError saying why.
    DirectoryPage(const DirectoryDescription& directory, std::optional<ConnectionSetting> setting,
                  const QString& connectionError, QString* statusText, QWidget* parent = nullptr);
    ~DirectoryPage() override;

    const DirectoryDescription& description() const { return m_directory; }

    // Controls that other parts of the window attach to.
    ConditionTabs* conditionTabs() const { return m_conditions; }
    ConditionEdit* phoneEdit() const;
    ResultGrid* grid() const { return m_grid; }
    QPushButton* searchButton() const { return m_searchButton; }
    QPushButton* resetButton() const { return m_resetButton; }
    QPushButton* reportButton() const { return m_reportButton; }
    QCheckBox* syncCheckBox() const { return m_syncCheckBox; }
    QPushButton* syncToggleButton() const { return m_syncToggleButton; }
    QLabel* counterLabel() const { return m_counterLabel; }
    SearchStatusLabel* statusLabel() const { return m_statusLabel; }
    // The output menu (PopupMenu1 / PopupMenu2); its items come from the output functions.
    QMenu* outputMenu() const { return m_outputMenu; }
    // The bound Selection, nullptr while the grid is unbound (during a search, after a fault,
    // after the page switch dropped it). A reader keeps its own reference while it reads.
    SelectionPtr currentSelection() const { return m_selection; }
    // The printed report's page-header caption (QRLabel1 / QRLabel5), set by every completion.
    QString reportHeaderCaption() const { return m_reportHeaderCaption; }

    // Where statements are shown instead of run while it is visible.
    void setStatementWindow(StatementWindow* window) { m_statementWindow = window; }
    // The size limit in kilobytes (MaxQuerySize on the settings page).
    void setSizeLimitSource(std::function<int()> source) { m_sizeLimit = std::move(source); }

    bool isSearchRunning() const;
    // A search has been started and its completion has not run yet.
    bool isSearchBusy() const { return isSearchRunning() || m_completionPending; }
    // The directory's database thread; nullptr when the connection setting was not usable.
    DirectoryDatabase* database() const { return m_database.get(); }
    bool resultInMemory() const { return m_resultInMemory; }
    // The last completed search ended with a fault (an error or the operator's abort).
    bool lastSearchFailed() const { return m_lastSearchFailed; }

    // PrStartSearchButtonClick: starts a search of the active slots; sender is the control
    // that gets the focus back when it ends (a button sends the focus to the phone edit).
    void startSearch(QObject* sender);
    // Button2Click: resets the current slot, or, while the button reads "Прервать (Esc)",
    // aborts the running copy after a confirmation. sender nullptr: by the Esc key.
    void resetOrAbort(QObject* sender);

    // The no-copy indicator: the search button's caption.
    void setSearchCaption(const QString& caption);

    QString sortOrder() const { return m_sortOrder; }
    void setSortOrder(const QString& order) { m_sortOrder = order; }
    // Marks the titles and orders the in-memory result by the sort order.
    void applySortOrder();

    // The page switch's rule: drops a selection held in memory (counter "0", grid empty,
    // report button and menu taken away). A live result, and a running search, are left
    // alone. An output still writing the dropped selection goes on with its own reference.
    void dropCopiedSelection();

    // Gives the phone edit the focus when it is showing and enabled.
    void focusPhoneEdit();

    // SearchJobHost
    QObject* hostObject() override { return this; }
    void bindResult(SelectionPtr selection) override;
    bool showStatement(const QStringList& lines) override;
    int showCounter(const QString& caption) override;
    void beginCopy() override;

signals:
    // A start has passed the running test and is about to read the slots: the synchronous
    // search starts the other directory here, first.
    void searchStarting(QObject* sender);
    void searchCompleted();

protected:
    void changeEvent(QEvent* event) override;

private:
    void fitSyncCaption();
    void buildControls();
    void onSearchFinished(const SearchOutcome& outcome);
    void completeNormally();
    void completeWithFault(const QString& errorText);
    void finalize();
    void setOutputAvailable(bool available);
    void abortCopy(QObject* sender);
    void onSearchAborted();
    void reportAbortNotAnswered();
    void onTitleClicked(const QString& field);
    void warnStaleSearchTables(const QStringList& tables);
    void setResetCaption(const QString& caption);

    const DirectoryDescription& m_directory;
    QString* m_statusText;
    std::unique_ptr<DirectoryDatabase> m_database;
    QString m_connectionError;
    QString m_databaseName; // as quorvex-mkdb is given it

    ConditionTabs* m_conditions = nullptr;
    ResultGrid* m_grid = nullptr;
    QPushButton* m_searchButton = nullptr;
    QPushButton* m_resetButton = nullptr;
    QPushButton* m_reportButton = nullptr;
    QPushButton* m_syncToggleButton = nullptr;
    QCheckBox* m_syncCheckBox = nullptr;
    QLabel* m_counterLabel = nullptr;
    SearchStatusLabel* m_statusLabel = nullptr;
    QMenu* m_outputMenu = nullptr;

    QPointer<StatementWindow> m_statementWindow;
    std::function<int()> m_sizeLimit;
    SelectionPtr m_selection;
    QPointer<QWidget> m_refocusControl;
    QString m_reportHeaderCaption;
    QString m_sortOrder;
    bool m_resultInMemory = false;
    bool m_completionPending = false; // a started search has not been completed yet
    bool m_lastSearchFailed = false;
    bool m_faultBoxOpen = false; // the operator has not closed the fault box yet
    int m_faultsWhileBoxOpen = 0;
    bool m_staleTablesWarned = false; // once a run: the searches go on without those tables
    QTimer m_abortWatch;              // an abort that the job has not answered in time is reported
};
