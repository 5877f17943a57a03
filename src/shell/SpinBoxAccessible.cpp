#include "SpinBoxAccessible.h"

#include <QAbstractSpinBox>
#include <QLineEdit>

SpinBoxAccessible::SpinBoxAccessible(QAbstractSpinBox* box)
    : LineEditAccessible(box, box->findChild<QLineEdit*>(), QAccessible::SpinBox) {}

QAbstractSpinBox* SpinBoxAccessible::box() const {
    return static_cast<QAbstractSpinBox*>(widget());
}

void* SpinBoxAccessible::interface_cast(QAccessible::InterfaceType type) {
    if (type == QAccessible::ValueInterface)
        return static_cast<QAccessibleValueInterface*>(this);
    return LineEditAccessible::interface_cast(type);
}

QVariant SpinBoxAccessible::currentValue() const {
    return box()->property("value");
}

void SpinBoxAccessible::setCurrentValue(const QVariant& value) {
    box()->setProperty("value", value);
}

QVariant SpinBoxAccessible::maximumValue() const {
    return box()->property("maximum");
}

QVariant SpinBoxAccessible::minimumValue() const {
    return box()->property("minimum");
}

QVariant SpinBoxAccessible::minimumStepSize() const {
    return box()->property("singleStep");
}

QStringList SpinBoxAccessible::actionNames() const {
    return QStringList{increaseAction(), decreaseAction()} + LineEditAccessible::actionNames();
}

void SpinBoxAccessible::doAction(const QString& action) {
    if (action == increaseAction())
        box()->stepUp();
    else if (action == decreaseAction())
        box()->stepDown();
    else
        LineEditAccessible::doAction(action);
}
