#pragma once

#include <QLineEdit>

struct ConditionField;

// A field edit of the condition tabs: letters become capitals as they are typed, Cyrillic
// too, and typing stops at the field's maximum length. Text that the program puts in is
// never cut (QLineEdit::setMaxLength would cut it), so the limit applies to typing only.
class ConditionEdit : public QLineEdit {
    Q_OBJECT
public:
    ConditionEdit(const ConditionField& field, int fieldIndex, QWidget* parent = nullptr);

    int fieldIndex() const { return m_fieldIndex; }
    int typingLimit() const { return m_typingLimit; }
    int tag() const { return m_tag; }
    // True while a change comes from the operator (keys, input method, drop, paste).
    bool isTyping() const { return m_typing; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    struct TypingScope {
        explicit TypingScope(bool& flag)
            : m_flag(flag)
            , m_previous(flag) {
            m_flag = true;
        }
        ~TypingScope() { m_flag = m_previous; }
        bool& m_flag;
        bool m_previous;
    };

    int m_fieldIndex;
    int m_typingLimit;
    int m_tag;
    qsizetype m_acceptedLength = 0;
    bool m_typing = false;
};
