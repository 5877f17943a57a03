/*
 * Keeps the texts of a condition slot in step with the flag derived from them. anySlotActive()
 * reads only that flag, so a text written straight into the array goes unnoticed until the next
 * setText().
 */
#include "SearchCondition.h"

bool SearchCondition::hasText() const {
    for (const QString& text : texts)
        if (!text.isEmpty())
            return true;
    return false;
}

bool SearchCondition::setText(int field, const QString& text, bool callerNumber) {
    if (field < 0 || field >= FieldCount)
        return false;
    // Must run before the new text is stored. An unchanged text can only gain the mark, never lose
    // it; a changed one takes the caller's value.
    if (texts[field] != text)
        percentIsText[field] = callerNumber;
    else
        percentIsText[field] = percentIsText[field] || callerNumber;
    texts[field] = text;
    // A text of blanks counts as a value: only an empty text leaves the field unset.
    const bool nowActive = hasText();
    const bool changed = nowActive != active;
    active = nowActive;
    return changed;
}

void SearchCondition::reset() {
    for (QString& text : texts)
        text.clear();
    percentIsText.fill(false);
    active = false;
}

bool anySlotActive(const ConditionSlots& conditionSlots) {
    for (const SearchCondition& slot : conditionSlots)
        if (slot.active)
            return true;
    return false;
}

QString slotCaption(int slotIndex, bool active) {
    return (active ? QStringLiteral("УСЛОВИЕ ") : QStringLiteral("Условие ")) +
           QString::number(slotIndex + 1);
}
