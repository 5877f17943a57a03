// The condition slots' active invariant and tab captions, and the two directory
// descriptions with their size rule, counter caption and copy decision.
#include "DirectoryDescription.h"
#include "SearchCondition.h"
#include "SearchSize.h"

#include <QTest>

// Checks the plain search functions with no database. One group drives a condition slot through
// text changes and resets, another compares both directory descriptions with fixed widths, tags
// and column orders. The data-driven pairs turn a record size and a count into kilobytes, then
// into a caption or a copy decision. Tests share no state, since each builds its own slots or
// fetches its own row.
class TestSearchCondition : public QObject {
    Q_OBJECT
private slots:
    void activeFollowsTheTexts();
    void resetKeepsMatchTypes();
    void captions();
    void descriptionsOfBothDirectories();
    void sizeAndCaption_data();
    void sizeAndCaption();
    void copyDecision_data();
    void copyDecision();
};

void TestSearchCondition::activeFollowsTheTexts() {
    // setText returns whether `active` flipped, not whether the text was stored, so setting field
    // 2 below returns false although the slot now holds two texts.
    SearchCondition slot;
    QVERIFY(!slot.active);
    QVERIFY(slot.setText(0, QStringLiteral("1")));  // became active
    QVERIFY(!slot.setText(2, QStringLiteral("5"))); // already active
    QVERIFY(!slot.setText(0, QString()));           // still has a building
    QVERIFY(slot.active);
    QVERIFY(slot.setText(2, QString())); // the last text cleared
    QVERIFY(!slot.active);
    QVERIFY(slot.setText(4, QStringLiteral("  "))); // blanks count as a value
    QVERIFY(slot.active);
    QVERIFY(!slot.setText(7, QStringLiteral("x"))); // no such field: ignored
}

void TestSearchCondition::resetKeepsMatchTypes() {
    SearchCondition slot;
    slot.setText(1, QStringLiteral("ЛЕНИНА"));
    slot.matchTypes[1] = int(MatchType::NotContains);
    // Reset empties the texts and drops `active`, but the match type chosen for field 1 has to
    // survive it.
    slot.reset();
    QVERIFY(!slot.active);
    QVERIFY(!slot.hasText());
    QCOMPARE(slot.matchTypes[1], int(MatchType::NotContains));

    ConditionSlots slots4;
    QVERIFY(!anySlotActive(slots4));
    slots4[3].setText(0, QStringLiteral("9"));
    QVERIFY(anySlotActive(slots4));
}

void TestSearchCondition::captions() {
    // The slot index counts from zero and the caption from one, so index 1 reads 2; an active slot
    // is told apart by capitals alone.
    QCOMPARE(slotCaption(1, true), QStringLiteral("УСЛОВИЕ 2"));
    QCOMPARE(slotCaption(1, false), QStringLiteral("Условие 2"));
    QCOMPARE(matchTypeItems(), (QStringList{"Начинается с...", "Не начинается с...", "Содержит...",
                                            "Не содержит...", "Точно соответствует..."}));
}

void TestSearchCondition::descriptionsOfBothDirectories() {
    const DirectoryDescription& pr = directoryDescription(DirectoryId::Private);
    const DirectoryDescription& pl = directoryDescription(DirectoryId::Plants);
    // 20 + 7 + 20 + 6 + 4 and one byte a column; 52 + 20 + 6 + 52 + 7 and one byte a column.
    QCOMPARE(pr.recordSize(), 62);
    QCOMPARE(pl.recordSize(), 142);
    QCOMPARE(pr.gridColumnOrder, (QStringList{"phone", "fio", "street", "bldg", "aprt"}));
    QCOMPARE(pl.gridColumnOrder, (QStringList{"phone", "plant", "sub_name", "street", "bldg"}));
    QCOMPARE(pr.controls.grid, QStringLiteral("RxDBGrid1"));
    QCOMPARE(pl.controls.resetButton, QStringLiteral("Button4"));
    QCOMPARE(pl.controls.counterLabel, QStringLiteral("Label11"));

    // The box tags 1..7 in the window's table order, each once.
    QStringList boxesByTag(8);
    for (const DirectoryDescription* d : {&pr, &pl}) {
        for (const ConditionField& field : d->conditionFields) {
            QCOMPARE(field.hasMatchType, field.tag > 0);
            QCOMPARE(field.hasMatchType, !field.boxName.isEmpty());
            if (field.tag > 0) {
                // Both directories fill the same list, so a tag used twice, even once in each
                // directory, finds its entry taken and fails here.
                QVERIFY(boxesByTag[field.tag].isEmpty());
                boxesByTag[field.tag] = field.boxName;
            }
        }
    }
    QCOMPARE(boxesByTag.mid(1), (QStringList{"PhoneCBox", "StreetCBox", "SurnameCBox", "PhoneCBox2",
                                             "NameCBox", "SubCBox", "StreetCBox2"}));
    QCOMPARE(pr.conditionFields.at(pr.conditionFieldIndex(QStringLiteral("phone"))).maxLength, 9);
    QCOMPARE(pl.conditionFields.at(pl.conditionFieldIndex(QStringLiteral("phone"))).maxLength, 6);
    // Result columns are ordered differently from grid columns: sub_name is at 3 here but at 2 in
    // gridColumnOrder. An unknown column gives -1.
    QCOMPARE(pl.resultColumnIndex(QStringLiteral("sub_name")), 3);
    QCOMPARE(pl.resultColumnIndex(QStringLiteral("fio")), -1);
}

void TestSearchCondition::sizeAndCaption_data() {
    QTest::addColumn<int>("recordSize");
    QTest::addColumn<qint64>("count");
    QTest::addColumn<QString>("caption");
    // 96 × 1234 = 118464 bytes, and divided by 1024 that is 115.6875, shown with one decimal as
    // 115,7.
    QTest::newRow("design example") << 96 << qint64(1234) << "1234 (115,7 Кб)";
    QTest::newRow("empty") << 62 << qint64(0) << "0 (0,0 Кб)";
    QTest::newRow("no group separator") << 62 << qint64(100000) << "100000 (6054,7 Кб)";
    // 62 × 80 000 000 passes 2^32: a 32-bit product would wrap to a few hundred kilobytes.
    QTest::newRow("past 32 bits") << 62 << qint64(80000000) << "80000000 (4843750,0 Кб)";
    // 142 × 9000000 / 1024 is 1248046.875, but the caption keeps six significant digits and pads
    // with a zero, giving 1248050,0.
    QTest::newRow("six significant digits") << 142 << qint64(9000000) << "9000000 (1248050,0 Кб)";
}

void TestSearchCondition::sizeAndCaption() {
    QFETCH(int, recordSize);
    QFETCH(qint64, count);
    QFETCH(QString, caption);
    const QLocale russian(QLocale::Russian, QLocale::Russia);
    QCOMPARE(counterCaption(count, estimatedSizeKb(recordSize, count), russian), caption);
    // The same figures under the C locale must give a decimal point, so the separator comes from
    // the locale passed in and not from a fixed comma.
    QCOMPARE(counterCaption(1234, estimatedSizeKb(96, 1234), QLocale::c()),
             QStringLiteral("1234 (115.7 Кб)"));
}

void TestSearchCondition::copyDecision_data() {
    QTest::addColumn<bool>("wanted");
    QTest::addColumn<int>("limit");
    // QFETCH needs the exact column type, hence the `f` suffixes in the rows below; a plain double
    // literal would not match.
    QTest::addColumn<float>("size");
    QTest::addColumn<bool>("copy");
    QTest::newRow("below") << true << 1500 << 1499.9f << true;
    // The limit is exclusive: a size of exactly 1500 is already too big to copy.
    QTest::newRow("equal") << true << 1500 << 1500.0f << false;
    QTest::newRow("above") << true << 1500 << 1500.1f << false;
    QTest::newRow("not wanted") << false << 50000 << 1.0f << false;
    QTest::newRow("huge result") << true << 50000 << estimatedSizeKb(62, 80000000) << false;
}

void TestSearchCondition::copyDecision() {
    QFETCH(bool, wanted);
    QFETCH(int, limit);
    QFETCH(float, size);
    QFETCH(bool, copy);
    QCOMPARE(shouldCopyResult(wanted, limit, size), copy);
}

QTEST_GUILESS_MAIN(TestSearchCondition)
#include "test_search_condition.moc"
