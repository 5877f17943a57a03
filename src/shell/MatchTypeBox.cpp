#include "MatchTypeBox.h"

#include "AccessibleFactory.h"
#include "LineTextAccessible.h"

#include <QAbstractItemView>
#include <QAccessibleWidget>
#include <QItemSelectionModel>

namespace {

// Heard as the field's label with its chosen item as the value (also as read-only text), with
// the list of items as its child, as Qt's own combo box would be with a name of its own: on
// Linux that one says the chosen item as its name, so three boxes of a page all sounded
// "Начинается с...".
class MatchTypeBoxAccessible : public QAccessibleWidget, public LineTextAccessible {
public:
    explicit MatchTypeBoxAccessible(MatchTypeBox* box)
        : QAccessibleWidget(box, QAccessible::ComboBox) {}

    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    QString text(QAccessible::Text kind) const override {
        switch (kind) {
        case QAccessible::Name:
            return box()->accessibleName();
        case QAccessible::Value:
            return box()->currentText();
        default:
            return QAccessibleWidget::text(kind);
        }
    }
    using LineTextAccessible::text;

    int childCount() const override { return 1; }
    QAccessibleInterface* child(int index) const override {
        return index == 0 ? QAccessible::queryAccessibleInterface(box()->view()) : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        return child && child->object() == box()->view() ? 0 : -1;
    }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }

    // Besides opening its list, a screen reader can give the box the focus (it is no tab
    // stop: the edits are, and they step its type with Alt+Up and Alt+Down).
    QStringList actionNames() const override {
        return QStringList{showMenuAction(), pressAction()} + QAccessibleWidget::actionNames();
    }
    void doAction(const QString& action) override {
        if (action != showMenuAction() && action != pressAction()) {
            QAccessibleWidget::doAction(action);
            return;
        }
        if (box()->view()->isVisible())
            box()->hidePopup();
        else
            box()->showPopup();
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

protected:
    QString lineText() const override { return box()->currentText(); }
    QRect lineRect() const override {
        return QRect(box()->mapToGlobal(QPoint(0, 0)), box()->size());
    }
    QFontMetrics lineMetrics() const override { return box()->fontMetrics(); }

private:
    MatchTypeBox* box() const { return static_cast<MatchTypeBox*>(widget()); }
};

} // namespace

MatchTypeBox::MatchTypeBox(QWidget* parent)
    : QComboBox(parent) {
    installAccessibleFactory<MatchTypeBox, MatchTypeBoxAccessible>();
}

void MatchTypeBox::selectChosenInList() {
    if (QItemSelectionModel* selection = view()->selectionModel())
        selection->setCurrentIndex(model()->index(currentIndex(), modelColumn(), rootModelIndex()),
                                   QItemSelectionModel::ClearAndSelect);
}
