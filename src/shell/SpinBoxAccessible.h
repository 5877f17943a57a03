#pragma once

#include "LineEditAccessible.h"

class QAbstractSpinBox;

// A spin box as a screen reader reads it: its name, its number as a value it can set and
// step, and its text through the program's own line-edit text (Qt 6.4's spin box hands the
// text questions to its own line-edit interface, which never answers the word at the end).
class SpinBoxAccessible : public LineEditAccessible, public QAccessibleValueInterface {
public:
    explicit SpinBoxAccessible(QAbstractSpinBox* box);

    void* interface_cast(QAccessible::InterfaceType type) override;
    int childCount() const override { return 0; }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }

    QVariant currentValue() const override;
    void setCurrentValue(const QVariant& value) override;
    QVariant maximumValue() const override;
    QVariant minimumValue() const override;
    QVariant minimumStepSize() const override;

    QStringList actionNames() const override;
    void doAction(const QString& action) override;

private:
    QAbstractSpinBox* box() const;
};
