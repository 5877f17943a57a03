#pragma once

#include <QLineEdit>

struct ConditionField;

// A field edit of the condition tabs: whatever the operator puts in (typing, paste by keys,
// by the menu or by the middle button, drag and drop, input methods) becomes capitals,
// Cyrillic too, and stops at the field's maximum length. Only the program's own texts
// (setProgramText: a slot shown again, a caller number, the other directory's fields) pass
// unchanged and are never cut (QLineEdit::setMaxLength would cut them).
class ConditionEdit : public QLineEdit {
    Q_OBJECT
public:
    ConditionEdit(const ConditionField& field, int fieldIndex, QWidget* parent = nullptr);

    int fieldIndex() const { return m_fieldIndex; }
    int typingLimit() const { return m_typingLimit; }
    int tag() const { return m_tag; }

    // Puts in a text of the program's, as it is.
    void setProgramText(const QString& text);
    bool isProgramChange() const { return m_programChange; }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    int m_fieldIndex;
    int m_typingLimit;
    int m_tag;
    QString m_acceptedText;
    bool m_programChange = false;
};
