#include "ConditionTabs.h"

#include "ConditionEdit.h"
#include "DirectoryPageLayout.h"

#include "MatchTypeBox.h"

#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QScopedValueRollback>
#include <QSignalBlocker>
#include <QTabBar>

namespace {

constexpr int FirstRowTop = 26;
constexpr int RowPitch = 22;
constexpr int RowHeight = 21;
constexpr int LabelLeft = 6;
constexpr int BoxLeft = 68;
constexpr int BoxWidth = 150;
constexpr int EditLeft = 220;
constexpr int SecondEditLabelLeft = 150; // "Кв." beside the building edit
constexpr int SecondEditLeft = 181;

// Places: the phone edit is short; building and apartment stand in the box's place.
QRect editPlacement(const ConditionField& field, int column, int top) {
    // Column 0 covers x 68 to 128 and the second edit 181 to 216, so both end before EditLeft at
    // 220 and leave 150 to 180 for the second label.
    if (!field.hasMatchType)
        return column == 0 ? QRect(BoxLeft, top, 61, RowHeight)
                           : QRect(SecondEditLeft, top, 36, RowHeight);
    // The phone edit ends at x 320, short of the reset button that DirectoryPage lays over these
    // tabs at 335; the other edits with a box run to 429.
    const int width = field.field == QLatin1String("phone") ? 101 : 210;
    return {EditLeft, top, width, RowHeight};
}

} // namespace

ConditionTabs::ConditionTabs(const DirectoryDescription& directory, QWidget* parent)
    : QWidget(parent)
    , m_directory(directory)
    , m_tabBar(new QTabBar(this))
    , m_edits(directory.conditionFields.size(), nullptr)
    , m_boxes(directory.conditionFields.size(), nullptr) {
    setObjectName(directory.controls.tabControl);
    resize(441, 137);
    m_tabBar->setObjectName(directory.controls.tabControl + QStringLiteral("Tabs"));
    m_tabBar->setFocusPolicy(Qt::NoFocus); // the tab control is not a tab stop
    for (int slot = 0; slot < SlotCount; ++slot)
        m_tabBar->addTab(slotCaption(slot, false));
    m_tabBar->setGeometry(0, 0, 441, m_tabBar->sizeHint().height());
    buildRows();
    // Connected only now, because the first addTab already makes a tab current and emits
    // currentChanged, and showCurrentSlot would then meet edits that are still null.
    connect(m_tabBar, &QTabBar::currentChanged, this, [this] {
        showCurrentSlot();
        emit slotPicked();
    });
}

void ConditionTabs::buildRows() {
    const DirectoryPageLayout& layout = directoryPageLayout(m_directory.id);
    for (int row = 0; row < layout.conditionRows.size(); ++row) {
        const int top = FirstRowTop + row * RowPitch;
        const QStringList& rowFields = layout.conditionRows[row];
        for (int column = 0; column < rowFields.size(); ++column) {
            const int fieldIndex = m_directory.conditionFieldIndex(rowFields[column]);
            Q_ASSERT(fieldIndex >= 0);
            const ConditionField& field = m_directory.conditionFields[fieldIndex];

            auto* label = new QLabel(field.label, this);
            label->move(column == 0 ? LabelLeft : SecondEditLabelLeft, top + 3);

            auto* edit = new ConditionEdit(field, fieldIndex, this);
            edit->setGeometry(editPlacement(field, column, top));
            label->setBuddy(edit);
            edit->installEventFilter(this);
            m_edits[fieldIndex] = edit;
            connect(edit, &QLineEdit::textChanged, this,
                    [this, fieldIndex] { storeText(fieldIndex); });

            if (field.hasMatchType) {
                auto* box = new MatchTypeBox(this);
                box->setObjectName(field.boxName);
                box->addItems(matchTypeItems());
                box->setEditable(false);
                box->setFocusPolicy(Qt::ClickFocus); // the boxes are not tab stops
                box->setAccessibleName(field.label + QStringLiteral(": тип сравнения"));
                box->setGeometry(BoxLeft, top, BoxWidth, RowHeight);
                m_boxes[fieldIndex] = box;
                describeMatchType(fieldIndex);
                connect(box, &QComboBox::currentIndexChanged, this,
                        [this, fieldIndex] { storeMatchType(fieldIndex); });
            }
        }
    }
    // Tab order follows the screen: rows top to bottom.
    QWidget* previous = nullptr;
    for (const QStringList& rowFields : layout.conditionRows)
        for (const QString& name : rowFields) {
            QWidget* edit = editByName(name);
            if (previous)
                setTabOrder(previous, edit);
            previous = edit;
        }
}

int ConditionTabs::currentSlot() const {
    return qMax(0, m_tabBar->currentIndex());
}

ConditionEdit* ConditionTabs::editByName(const QString& field) const {
    const int index = m_directory.conditionFieldIndex(field);
    return index < 0 ? nullptr : m_edits[index];
}

ConditionEdit* ConditionTabs::phoneEdit() const {
    return editByName(QStringLiteral("phone"));
}

void ConditionTabs::setMatchType(int slot, int field, int type) {
    if (!m_boxes[field])
        return;
    m_slots[slot].matchTypes[field] = (type >= 0 && type < MatchTypeCount) ? type : 0;
    if (slot == currentSlot())
        selectMatchType(field, m_slots[slot].matchTypes[field]);
}

void ConditionTabs::selectMatchType(int field, int type) {
    {
        const QSignalBlocker blocker(m_boxes[field]); // selecting from the program stores nothing
        m_boxes[field]->setCurrentIndex(type);
    }
    describeMatchType(field);
}

// The edit says which comparison its text takes: a screen reader reads it with the edit, and
// speaks a change made by Alt+Up or Alt+Down where the focus is.
void ConditionTabs::describeMatchType(int field) {
    static_cast<MatchTypeBox*>(m_boxes[field])->selectChosenInList();
    const QString description = MatchTypeDescriptionLead + m_boxes[field]->currentText();
    if (m_edits[field]->accessibleDescription() != description)
        m_edits[field]->setAccessibleDescription(description);
}

void ConditionTabs::showCurrentSlot() {
    const int slot = currentSlot();
    for (int field = 0; field < int(m_boxes.size()); ++field) {
        if (m_boxes[field])
            selectMatchType(field, m_slots[slot].matchTypes[field]);
    }
    // A text that differs raises the edit's change, which stores it back and marks the slot.
    for (int field = 0; field < int(m_edits.size()); ++field) {
        const QString& text = m_slots[slot].texts[field];
        if (m_edits[field]->text() != text)
            m_edits[field]->setProgramText(text);
    }
}

void ConditionTabs::selectSlot(int slot) {
    {
        // With the tab bar blocked, currentChanged does not fire, so slotPicked stays reserved for
        // the operator's own pick and the slot has to be shown here by hand.
        const QSignalBlocker blocker(m_tabBar);
        m_tabBar->setCurrentIndex(slot);
    }
    showCurrentSlot();
}

void ConditionTabs::resetCurrentSlot() {
    m_slots[currentSlot()].reset();
    showCurrentSlot();
    // storeText renews the caption only when setText returns true, so the caption of the reset
    // slot is renewed here whatever the edits did.
    updateTabCaption(currentSlot());
}

void ConditionTabs::setFieldText(int field, const QString& text, bool callerNumber) {
    const QScopedValueRollback storing(m_storingCallerNumber, callerNumber);
    ConditionEdit* edit = m_edits[field];
    if (edit->text() != text)
        edit->setProgramText(text); // its change stores the text
    else
        storeText(field);
}

void ConditionTabs::setFieldMatchType(int field, int type) {
    QComboBox* box = m_boxes[field];
    if (!box || type < 0 || type >= MatchTypeCount)
        return;
    selectMatchType(field, type);
    storeMatchType(field);
}

void ConditionTabs::stepMatchType(int field, int step) {
    QComboBox* box = m_boxes[field];
    if (!box)
        return;
    const int index = box->currentIndex() + step;
    if (index >= 0 && index < MatchTypeCount)
        selectMatchType(field, index);
    storeMatchType(field);
}

void ConditionTabs::storeText(int field) {
    const int slot = currentSlot();
    if (m_slots[slot].setText(field, m_edits[field]->text(), m_storingCallerNumber))
        updateTabCaption(slot);
    emit fieldTextChanged(field);
}

void ConditionTabs::storeMatchType(int field) {
    describeMatchType(field);
    m_slots[currentSlot()].matchTypes[field] = m_boxes[field]->currentIndex();
    emit matchTypeChanged(field);
}

void ConditionTabs::updateTabCaption(int slot) {
    m_tabBar->setTabText(slot, slotCaption(slot, m_slots[slot].active));
}

bool ConditionTabs::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress)
        return QWidget::eventFilter(watched, event);
    auto* edit = qobject_cast<ConditionEdit*>(watched);
    auto* key = static_cast<QKeyEvent*>(event);
    if (!edit)
        return false;
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)
        emit enterPressed(edit);
    const Qt::KeyboardModifiers modifiers =
        key->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
    if (edit->tag() > 0 && modifiers == Qt::AltModifier) {
        const int step = key->key() == Qt::Key_Up ? -1 : key->key() == Qt::Key_Down ? +1 : 0;
        if (step != 0) {
            stepMatchType(edit->fieldIndex(), step);
            emit matchTypeStepped(edit->fieldIndex());
        }
    }
    return false; // the edit gets the key as usual
}
