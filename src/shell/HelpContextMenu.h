#pragma once

#include <QObject>
#include <functional>

class QAction;
class QMenu;
class QWidget;

// The right-click help menu (PopupMenu3) with its one item "Справка..." (N13): a right
// press on one of its controls remembers that control's help context, and the item shows
// the topic of the control pressed last.
class HelpContextMenu : public QObject {
    Q_OBJECT
public:
    HelpContextMenu(QWidget* parent, std::function<void(int context)> showTopic);

    QMenu* menu() const { return m_menu; }
    QAction* helpItem() const { return m_helpItem; }
    // The context of the control right-pressed last; 0 before the first press.
    int tag() const { return m_tag; }

    // The control opens this menu on a right click and has its context remembered.
    void attach(QWidget* control);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QMenu* m_menu;
    QAction* m_helpItem;
    std::function<void(int)> m_showTopic;
    int m_tag = 0;
};
