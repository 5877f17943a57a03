#include "ConditionEdit.h"

#include "DirectoryDescription.h"

#include <QValidator>

namespace {

// Upper-cases what the operator types and refuses a change that would make the text longer
// than the limit. A text already longer (put in by the program) may still be shortened.
class TypingValidator : public QValidator {
public:
    TypingValidator(QLineEdit* edit, int limit) : QValidator(edit), m_edit(edit), m_limit(limit) {}

    State validate(QString& input, int&) const override {
        const QString upper = input.toUpper();
        if (upper != input)
            input = upper;
        if (input.size() > m_limit && input.size() > m_edit->text().size())
            return Invalid;
        return Acceptable;
    }

private:
    QLineEdit* m_edit;
    int m_limit;
};

} // namespace

ConditionEdit::ConditionEdit(const ConditionField& field, int fieldIndex, QWidget* parent)
    : QLineEdit(parent)
    , m_fieldIndex(fieldIndex)
    , m_typingLimit(field.maxLength)
    , m_tag(field.tag) {
    setObjectName(field.editName);
    setAccessibleName(field.label);
    setValidator(new TypingValidator(this, field.maxLength));
}
