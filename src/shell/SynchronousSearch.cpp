#include "SynchronousSearch.h"

#include "ConditionEdit.h"
#include "ConditionTabs.h"
#include "DirectoryPage.h"

#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTabBar>

namespace {

const QStringList SharedMatchTypeFields{QStringLiteral("phone"), QStringLiteral("street")};
// Fields are matched by name and looked up in each directory, as their indexes need not agree. The
// building is in this list only, so its text is mirrored but a change of its match type is not.
const QStringList SharedTextFields{QStringLiteral("phone"), QStringLiteral("street"),
                                   QStringLiteral("bldg")};

DirectoryId otherDirectory(DirectoryId id) {
    return id == DirectoryId::Private ? DirectoryId::Plants : DirectoryId::Private;
}

} // namespace

// page() indexes m_pages with int(id), so the order of the initialiser must follow the values of
// DirectoryId.
SynchronousSearch::SynchronousSearch(DirectoryPage* privatePage, DirectoryPage* plantsPage,
                                     QObject* parent)
    : QObject(parent)
    , m_pages{privatePage, plantsPage} {
    connect(privatePage->syncCheckBox(), &QCheckBox::toggled, this,
            &SynchronousSearch::privateBoxToggled);
    connect(plantsPage->syncCheckBox(), &QCheckBox::toggled, this,
            &SynchronousSearch::plantsBoxToggled);
    for (DirectoryPage* each : m_pages) {
        const DirectoryId id = each->description().id;
        connect(each->syncToggleButton(), &QPushButton::clicked, this, &SynchronousSearch::toggle);
        connect(each, &DirectoryPage::searchStarting, this,
                [this, id](QObject* sender) { startOtherFirst(id, sender); });

        ConditionTabs* tabs = each->conditionTabs();
        const DirectoryDescription& directory = each->description();
        // The tabs report a field by its index, which has a meaning only within their own
        // directory, so it is turned into a name before the shared lists are asked.
        auto isShared = [&directory](const QStringList& names, int field) {
            return names.contains(directory.conditionFields[field].field);
        };
        connect(tabs, &ConditionTabs::slotPicked, this, [this, id] { mirrorConditions(id); });
        connect(tabs, &ConditionTabs::fieldTextChanged, this, [this, id, isShared](int field) {
            if (isShared(SharedTextFields, field))
                mirrorConditions(id);
        });
        connect(tabs, &ConditionTabs::matchTypeChanged, this, [this, id, isShared](int field) {
            if (isShared(SharedMatchTypeFields, field))
                mirrorConditions(id);
        });
    }
}

// One box is enough to read, because each box handler sets the other box before the mode is asked
// for.
bool SynchronousSearch::isOn() const {
    return page(DirectoryId::Plants)->syncCheckBox()->isChecked();
}

void SynchronousSearch::toggle() {
    page(DirectoryId::Private)->syncCheckBox()->toggle();
}

void SynchronousSearch::mirrorConditions(DirectoryId source) {
    if (!isOn() || m_mirrorGuard > 0)
        return;
    ++m_mirrorGuard;
    ConditionTabs* from = page(source)->conditionTabs();
    ConditionTabs* to = page(otherDirectory(source))->conditionTabs();
    const DirectoryDescription& fromDirectory = page(source)->description();
    const DirectoryDescription& toDirectory = page(otherDirectory(source))->description();

    // The target shows its newly selected slot before the shared fields are copied in, so
    // that its other edits never show values of the slot it has left.
    if (to->currentSlot() != from->currentSlot())
        to->selectSlot(from->currentSlot());
    for (const QString& name : SharedMatchTypeFields) {
        const int fromField = fromDirectory.conditionFieldIndex(name);
        to->setFieldMatchType(toDirectory.conditionFieldIndex(name),
                              from->matchTypeBox(fromField)->currentIndex());
    }
    for (const QString& name : SharedTextFields) {
        const int fromField = fromDirectory.conditionFieldIndex(name);
        to->setFieldText(toDirectory.conditionFieldIndex(name), from->edit(fromField)->text(),
                         from->isCallerNumber(fromField));
    }
    m_mirrorGuard = 0;
}

void SynchronousSearch::privateBoxToggled() {
    QCheckBox* plantsBox = page(DirectoryId::Plants)->syncCheckBox();
    {
        // Without the blocker setChecked would run plantsBoxToggled, which copies from Plants and
        // would overwrite the conditions on the page where the operator switched the mode on.
        const QSignalBlocker blocker(plantsBox);
        plantsBox->setChecked(page(DirectoryId::Private)->syncCheckBox()->isChecked());
    }
    mirrorConditions(DirectoryId::Private);
}

void SynchronousSearch::plantsBoxToggled() {
    QCheckBox* privateBox = page(DirectoryId::Private)->syncCheckBox();
    {
        const QSignalBlocker blocker(privateBox);
        privateBox->setChecked(page(DirectoryId::Plants)->syncCheckBox()->isChecked());
    }
    // Switched on from this side, Plants is the source and its conditions replace those on
    // Private.
    if (isOn())
        mirrorConditions(DirectoryId::Plants);
}

void SynchronousSearch::startOtherFirst(DirectoryId starting, QObject* sender) {
    DirectoryPage* self = page(starting);
    DirectoryPage* other = page(otherDirectory(starting));
    // The other's own start sees this page's button as its sender and stops there.
    if (!self->syncCheckBox()->isChecked() || sender == other->searchButton() ||
        !other->searchButton()->isEnabled())
        return;
    other->startSearch(self->searchButton());
}
