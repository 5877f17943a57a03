#pragma once

#include "DirectoryDescription.h"
#include "SearchSlots.h"

#include <QString>
#include <array>

// One of the four condition slots of a directory. Texts and match types are indexed by the
// directory's condition-field order (DirectoryDescription::conditionFields).
struct SearchCondition {
    static constexpr int FieldCount = ConditionFieldCount;
    std::array<QString, FieldCount> texts;
    std::array<int, FieldCount> matchTypes{}; // MatchType codes; unused for fields without a box
    bool active = false;                      // kept equal to hasText() by setText()
    // Per field: its text is a caller's number, whose "%" is a character like any other
    // (only "_" stands for a digit the exchange did not tell); typed text keeps both
    // wildcards.
    std::array<bool, FieldCount> percentIsText{};

    bool hasText() const;

    // Stores a field's text and keeps the active invariant. Returns true when the active
    // flag changed, so that the caller knows to redraw the slot's tab caption. A new text
    // takes `callerNumber` as its kind; the same text stored again stays a caller's number
    // once it was one (showing the slot again stores it back).
    bool setText(int field, const QString& text, bool callerNumber = false);

    // Clears the five texts; the match types stay.
    void reset();
};

using ConditionSlots = std::array<SearchCondition, SlotCount>;

bool anySlotActive(const ConditionSlots& conditionSlots);

// Tab caption of slot index 0..3: "УСЛОВИЕ n" when active, "Условие n" otherwise.
QString slotCaption(int slotIndex, bool active);
