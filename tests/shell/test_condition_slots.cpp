// The condition tabs of a directory: typing marks slots, the typing limits, capitals, the
// reset and the stepping of the match types.
#include "ConditionEdit.h"
#include "ConditionTabs.h"
#include "ShellTestEnvironment.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QClipboard>
#include <QComboBox>
#include <QMenu>
#include <QMimeData>
#include <QSignalSpy>
#include <QTabBar>
#include <QtTest>
#include <memory>

using ShellTestEnvironment::typeText;

// Drives a ConditionTabs widget through keys, the clipboard, drops, input-method events and direct
// setters, and checks that the edits on screen, the stored slots and the tab captions agree. The
// tests build their own ConditionTabs for the Private or the Plants directory, so no widget state
// passes between tests or data rows. Text enters through a ConditionEdit and is read back from the
// edit and from conditionSlots(), indexed by slot and then by fieldIndex(). Match types belong to
// a slot and a field: matchTypeBox() shows those of the slot on screen, matchType() takes the slot
// as its first argument. A _data method fills the rows for the test of the same name, so column
// names and types must agree within the pair.
class ConditionSlotsTest : public QObject {
    Q_OBJECT
private slots:
    void typingMarksSlotAndCaption_data();
    void typingMarksSlotAndCaption();
    void slotStaysActiveUntilLastTextCleared();
    void blanksCountAsText();
    void lettersBecomeCapitals_data();
    void lettersBecomeCapitals();
    void typingStopsAtMaximumLength_data();
    void typingStopsAtMaximumLength();
    void programTextIsNeverCut();
    void everyWayInUpperCasesAndKeepsTheLimit_data();
    void everyWayInUpperCasesAndKeepsTheLimit();
    void resetKeepsMatchTypes();
    void switchingTabsShowsEverySlot();
    void altArrowsStepMatchType_data();
    void altArrowsStepMatchType();
    void enterRemembersTheEdit();
    void textBoundariesAnswerEverywhere_data();
    void textBoundariesAnswerEverywhere();
    void descriptionNamesTheMatchType();
};

// The directory column is the number behind DirectoryId, which the test casts back: by the row
// names 0 is Private and 1 is Plants. Renumbering that enumeration would make the rows look for
// their fields in the wrong directory.
void ConditionSlotsTest::typingMarksSlotAndCaption_data() {
    QTest::addColumn<int>("directory");
    QTest::addColumn<QString>("field");
    QTest::newRow("private phone") << 0 << "phone";
    QTest::newRow("private apartment") << 0 << "aprt";
    QTest::newRow("plants department") << 1 << "sub_name";
    QTest::newRow("plants building") << 1 << "bldg";
}

// Works in the second slot while the first stays empty, so marking a fixed slot, or all of them,
// would fail. The letter and its removal both go through key events.
void ConditionSlotsTest::typingMarksSlotAndCaption() {
    QFETCH(int, directory);
    QFETCH(QString, field);
    ConditionTabs tabs(directoryDescription(DirectoryId(directory)));
    // Tab indexes start at 0 and captions at 1, so index 1 is the tab "Условие 2". The switch has
    // to come before the typing, because typed text belongs to the slot being shown.
    tabs.tabBar()->setCurrentIndex(1);
    ConditionEdit* edit = tabs.editByName(field);
    typeText(edit, QStringLiteral("ж"));
    // The comparison is case-sensitive and the letter case is the whole difference: capitals mark
    // a slot with text, "Условие 2" one without.
    QCOMPARE(tabs.tabBar()->tabText(1), QStringLiteral("УСЛОВИЕ 2"));
    QVERIFY(tabs.conditionSlots()[1].active);
    QVERIFY(!tabs.conditionSlots()[0].active);
    QCOMPARE(tabs.tabBar()->tabText(0), QStringLiteral("Условие 1"));
    // One Backspace removes the single letter typed, which leaves the slot without text and has to
    // take the mark away again.
    QTest::keyClick(edit, Qt::Key_Backspace);
    QCOMPARE(tabs.tabBar()->tabText(1), QStringLiteral("Условие 2"));
    QVERIFY(!tabs.conditionSlots()[1].active);
}

// Two edits of one slot hold text. Clearing the phone leaves the street's "ЛЕ", so the slot has to
// stay marked until the second clear; a slot that followed just the last edit changed would lose
// its mark too early.
void ConditionSlotsTest::slotStaysActiveUntilLastTextCleared() {
    ConditionTabs tabs(directoryDescription(DirectoryId::Private));
    typeText(tabs.editByName("phone"), "12");
    typeText(tabs.editByName("street"), "ле");
    // clear() changes the text without a key event, so the slot has to follow the edit's text and
    // not just its key presses.
    tabs.editByName("phone")->clear();
    QCOMPARE(tabs.tabBar()->tabText(0), QStringLiteral("УСЛОВИЕ 1"));
    tabs.editByName("street")->clear();
    QCOMPARE(tabs.tabBar()->tabText(0), QStringLiteral("Условие 1"));
    QVERIFY(!tabs.conditionSlots()[0].active);
}

// A slot counts as active as soon as a text is not empty. Two blanks are enough, and they are
// stored as typed, so trimming before the test or before storing would break this.
void ConditionSlotsTest::blanksCountAsText() {
    ConditionTabs tabs(directoryDescription(DirectoryId::Plants));
    typeText(tabs.editByName("plant"), "  ");
    QVERIFY(tabs.conditionSlots()[0].active);
    QCOMPARE(tabs.conditionSlots()[0].texts[tabs.editByName("plant")->fieldIndex()], "  ");
}

// The letter ё is a case of its own: in Unicode it lies outside the run from а to я, so a
// conversion by a fixed distance between small and capital letters would miss it. Digits, the
// blank and the slash pass unchanged.
void ConditionSlotsTest::lettersBecomeCapitals_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shown");
    QTest::newRow("cyrillic") << "иванов ё"
                              << "ИВАНОВ Ё";
    QTest::newRow("latin") << "smith"
                           << "SMITH";
    QTest::newRow("digits and marks") << "3/1а"
                                      << "3/1А";
}

void ConditionSlotsTest::lettersBecomeCapitals() {
    QFETCH(QString, typed);
    QFETCH(QString, shown);
    ConditionTabs tabs(directoryDescription(DirectoryId::Private));
    ConditionEdit* edit = tabs.editByName("fio");
    typeText(edit, typed);
    QCOMPARE(edit->text(), shown);
    // The slot has to hold the capitals as well; changing just what the edit displays would leave
    // the typed small letters in the stored condition.
    QCOMPARE(tabs.conditionSlots()[0].texts[edit->fieldIndex()], shown);
}

// The limit depends on the directory as well as on the field: phone takes 9 characters in Private
// and 6 in Plants.
void ConditionSlotsTest::typingStopsAtMaximumLength_data() {
    QTest::addColumn<int>("directory");
    QTest::addColumn<QString>("field");
    QTest::addColumn<int>("limit");
    QTest::newRow("private phone") << 0 << "phone" << 9;
    QTest::newRow("plants phone") << 1 << "phone" << 6;
    QTest::newRow("private apartment") << 0 << "aprt" << 4;
    QTest::newRow("plants name") << 1 << "plant" << 52;
}

void ConditionSlotsTest::typingStopsAtMaximumLength() {
    QFETCH(int, directory);
    QFETCH(QString, field);
    QFETCH(int, limit);
    ConditionTabs tabs(directoryDescription(DirectoryId(directory)));
    ConditionEdit* edit = tabs.editByName(field);
    // Types three characters more than fit. With the limit 4, seven sevens are typed and four
    // remain, so the surplus is dropped at the end and the earlier characters stay.
    typeText(edit, QString(limit + 3, QChar('7')));
    QCOMPARE(edit->text(), QString(limit, QChar('7')));
}

// setProgramText() is not bound by the typing limit, but keys in the same edit are. The nine
// digits stay whole, a typed 0 is refused because the text is already past 6, and Backspace leaves
// eight digits, still over the limit and still not cut to 6.
void ConditionSlotsTest::programTextIsNeverCut() {
    ConditionTabs tabs(directoryDescription(DirectoryId::Plants));
    ConditionEdit* phone = tabs.phoneEdit();
    phone->setProgramText("123456789"); // a caller number longer than the typing limit of 6
    QCOMPARE(phone->text(), QStringLiteral("123456789"));
    QCOMPARE(tabs.conditionSlots()[0].texts[phone->fieldIndex()], QStringLiteral("123456789"));
    typeText(phone, "0"); // typing does not make it longer
    QCOMPARE(phone->text(), QStringLiteral("123456789"));
    QTest::keyClick(phone, Qt::Key_Backspace); // but it may be shortened
    QCOMPARE(phone->text(), QStringLiteral("12345678"));
}

// Crosses five ways of entering text with three starting texts, 15 rows in all. The text put in
// has 16 characters against a limit of 9, so each expected value shows where the cut falls.
void ConditionSlotsTest::everyWayInUpperCasesAndKeepsTheLimit_data() {
    QTest::addColumn<QString>("way");
    QTest::addColumn<QString>("before"); // typed first, cursor at the end
    QTest::addColumn<QString>("expected");
    for (const char* way :
         {"paste by keys", "paste by menu", "middle click", "drop", "input method"}) {
        QTest::addRow("%s into an empty edit", way) << way << ""
                                                    << "ABC%DEFGH";
        // Two characters are there already, which leaves room for seven: "ABC%DEF" is taken and
        // the rest dropped. The insertion is shortened to fit, neither refused as a whole nor
        // allowed to push out "12".
        QTest::addRow("%s after text", way) << way << "12"
                                            << "12ABC%DEF";
        // With nine characters in place there is no room left, so the text must stay exactly as it
        // was.
        QTest::addRow("%s into a full edit", way) << way << "123456789"
                                                  << "123456789";
    }
}

// The Private phone edit takes 9 characters, whatever way the text comes in.
void ConditionSlotsTest::everyWayInUpperCasesAndKeepsTheLimit() {
    QFETCH(QString, way);
    QFETCH(QString, before);
    QFETCH(QString, expected);
    const QString text = QStringLiteral("abc%defghijklmno");
    ConditionTabs tabs(directoryDescription(DirectoryId::Private));
    // The click and the drop aim at the middle of the edit, so the widget has to be shown and laid
    // out before its rectangle is used.
    tabs.show();
    QVERIFY(QTest::qWaitForWindowExposed(&tabs));
    ConditionEdit* edit = tabs.phoneEdit();
    typeText(edit, before);
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (way == "paste by keys") {
        clipboard->setText(text);
        QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
    } else if (way == "paste by menu") {
        clipboard->setText(text);
        // createStandardContextMenu() hands the menu to the caller, hence the unique_ptr. The
        // action found below belongs to the menu, so it has to be triggered while the menu is
        // alive.
        std::unique_ptr<QMenu> menu(edit->createStandardContextMenu());
        QAction* paste = nullptr;
        // Looks for the beginning of the text because Qt may append the shortcut after the name.
        // The match relies on Qt's own untranslated English menu text.
        for (QAction* action : menu->actions())
            if (action->text().startsWith(QLatin1String("&Paste")))
                paste = action;
        // Qt enables Paste when the menu is created and the clipboard has text, which is why the
        // clipboard is filled before the menu is made.
        QVERIFY(paste && paste->isEnabled());
        paste->trigger();
    } else if (way == "middle click") {
        if (!clipboard->supportsSelection())
            QSKIP("this platform has no primary selection");
        // A middle click pastes the primary selection, which is separate from the ordinary
        // clipboard, so the text has to be put there explicitly.
        clipboard->setText(text, QClipboard::Selection);
        QTest::mouseClick(edit, Qt::MiddleButton, {}, edit->rect().center());
    } else if (way == "drop") {
        // The drag and drop events keep just a pointer to this object, so it has to outlive both
        // sendEvent() calls. They deliver synchronously, which makes a local object sufficient.
        QMimeData data;
        data.setText(text);
        const QPointF at = edit->rect().center();
        // The enter event goes first, as in a real drag, so the edit can accept the data before
        // the drop arrives.
        QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &data, Qt::NoButton, {});
        QApplication::sendEvent(edit, &enter);
        QDropEvent drop(at, Qt::CopyAction, &data, Qt::NoButton, {});
        QApplication::sendEvent(edit, &drop);
        edit->end(false); // the drop goes where the mouse is; it is at the end here
    } else if (way == "input method") {
        QInputMethodEvent event;
        // A commit string is finished text, such as an input method delivers after composing. It
        // arrives with no key press, so a limit or capitals handled in key events alone would miss
        // it.
        event.setCommitString(text);
        QApplication::sendEvent(edit, &event);
    }
    if (way == "drop" && !before.isEmpty() && before.size() < 9)
        return; // where a drop lands in a text depends on the font; the empty and full rows tell
    QCOMPARE(edit->text(), expected);
    QCOMPARE(tabs.conditionSlots()[0].texts[edit->fieldIndex()], expected);
}

// Reset empties the texts of the slot, in fields with a match type and in the building field
// without one, but leaves the chosen match type. The type is checked both in the box and in the
// stored slot, since either could be reset alone.
void ConditionSlotsTest::resetKeepsMatchTypes() {
    ConditionTabs tabs(directoryDescription(DirectoryId::Private));
    tabs.matchTypeBox(0)->setCurrentIndex(2);
    typeText(tabs.phoneEdit(), "12");
    typeText(tabs.editByName("bldg"), "1");
    tabs.resetCurrentSlot();
    QVERIFY(tabs.phoneEdit()->text().isEmpty());
    QVERIFY(tabs.editByName("bldg")->text().isEmpty());
    QCOMPARE(tabs.tabBar()->tabText(0), QStringLiteral("Условие 1"));
    QCOMPARE(tabs.matchTypeBox(0)->currentIndex(), 2);
    QCOMPARE(tabs.matchType(0, 0), 2);
}

// Gives each field a different text, "1" for field 0, "2" for field 1 and so on, so two fields
// swapped while a slot is saved or loaded would show. Both directories are run because their field
// lists differ.
void ConditionSlotsTest::switchingTabsShowsEverySlot() {
    for (DirectoryId id : {DirectoryId::Private, DirectoryId::Plants}) {
        const DirectoryDescription& directory = directoryDescription(id);
        ConditionTabs tabs(directory);
        for (int field = 0; field < int(directory.conditionFields.size()); ++field)
            typeText(tabs.edit(field), QString::number(field + 1));
        tabs.matchTypeBox(0)->setCurrentIndex(3);
        // The third slot was never filled, so it has to show empty edits and match type 0.
        // Anything else would be left over from the first slot.
        tabs.tabBar()->setCurrentIndex(2);
        for (int field = 0; field < int(directory.conditionFields.size()); ++field)
            QVERIFY(tabs.edit(field)->text().isEmpty());
        QCOMPARE(tabs.matchTypeBox(0)->currentIndex(), 0);
        tabs.tabBar()->setCurrentIndex(0);
        for (int field = 0; field < int(directory.conditionFields.size()); ++field)
            QCOMPARE(tabs.edit(field)->text(), QString::number(field + 1));
        QCOMPARE(tabs.matchTypeBox(0)->currentIndex(), 3);
        QCOMPARE(tabs.tabBar()->tabText(0), QStringLiteral("УСЛОВИЕ 1"));
        // Loading empty texts into the edits must not count as typing: the slot that was merely
        // looked at stays unmarked.
        QCOMPARE(tabs.tabBar()->tabText(2), QStringLiteral("Условие 3"));
    }
}

// Alt+Down raises the match type index by one and Alt+Up lowers it, within 0 to 4 and without
// wrapping round. At either end the index stays, yet the stored column is true: the change signal
// still comes once for the key.
void ConditionSlotsTest::altArrowsStepMatchType_data() {
    QTest::addColumn<QString>("field");
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<int>("expected");
    QTest::addColumn<bool>("stored"); // the change handler ran
    const int alt = Qt::AltModifier;
    QTest::newRow("down") << "street" << 1 << int(Qt::Key_Down) << alt << 2 << true;
    QTest::newRow("up") << "street" << 1 << int(Qt::Key_Up) << alt << 0 << true;
    QTest::newRow("down at exact") << "phone" << 4 << int(Qt::Key_Down) << alt << 4 << true;
    QTest::newRow("up at begins") << "fio" << 0 << int(Qt::Key_Up) << alt << 0 << true;
    // Alt has to be the sole modifier. With Shift added the key is not a step, so the index stays
    // at 1 and no signal is sent.
    QTest::newRow("shift alt") << "phone" << 1 << int(Qt::Key_Down) << int(alt | Qt::ShiftModifier)
                               << 1 << false;
    QTest::newRow("no alt") << "phone" << 1 << int(Qt::Key_Down) << 0 << 1 << false;
    QTest::newRow("other key") << "phone" << 1 << int(Qt::Key_Left) << alt << 1 << false;
}

void ConditionSlotsTest::altArrowsStepMatchType() {
    QFETCH(QString, field);
    QFETCH(int, start);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(int, expected);
    QFETCH(bool, stored);
    const DirectoryDescription& directory = directoryDescription(DirectoryId::Private);
    ConditionTabs tabs(directory);
    const int index = directory.conditionFieldIndex(field);
    // The starting type is set before the spy exists, so the count below holds nothing but signals
    // caused by the key.
    tabs.setMatchType(0, index, start);
    QSignalSpy changes(&tabs, &ConditionTabs::matchTypeChanged);
    QTest::keyClick(tabs.edit(index), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QCOMPARE(tabs.matchTypeBox(index)->currentIndex(), expected);
    QCOMPARE(tabs.matchType(0, index), expected);
    QCOMPARE(changes.count(), stored ? 1 : 0);
}

// Covers two keys handled by the edits. Alt+Down in the building field sends no change, as it has
// no match type to step, and Enter reports which edit it was pressed in.
void ConditionSlotsTest::enterRemembersTheEdit() {
    ConditionTabs tabs(directoryDescription(DirectoryId::Private));
    QSignalSpy enter(&tabs, &ConditionTabs::enterPressed);
    QSignalSpy changes(&tabs, &ConditionTabs::matchTypeChanged);
    QTest::keyClick(tabs.editByName("bldg"), Qt::Key_Down, Qt::AltModifier); // no match type
    QCOMPARE(changes.count(), 0);
    QTest::keyClick(tabs.editByName("street"), Qt::Key_Return);
    QCOMPARE(enter.count(), 1);
    // The signal's argument is the edit itself, which tells the receiver where Enter came from.
    QCOMPARE(enter.at(0).at(0).value<QWidget*>(), tabs.editByName("street"));
}

// Offsets 0 to 5 are the first word, 6 and 7 the blanks, 8 to 11 the second word, and 12 is the
// position behind the last character. A run of blanks is a segment of its own, so the neighbour of
// a word is the blanks and not the next word.
void ConditionSlotsTest::textBoundariesAnswerEverywhere_data() {
    QTest::addColumn<int>("offset");
    QTest::addColumn<int>("boundary");
    QTest::addColumn<QString>("at");
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("after");
    const int word = QAccessible::WordBoundary;
    const int character = QAccessible::CharBoundary;
    // The text is "ИВАНОВ  ИВАН": a word, two blanks, a word.
    QTest::newRow("word at the start") << 0 << word << "ИВАНОВ"
                                       << ""
                                       << "  ";
    QTest::newRow("word inside") << 3 << word << "ИВАНОВ"
                                 << ""
                                 << "  ";
    QTest::newRow("the blanks") << 7 << word << "  "
                                << "ИВАНОВ"
                                << "ИВАН";
    QTest::newRow("the last word") << 10 << word << "ИВАН"
                                   << "  "
                                   << "";
    // Position 12 has no character, so the last word answers for it. The text before is that same
    // word, because it ends exactly there; from offset 10, inside the word, the text before is the
    // blanks.
    QTest::newRow("word at the end") << 12 << word << "ИВАН"
                                     << "ИВАН"
                                     << "";
    // An offset beyond the text is treated like its end: 40 gives the same three answers as 12.
    QTest::newRow("past the end") << 40 << word << "ИВАН"
                                  << "ИВАН"
                                  << "";
    QTest::newRow("character at the end") << 12 << character << ""
                                          << "Н"
                                          << "";
    QTest::newRow("first character") << 0 << character << "И"
                                     << ""
                                     << "В";
    // The edit has a single line, so the line is the whole text from any position and nothing lies
    // before or after it.
    QTest::newRow("line") << 12 << int(QAccessible::LineBoundary) << "ИВАНОВ  ИВАН"
                          << ""
                          << "";
}

// What a screen reader asks of a condition edit is answered at every offset, the end of the
// text too (Qt 6.4's own line edit never returned from the word at the end).
void ConditionSlotsTest::textBoundariesAnswerEverywhere() {
    QFETCH(int, offset);
    QFETCH(int, boundary);
    QFETCH(QString, at);
    QFETCH(QString, before);
    QFETCH(QString, after);
    ConditionTabs tabs(directoryDescription(DirectoryId::Private));
    ConditionEdit* edit = tabs.editByName(QStringLiteral("fio"));
    edit->setProgramText(QStringLiteral("ИВАНОВ  ИВАН"));
    // QAccessible keeps the interface in its own cache, so the test must not delete it.
    QAccessibleTextInterface* text = QAccessible::queryAccessibleInterface(edit)->textInterface();
    QVERIFY(text);
    const auto type = QAccessible::TextBoundaryType(boundary);
    int start = 0;
    int end = 0;
    QCOMPARE(text->textAtOffset(offset, type, &start, &end), at);
    QCOMPARE(text->textBeforeOffset(offset, type, &start, &end), before);
    QCOMPARE(text->textAfterOffset(offset, type, &start, &end), after);
    QCOMPARE(text->characterCount(), 12);
}

// Each edit with a match type names it in its description, whichever way the type changes.
void ConditionSlotsTest::descriptionNamesTheMatchType() {
    // Follows one field's description through four changes: a step, a set in another slot, a
    // switch of slots and a pick in the box. A missed update on one of these paths would leave the
    // description naming an old type.
    ConditionTabs tabs(directoryDescription(DirectoryId::Plants));
    const int street = directoryDescription(DirectoryId::Plants).conditionFieldIndex("street");
    ConditionEdit* edit = tabs.edit(street);
    const QString lead = ConditionTabs::MatchTypeDescriptionLead;
    QCOMPARE(edit->accessibleDescription(), lead + QStringLiteral("Начинается с..."));
    tabs.stepMatchType(street, +1);
    QCOMPARE(edit->accessibleDescription(), lead + QStringLiteral("Не начинается с..."));
    // The box's list marks the chosen item, which a screen reader may read instead.
    QComboBox* box = tabs.matchTypeBox(street);
    // Rows of the box's list are match type indexes, so after one step from 0 the chosen row is 1.
    // The size check that follows makes sure that row 0 did not stay selected beside it.
    QVERIFY(box->view()->selectionModel()->isSelected(box->model()->index(1, 0)));
    QCOMPARE(box->view()->selectionModel()->selectedIndexes().size(), 1);
    tabs.setMatchType(1, street, 3); // another slot: this one's description stays
    QCOMPARE(edit->accessibleDescription(), lead + QStringLiteral("Не начинается с..."));
    // Type 3 was stored for this slot while it was hidden; showing the slot has to bring the
    // description up to date.
    tabs.selectSlot(1);
    QCOMPARE(edit->accessibleDescription(), lead + QStringLiteral("Не содержит..."));
    tabs.matchTypeBox(street)->setCurrentIndex(4); // the operator's pick
    QCOMPARE(edit->accessibleDescription(), lead + QStringLiteral("Точно соответствует..."));
    // The building field has no match type, so its description must stay empty and not carry the
    // lead text alone.
    QVERIFY(tabs.editByName(QStringLiteral("bldg"))->accessibleDescription().isEmpty());
}

// The widgets need the QApplication that this main creates. The moc output is included below
// because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(ConditionSlotsTest)
#include "test_condition_slots.moc"
