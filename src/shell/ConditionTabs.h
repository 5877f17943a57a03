#pragma once

#include "SearchCondition.h"

#include <QWidget>
#include <vector>

class ConditionEdit;
class QComboBox;
class QLabel;
class QTabBar;

// The condition tabs of a directory page (TabControl1 / TabControl2): four slots, one set of
// field edits and match-type boxes that always show the slot of the selected tab, and every
// change stored into that slot at once.
class ConditionTabs : public QWidget {
    Q_OBJECT
public:
    ConditionTabs(const DirectoryDescription& directory, QWidget* parent = nullptr);

    const ConditionSlots& conditionSlots() const { return m_slots; }
    int currentSlot() const;
    QTabBar* tabBar() const { return m_tabBar; }

    // Leads the match type in an edit's accessible description: "тип сравнения: Содержит...".
    static inline const QString MatchTypeDescriptionLead = QStringLiteral("тип сравнения: ");

    ConditionEdit* edit(int field) const { return m_edits[field]; }
    ConditionEdit* editByName(const QString& field) const;
    QComboBox* matchTypeBox(int field) const { return m_boxes[field]; } // nullptr without one
    ConditionEdit* phoneEdit() const;

    // Match types as the settings file holds them; a code outside 0..4 is taken as 0.
    int matchType(int slot, int field) const { return m_slots[slot].matchTypes[field]; }
    void setMatchType(int slot, int field, int type);

    // Shows the current slot in the edits and boxes (the tab change without a sender).
    void showCurrentSlot();
    // Selects slot 0..3 and shows it (Ctrl+1..4).
    void selectSlot(int slot);
    // Clears the texts of the current slot and shows it; the match types stay.
    void resetCurrentSlot();
    // Puts a text into a field edit of the current slot and stores it there, as typing would;
    // a caller's number is searched with its "%" as text.
    void setFieldText(int field, const QString& text, bool callerNumber = false);
    bool isCallerNumber(int field) const { return m_slots[currentSlot()].percentIsText[field]; }
    // Selects a match type in a field's box and stores it into the current slot.
    void setFieldMatchType(int field, int type);
    // Alt+Up (-1) and Alt+Down (+1): steps the field's match type within 0..4 and stores it,
    // also when it stood at its limit already.
    void stepMatchType(int field, int step);

signals:
    // The operator picked a tab (the synchronous search aligns the other directory then).
    void slotPicked();
    void fieldTextChanged(int field);
    void matchTypeChanged(int field);
    // Alt+Up or Alt+Down stepped a field's match type (at its limit too): a screen reader is
    // told, since Qt 6.4 sends the edit's new description without its text.
    void matchTypeStepped(int field);
    // Enter in a field edit: the control that gets the focus back after the search.
    void enterPressed(QWidget* edit);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildRows();
    void storeText(int field);
    void storeMatchType(int field);
    void selectMatchType(int field, int type);
    void describeMatchType(int field);
    void updateTabCaption(int slot);

    const DirectoryDescription& m_directory;
    ConditionSlots m_slots;
    QTabBar* m_tabBar;
    std::vector<ConditionEdit*> m_edits;
    std::vector<QComboBox*> m_boxes;
    bool m_storingCallerNumber = false;
};
