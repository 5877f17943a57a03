#pragma once

#include <QSpinBox>

// A spin box that takes any number typed and clamps it into its range when the typing ends
// (Enter, leaving the field), as the settings file's reading does: 100 becomes the minimum and
// 60000 the maximum, instead of the value going back or the digit being refused.
class ClampingSpinBox : public QSpinBox {
    Q_OBJECT
public:
    using QSpinBox::QSpinBox;

protected:
    QValidator::State validate(QString& input, int& position) const override;
    void fixup(QString& input) const override;
};
