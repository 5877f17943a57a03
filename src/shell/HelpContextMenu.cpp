/*
 * Gives the attached controls one shared menu, whose item passes the stored context number to the
 * callback. Both the event filter and the menu request store that number before the item can be
 * chosen, so the callback gets the context of the control last asked about.
 */
#include "HelpContextMenu.h"

#include "HelpWindow.h"

#include <QAction>
#include <QMenu>
#include <QMouseEvent>
#include <QWidget>

HelpContextMenu::HelpContextMenu(QWidget* parent, std::function<void(int context)> showTopic)
    : QObject(parent)
    , m_menu(new QMenu(parent))
    , m_showTopic(std::move(showTopic)) {
    m_menu->setObjectName(QStringLiteral("PopupMenu3"));
    m_helpItem = m_menu->addAction(QStringLiteral("Справка..."));
    m_helpItem->setObjectName(QStringLiteral("N13"));
    connect(m_helpItem, &QAction::triggered, this, [this] {
        if (m_showTopic)
            m_showTopic(m_tag);
    });
}

void HelpContextMenu::attach(QWidget* control) {
    control->installEventFilter(this);
    // Without this policy the control would not emit customContextMenuRequested, and the menu
    // would not open.
    control->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(control, &QWidget::customContextMenuRequested, this,
            [this, control](const QPoint& position) {
                // Also when the menu key opened it: the item is about this control.
                m_tag = HelpWindow::helpContext(control);
                m_menu->popup(control->mapToGlobal(position));
            });
}

bool HelpContextMenu::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonPress &&
        static_cast<QMouseEvent*>(event)->button() == Qt::RightButton)
        m_tag = HelpWindow::helpContext(qobject_cast<QWidget*>(watched));
    // The press is only observed: the base filter returns false, so the control still receives it.
    return QObject::eventFilter(watched, event);
}
