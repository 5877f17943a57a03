#include "OutputMenu.h"

#include "Selection.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QTableView>
#include <QTimer>

namespace {

// Object names and captions of one menu, in display order. Only the Private menu has
// accelerators on its file items.
struct MenuItemNames {
    const char* preview;
    const char* print;
    const char* printSeparator;
    const char* ansi;
    const char* oem;
    const char* copy;
    const char* dialSeparator;
    const char* dial;
    bool accelerators;
};

const MenuItemNames& menuItemNames(DirectoryId id) {
    static const MenuItemNames names[] = {
        {"N2", "N3", "N4", "ANSI1", "OEM1", "Copy1Item", "N1", "N9", true},
        {"N5", "N6", "N7", "ANSI2", "OEM2", "Copy2Item", "N8", "N10", false},
    };
    return names[static_cast<int>(id)];
}

QAction* addItem(QMenu* menu, const char* name, const QString& caption) {
    QAction* item = menu->addAction(caption);
    item->setObjectName(QString::fromLatin1(name));
    return item;
}

QAction* addSeparator(QMenu* menu, const char* name) {
    QAction* separator = menu->addSeparator();
    separator->setObjectName(QString::fromLatin1(name));
    return separator;
}

} // namespace

OutputMenu::OutputMenu(QMenu* menu, const DirectoryDescription& directory, QWidget* dialogParent,
                       OutputProgressWindow* progressWindow, ReportSaveDialog* saveDialog,
                       OutputMenuHooks hooks, QObject* parent)
    : QObject(parent)
    , m_menu(menu)
    , m_directory(directory)
    , m_hooks(std::move(hooks))
    , m_actions(new ReportActions(directory, dialogParent, m_hooks.grid, progressWindow, saveDialog,
                                  m_hooks.sources, this))
    , m_grid(m_hooks.grid) {
    addItems();
    connect(m_menu, &QMenu::aboutToShow, this, &OutputMenu::menuAboutToShow);
    if (m_hooks.reportButton) {
        // F8 clicks the button too; only a click by the mouse moves the focus afterwards.
        m_hooks.reportButton->installEventFilter(this);
        connect(m_hooks.reportButton, &QAbstractButton::clicked, this,
                [this] { openFromReportButton(m_mouseReleaseOnButton); });
    }
    // The press reaches the grid's viewport before the grid asks for its context menu.
    if (m_grid)
        m_grid->viewport()->installEventFilter(this);
}

void OutputMenu::addItems() {
    const MenuItemNames& names = menuItemNames(m_directory.id);
    const QString ansiCaption = names.accelerators
                                    ? QStringLiteral("Запись в файл в кодировке &ANSI...")
                                    : QStringLiteral("Запись в файл в кодировке ANSI...");
    const QString oemCaption = names.accelerators
                                   ? QStringLiteral("Запись в файл в кодировке &OEM...")
                                   : QStringLiteral("Запись в файл в кодировке OEM...");

    QAction* preview =
        addItem(m_menu, names.preview, QStringLiteral("Предварительный просмотр..."));
    QAction* print = addItem(m_menu, names.print, QStringLiteral("Печать..."));
    addSeparator(m_menu, names.printSeparator);
    m_ansiItem = addItem(m_menu, names.ansi, ansiCaption);
    QAction* oem = addItem(m_menu, names.oem, oemCaption);
    QAction* copy = addItem(m_menu, names.copy, QStringLiteral("Копировать выборку"));
    m_dialSeparator = addSeparator(m_menu, names.dialSeparator);
    m_dialItem = addItem(m_menu, names.dial, QStringLiteral("Набрать номер"));

    connect(preview, &QAction::triggered, m_actions, &ReportActions::preview);
    connect(print, &QAction::triggered, m_actions, &ReportActions::print);
    connect(m_ansiItem, &QAction::triggered, this, [this] { fileItemClick(m_ansiItem); });
    connect(oem, &QAction::triggered, this, [this, oem] { fileItemClick(oem); });
    connect(copy, &QAction::triggered, m_actions, &ReportActions::copyToClipboard);
    connect(m_dialItem, &QAction::triggered, this, &OutputMenu::dialItemClick);
}

void OutputMenu::fileItemClick(QAction* item) {
    m_actions->writeTextReport(item == m_ansiItem ? TextCodePage::Ansi : TextCodePage::Oem);
}

void OutputMenu::dialItemClick() {
    if (!m_hooks.dial || !m_grid || !m_grid->currentIndex().isValid())
        return;
    const SelectionPtr selection =
        m_hooks.sources.selection ? m_hooks.sources.selection() : nullptr;
    const int phoneColumn = m_directory.resultColumnIndex(QStringLiteral("phone"));
    const int row = m_grid->currentIndex().row();
    // A row still on its way is not waited for on the GUI thread.
    if (!selection || phoneColumn < 0 || row >= selection->arrivedCount())
        return;
    m_hooks.dial(selection->value(row, phoneColumn));
}

void OutputMenu::menuAboutToShow() {
    const bool fromGrid = m_gridFlag == 1 && m_grid && QApplication::focusWidget() == m_grid;
    m_dialSeparator->setVisible(fromGrid);
    m_dialItem->setVisible(fromGrid);
    // Without the switch's state the item keeps what the dialling side set.
    if (m_hooks.dialEnabled)
        m_dialItem->setEnabled(m_hooks.dialEnabled());
}

void OutputMenu::openFromReportButton(bool byMouse) {
    m_gridFlag = 0;
    QAbstractButton* button = m_hooks.reportButton;
    if (!button)
        return;
    // Under the button's lower-left corner, placed as the classic window metrics put it:
    // the window's outer left and top, the title and frame height, the button within.
    const QWidget* window = button->window();
    const QRect frame = window->frameGeometry();
    const QPoint inWindow = button->mapTo(window, QPoint(0, 0));
    const int x = frame.left() + inWindow.x() + 3;
    const int y =
        frame.top() + (frame.height() - window->height()) + inWindow.y() + button->height() - 4;
    m_menu->popup(QPoint(x, y));
    if (byMouse)
        if (QWidget* edit = m_hooks.phoneEdit ? m_hooks.phoneEdit() : nullptr)
            edit->setFocus(Qt::OtherFocusReason);
}

bool OutputMenu::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_hooks.reportButton && event->type() == QEvent::MouseButtonRelease) {
        // The button's click follows within this release; the mark is gone right after.
        m_mouseReleaseOnButton = true;
        QTimer::singleShot(0, this, [this] { m_mouseReleaseOnButton = false; });
    }
    // The event type first: the viewport also reports events while the grid is being
    // destroyed, when m_grid no longer points at a table view.
    if (event->type() == QEvent::MouseButtonPress && m_grid && watched == m_grid->viewport() &&
        static_cast<QMouseEvent*>(event)->button() == Qt::RightButton)
        m_gridFlag = 1;
    return QObject::eventFilter(watched, event);
}
