#pragma once

// The shape of a directory page's search: four condition slots ("Условие 1".."Условие 4"),
// each with up to five condition fields in the directory's condition-field order. The
// search conditions and the stored match types are both sized by these.
constexpr int SlotCount = 4;
constexpr int ConditionFieldCount = 5;
