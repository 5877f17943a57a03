#pragma once

#include <QAccessible>

// Makes Interface the accessible interface of every Widget (matched by its own class name,
// so subclasses keep theirs): installed once, at the first Widget made.
template <class Widget, class Interface> void installAccessibleFactory() {
    static const bool installed = [] {
        QAccessible::installFactory(
            [](const QString& className, QObject* object) -> QAccessibleInterface* {
                if (className == QLatin1String(Widget::staticMetaObject.className()))
                    if (auto* widget = qobject_cast<Widget*>(object))
                        return new Interface(widget);
                return nullptr;
            });
        return true;
    }();
    Q_UNUSED(installed);
}
