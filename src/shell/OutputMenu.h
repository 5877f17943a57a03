#pragma once

#include "ReportActions.h"

#include <QObject>
#include <QPointer>
#include <functional>

class QAbstractButton;
class QAction;
class QMenu;
class QTableView;
class QWidget;

// What the output menu reads from its page beyond the output sources.
struct OutputMenuHooks {
    OutputSources sources;
    QTableView* grid = nullptr;                     // RxDBGrid1 / RxDBGrid2
    QAbstractButton* reportButton = nullptr;        // Button5 / Button6
    std::function<QWidget*()> phoneEdit;            // focused after a click on the report button
    std::function<bool()> dialEnabled;              // DialEnableBox
    std::function<void(const QString& phone)> dial; // may be empty: the item then does nothing
};

// A directory's output menu (PopupMenu1 / PopupMenu2): fills the page's empty menu with its
// items and handlers, opens it under the report button, and arms it from the grid so that
// "Набрать номер" is offered only in the grid's context menu.
class OutputMenu : public QObject {
    Q_OBJECT
public:
    OutputMenu(QMenu* menu, const DirectoryDescription& directory, QWidget* dialogParent,
               OutputProgressWindow* progressWindow, ReportSaveDialog* saveDialog,
               OutputMenuHooks hooks, QObject* parent = nullptr);

    QMenu* menu() const { return m_menu; }
    ReportActions* actions() const { return m_actions; }
    // 1 after a right button press on the grid, 0 after the report button opened the menu.
    int gridFlag() const { return m_gridFlag; }

    // Button5Click / Button6Click: byMouse false for the F8 key.
    void openFromReportButton(bool byMouse);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void addItems();
    void fileItemClick(QAction* item);
    void dialItemClick();
    void menuAboutToShow();

    QMenu* m_menu;
    const DirectoryDescription& m_directory;
    OutputMenuHooks m_hooks;
    ReportActions* m_actions;
    QPointer<QTableView> m_grid;
    QAction* m_ansiItem = nullptr;
    QAction* m_dialSeparator = nullptr;
    QAction* m_dialItem = nullptr;
    int m_gridFlag = 0;
    bool m_mouseReleaseOnButton = false;
};
