#include "ConditionEdit.h"

#include "DirectoryDescription.h"

#include <QKeyEvent>
#include <QValidator>

namespace {

// Upper-cases what the operator types and refuses a change that would make the text longer
// than the limit. A text already longer (put in by the program) may still be shortened.
// The program's setText is not validated, so it is never cut.
class TypingValidator : public QValidator {
public:
    TypingValidator(const ConditionEdit* edit, int limit, const qsizetype* acceptedLength)
        : QValidator(const_cast<ConditionEdit*>(edit))
        , m_edit(edit)
        , m_limit(limit)
        , m_acceptedLength(acceptedLength) {}

    State validate(QString& input, int&) const override {
        if (!m_edit->isTyping())
            return Acceptable; // the program's text stays as it is
        const QString upper = input.toUpper();
        if (upper != input)
            input = upper;
        if (input.size() > m_limit && input.size() > *m_acceptedLength)
            return Invalid;
        return Acceptable;
    }

private:
    const ConditionEdit* m_edit;
    int m_limit;
    const qsizetype* m_acceptedLength; // length before the change being validated
};

} // namespace

ConditionEdit::ConditionEdit(const ConditionField& field, int fieldIndex, QWidget* parent)
    : QLineEdit(parent)
    , m_fieldIndex(fieldIndex)
    , m_typingLimit(field.maxLength)
    , m_tag(field.tag) {
    setObjectName(field.editName);
    setAccessibleName(field.label);
    setValidator(new TypingValidator(this, field.maxLength, &m_acceptedLength));
    // The validator sees the changed text only; it compares with the last accepted length.
    connect(this, &QLineEdit::textChanged, this,
            [this](const QString& text) { m_acceptedLength = text.size(); });
}

// Every way the operator changes the text passes through one of these.
void ConditionEdit::keyPressEvent(QKeyEvent* event) {
    // A chord with Alt is a window command (Alt+C), never typing; on X11 AltGr is not Alt.
    if (event->modifiers().testFlag(Qt::AltModifier) && !event->text().isEmpty()) {
        event->ignore();
        return;
    }
    const TypingScope typing(m_typing);
    QLineEdit::keyPressEvent(event);
}

void ConditionEdit::inputMethodEvent(QInputMethodEvent* event) {
    const TypingScope typing(m_typing);
    QLineEdit::inputMethodEvent(event);
}

void ConditionEdit::dropEvent(QDropEvent* event) {
    const TypingScope typing(m_typing);
    QLineEdit::dropEvent(event);
}

void ConditionEdit::contextMenuEvent(QContextMenuEvent* event) {
    const TypingScope typing(m_typing); // "Paste" of the edit's own menu
    QLineEdit::contextMenuEvent(event);
}
