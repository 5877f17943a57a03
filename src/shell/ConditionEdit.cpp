#include "ConditionEdit.h"

#include "AccessibleFactory.h"
#include "DirectoryDescription.h"
#include "LineEditAccessible.h"

#include <QKeyEvent>
#include <QValidator>

#include <algorithm>

namespace {

// Upper-cases what the operator puts in and keeps the text within the limit: of a paste or a
// drop that would not fit, the part that fits goes in (as a Windows edit does); a key at the
// limit is refused. A text already longer (put in by the program) may still be shortened.
// Every change of a line edit passes its validator, whatever way it came; only the program's
// own texts are let through as they are.
class TypingValidator : public QValidator {
public:
    TypingValidator(const ConditionEdit* edit, int limit, const QString* acceptedText)
        : QValidator(const_cast<ConditionEdit*>(edit))
        , m_edit(edit)
        , m_limit(limit)
        , m_acceptedText(acceptedText) {}

    State validate(QString& input, int& position) const override {
        if (m_edit->isProgramChange())
            return Acceptable; // the program's text stays as it is
        const QString upper = input.toUpper();
        if (upper != input)
            input = upper;
        const QString& before = *m_acceptedText;
        const qsizetype cap = std::max<qsizetype>(m_limit, before.size());
        if (input.size() <= cap)
            return Acceptable;
        // The change replaced the middle of the old text: what stands between the common
        // beginning and the common end is new, and only as much of it as fits is kept.
        qsizetype head = 0;
        const qsizetype shorter = std::min(before.size(), input.size());
        while (head < shorter && before[head].toUpper() == input[head])
            ++head;
        qsizetype tail = 0;
        while (tail < shorter - head &&
               before[before.size() - 1 - tail].toUpper() == input[input.size() - 1 - tail])
            ++tail;
        const qsizetype room = std::max<qsizetype>(0, cap - head - tail);
        const QString fitted = input.left(head) +
                               input.mid(head, input.size() - head - tail).left(room) +
                               input.right(tail);
        if (fitted.size() > cap || fitted == before.toUpper())
            return Invalid;
        input = fitted;
        position = int(head + std::min(room, input.size() - head - tail));
        return Acceptable;
    }

private:
    const ConditionEdit* m_edit;
    int m_limit;
    const QString* m_acceptedText; // the text before the change being validated
};

} // namespace

ConditionEdit::ConditionEdit(const ConditionField& field, int fieldIndex, QWidget* parent)
    : QLineEdit(parent)
    , m_fieldIndex(fieldIndex)
    , m_typingLimit(field.maxLength)
    , m_tag(field.tag) {
    // Also where a condition edit is made without the main window (which installs it too).
    installAccessibleFactory<QLineEdit, LineEditAccessible>();
    setObjectName(field.editName);
    setAccessibleName(field.label);
    setValidator(new TypingValidator(this, field.maxLength, &m_acceptedText));
    // The validator sees the changed text only; it compares with the last accepted one.
    connect(this, &QLineEdit::textChanged, this,
            [this](const QString& text) { m_acceptedText = text; });
}

void ConditionEdit::setProgramText(const QString& text) {
    const bool previous = m_programChange;
    m_programChange = true;
    setText(text);
    m_programChange = previous;
}

void ConditionEdit::keyPressEvent(QKeyEvent* event) {
    // A chord with Alt is a window command (Alt+C), never typing; on X11 AltGr is not Alt.
    if (event->modifiers().testFlag(Qt::AltModifier) && !event->text().isEmpty()) {
        event->ignore();
        return;
    }
    QLineEdit::keyPressEvent(event);
}
