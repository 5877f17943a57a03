#include "ConditionEdit.h"

#include "DirectoryDescription.h"

#include <QValidator>

namespace {

// Upper-cases what the operator types and refuses a change that would make the text longer
// than the limit. A text already longer (put in by the program) may still be shortened.
// The program's setText is not validated, so it is never cut.
class TypingValidator : public QValidator {
public:
    TypingValidator(QObject* parent, int limit, const qsizetype* acceptedLength)
        : QValidator(parent)
        , m_limit(limit)
        , m_acceptedLength(acceptedLength) {}

    State validate(QString& input, int&) const override {
        const QString upper = input.toUpper();
        if (upper != input)
            input = upper;
        if (input.size() > m_limit && input.size() > *m_acceptedLength)
            return Invalid;
        return Acceptable;
    }

private:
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
