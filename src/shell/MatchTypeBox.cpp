/*
 * Installs an accessibility factory that answers for MatchTypeBox objects with an interface
 * keeping name and value apart. The first box constructed registers it; Qt then calls it with a
 * class name and an object when an interface is wanted.
 */
#include "MatchTypeBox.h"

#include <QAccessibleWidget>

namespace {

class MatchTypeBoxAccessible : public QAccessibleWidget {
public:
    explicit MatchTypeBoxAccessible(MatchTypeBox* box)
        : QAccessibleWidget(box, QAccessible::ComboBox) {}

    QString text(QAccessible::Text kind) const override {
        auto* box = static_cast<MatchTypeBox*>(widget());
        switch (kind) {
        case QAccessible::Name:
            return box->accessibleName();
        case QAccessible::Value:
            return box->currentText();
        default:
            return QAccessibleWidget::text(kind);
        }
    }

    // The show-menu action goes ahead of whatever the base class offers.
    QStringList actionNames() const override {
        return QStringList{showMenuAction()} + QAccessibleWidget::actionNames();
    }

    void doAction(const QString& action) override {
        // Press opens the list just as show-menu does; other actions go to the base.
        if (action == showMenuAction() || action == pressAction())
            static_cast<MatchTypeBox*>(widget())->showPopup();
        else
            QAccessibleWidget::doAction(action);
    }
};

QAccessibleInterface* matchTypeBoxAccessible(const QString& className, QObject* object) {
    if (className == QLatin1String("MatchTypeBox"))
        if (auto* box = qobject_cast<MatchTypeBox*>(object))
            return new MatchTypeBoxAccessible(box);
    // A null result lets Qt look further for an interface.
    return nullptr;
}

} // namespace

MatchTypeBox::MatchTypeBox(QWidget* parent)
    : QComboBox(parent) {
    static const bool installed = [] {
        QAccessible::installFactory(matchTypeBoxAccessible);
        return true;
    }();
    Q_UNUSED(installed);
}
