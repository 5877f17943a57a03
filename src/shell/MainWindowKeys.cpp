// The main window's key preview: the command table and the Shift no-copy state; and the
// double click on a result grid.
#include "MainWindow.h"

#include "CallJournalControl.h"
#include "ConditionTabs.h"
#include "DirectoryPage.h"
#include "HelpWindow.h"
#include "NumberDialling.h"
#include "ResultGrid.h"
#include "SpokenNotice.h"
#include "StatementWindow.h"
#include "SynchronousSearch.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>

using Modifiers = KeyPreview::Modifiers;
using Page = KeyPreview::Page;

namespace {

constexpr int CyrillicEsKey = 0x0421; // "С"
constexpr int CyrillicOKey = 0x041E;  // "О", where J lies on a Russian layout

} // namespace

void MainWindow::buildKeyCommands() {
    // Ctrl+Enter dials from the grid that has the focus, the Private grid first.
    m_keys.add({Qt::Key_Return, Modifiers::WithCtrl, Page::Any, {}, [this] {
                    m_dialling->dialFromFocusedGrid();
                }});
    for (DirectoryPage* page : m_pages) {
        const Page onPage = page == privatePage() ? Page::Private : Page::Plants;
        const DirectoryId id = page->description().id;
        // Enter starts the search of the page, unless the focus is in its grid.
        m_keys.add({Qt::Key_Return, Modifiers::NoneOrShift, onPage,
                    [this, page] {
                        return page->searchButton()->isEnabled() && focusWidget() != page->grid();
                    },
                    [this, page] { page->startSearch(focusWidget()); }});
        // Esc: the reset button, or the abort button during a copy.
        m_keys.add({Qt::Key_Escape, Modifiers::Any, onPage,
                    [page] { return page->resetButton()->isEnabled(); },
                    [page] { page->resetOrAbort(nullptr); }});
        // Ctrl+1..4: show condition slot 1..4; in synchronous mode the other page follows, as
        // it does for a tab picked with the mouse, so that both stand on the same slot.
        for (int slot = 0; slot < SlotCount; ++slot)
            m_keys.add({Qt::Key_1 + slot,
                        Modifiers::WithCtrl,
                        onPage,
                        {},
                        [this, page, slot, id] {
                            page->conditionTabs()->selectSlot(slot);
                            m_synchronousSearch->mirrorConditions(id);
                            m_spokenNotice->say(page->conditionTabs()->tabBar()->tabText(slot));
                        },
                        true});
        // F8: the output menu under the report button.
        m_keys.add({Qt::Key_F8, Modifiers::None, onPage,
                    [page] { return page->reportButton()->isEnabled(); },
                    [page] { page->reportButton()->click(); }});
    }
    m_keys.add({Qt::Key_Shift, Modifiers::Any, Page::Any, {}, [this] { setNoCopyState(true); }});
    // Alt+C toggles the synchronous search; the key of C on a Russian layout is "С".
    for (int key : {int(Qt::Key_C), CyrillicEsKey})
        m_keys.add(
            {key, Modifiers::AltAlone, Page::Any, {}, [this] { m_synchronousSearch->toggle(); }});
    // Ctrl+J: the call journal.
    for (int key : {int(Qt::Key_J), CyrillicOKey})
        m_keys.add({key, Modifiers::WithCtrl, Page::Any, {}, [this] {
                        m_callJournalControl->showWindow();
                    }});
    m_keys.add({Qt::Key_F5, Modifiers::Any, Page::Any, {}, [this] { runPageSwitch(0); }});
    m_keys.add({Qt::Key_F6, Modifiers::Any, Page::Any, {}, [this] { runPageSwitch(1); }});
    // F1: the topic of the focused control or of its nearest parent that has one.
    m_keys.add(
        {Qt::Key_F1, Modifiers::Any, Page::Any, {}, [this] { helpWindow()->showTopicForFocus(); }});
    // Ctrl+F8 shows the SQL window and gives the focus back, or hides it.
    m_keys.add({Qt::Key_F8, Modifiers::WithCtrl, Page::Any, {}, [this] {
                    if (m_statementWindow->isVisible()) {
                        m_statementWindow->hide();
                    } else {
                        m_statementWindow->show();
                        activateWindow();
                    }
                }});
}

bool MainWindow::isOwnKeyEvent(QObject* receiver) const {
    auto* widget = qobject_cast<QWidget*>(receiver);
    if (!widget || widget->window() != this)
        return false;
    // A key travels from the focused control up to the window; act on its first delivery.
    QWidget* focused = focusWidget();
    return focused ? widget == focused : widget == this;
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    // A double click anywhere among the grid's rows dials the current record, which the
    // click's first press has made the one under the mouse.
    if (event->type() == QEvent::MouseButtonDblClick &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
        for (DirectoryPage* page : m_pages)
            if (watched == page->grid()->viewport())
                m_dialling->dialSelected(page->description().id);
    // A page gets its new size after the window's: the grids follow it.
    if (event->type() == QEvent::Resize && (watched == m_pages[0] || watched == m_pages[1]))
        applyResizeRule();
    if (event->type() == QEvent::KeyPress && isOwnKeyEvent(watched)) {
        m_keys.handleKeyPress(*static_cast<QKeyEvent*>(event), currentPage());
    } else if (event->type() == QEvent::KeyRelease && isOwnKeyEvent(watched)) {
        if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Shift)
            setNoCopyState(false);
    }
    return QMainWindow::eventFilter(watched, event); // never swallows a key
}
