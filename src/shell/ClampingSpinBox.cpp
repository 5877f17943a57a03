/*
 * Lets digits outside the range stand while they are being typed, and pulls the number to the
 * nearest bound only when Qt asks for a fixup.
 */
#include "ClampingSpinBox.h"

#include <algorithm>

namespace {

// Digits of an int, so that no typed number overflows.
constexpr int MaxDigits = 9;

} // namespace

QValidator::State ClampingSpinBox::validate(QString& input, int&) const {
    const QString digits = input.trimmed();
    if (digits.isEmpty())
        return QValidator::Intermediate;
    if (digits.size() > MaxDigits ||
        !std::all_of(digits.begin(), digits.end(), [](QChar c) { return c.isDigit(); }))
        return QValidator::Invalid;
    const int value = digits.toInt();
    return value >= minimum() && value <= maximum() ? QValidator::Acceptable
                                                    : QValidator::Intermediate;
}

// Blank text fails toInt and is left as it is, so nothing is clamped then.
void ClampingSpinBox::fixup(QString& input) const {
    bool ok = false;
    const int value = input.trimmed().toInt(&ok);
    if (ok)
        input = textFromValue(std::clamp(value, minimum(), maximum()));
}
