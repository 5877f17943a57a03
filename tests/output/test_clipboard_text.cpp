/*
 * Checks the text that ClipboardTextBuilder makes of a selection: fixed-width slots, one CR LF per
 * record, cancelling, decoding of raw UTF-8 values and running out of memory. Each test fills a
 * ResultCopy, through the shared fixtures or row by row, hands it to a builder set up with a
 * column order and compares the returned text. The expected lines are put together here with
 * slot(), so they do not depend on the builder's own padding. The tests share no state and can run
 * in any order.
 */
#include "ClipboardText.h"
#include "OutputFixtures.h"

#include <QtTest>

#include <fstream>
#include <sys/resource.h>
#include <unistd.h>

using namespace OutputFixtures;

namespace {

const QString CrLf = QStringLiteral("\r\n");

// Pads but does not cut: a value longer than the width comes back whole, so a caller that expects
// cutting must shorten the value first, as valuesDecodeAsUtf8 does with left(52).
QString slot(const QString& value, int width) {
    return value + QString(width - value.size(), QLatin1Char(' '));
}

// The column order is the directory's own default here; operatorColumnOrder builds its builder by
// hand because it needs a different one.
ClipboardTextBuilder gridOrderBuilder(DirectoryId id) {
    const DirectoryDescription& directory = directoryDescription(id);
    return ClipboardTextBuilder(clipboardColumns(directory, directory.gridColumnOrder));
}

// The second record has an empty street and no building or flat at all. The fixtures turn a
// missing field into an empty string, so both forms must come out as blank slots of full width.
QList<Record> threePrivateRecords() {
    return {{{"fio", QStringLiteral("Иванов Иван Иванович")}, // exactly its declared 20
             {"phone", "2345678"},
             {"street", QStringLiteral("Ленинский проспект")},
             {"bldg", QStringLiteral("12а")},
             {"aprt", "45"}},
            {{"fio", QStringLiteral("Ёлкина А.")}, {"phone", "1234567"}, {"street", ""}},
            {{"fio", QStringLiteral("Петров №1")}, // "№" takes the full decoder
             {"phone", "7654321"},
             {"street", QStringLiteral("Мира")},
             {"bldg", "1"},
             {"aprt", "1"}}};
}

// The first number in statm is the total program size in pages, hence the multiplication by the
// page size. It is the address space in use, the same quantity that RLIMIT_AS limits.
qint64 virtualMemoryBytes() {
    std::ifstream statm("/proc/self/statm");
    qint64 pages = 0;
    statm >> pages;
    return pages * sysconf(_SC_PAGESIZE);
}

} // namespace

class TestClipboardText : public QObject {
    Q_OBJECT
private slots:
    void slotsFollowDeclaredLengths();
    void threeRecordsInGridOrder();
    void plantsBuildingIsPadded();
    void operatorColumnOrder();
    void cancelAtFirstProgressStep();
    void emptySelectionGivesEmptyText();
    void overlongValueKeepsItsSlot();
    void valuesDecodeAsUtf8_data();
    void valuesDecodeAsUtf8();
    void memoryFailureIsReported();
};

void TestClipboardText::slotsFollowDeclaredLengths() {
    const auto columns =
        clipboardColumns(directoryDescription(DirectoryId::Plants),
                         directoryDescription(DirectoryId::Plants).gridColumnOrder);
    QCOMPARE(columns.size(), 5);
    // Each slot is one wider than the longest value it can show, which leaves the blank between
    // columns: a 7-character phone takes 8. Together they make 142 characters.
    const QList<int> widths{8, 53, 53, 21, 7};
    for (int i = 0; i < 5; ++i)
        QCOMPARE(columns[i].slotWidth, widths[i]);
    QCOMPARE(columns[0].field, QStringLiteral("phone"));
    QCOMPARE(columns[4].field, QStringLiteral("bldg"));
}

void TestClipboardText::threeRecordsInGridOrder() {
    const auto copy = makeCopy(DirectoryId::Private, threePrivateRecords());
    const auto outcome = gridOrderBuilder(DirectoryId::Private).build(*copy);
    QCOMPARE(outcome.result, ClipboardTextBuilder::Result::Completed);

    // The grid shows the phone first; every value followed by at least one blank.
    QString expected;
    // The widths add up to 8 + 21 + 21 + 7 + 5 = 62, the line length checked below without its CR
    // LF.
    for (const Record& r : threePrivateRecords())
        expected += slot(r["phone"], 8) + slot(r["fio"], 21) + slot(r["street"], 21) +
                    slot(r["bldg"], 7) + slot(r["aprt"], 5) + CrLf;
    QCOMPARE(outcome.text, expected);
    const QStringList lines = outcome.text.split(CrLf);
    QCOMPARE(lines.size(), 4);
    QVERIFY(lines[3].isEmpty()); // nothing after the third CR LF
    for (int i = 0; i < 3; ++i)
        QCOMPARE(lines[i].size(), 62);
}

void TestClipboardText::plantsBuildingIsPadded() {
    // The record has no sub_name, yet its 53 blanks must still be there, and the building is
    // padded although it is the last column. The text report differs here: it leaves the last
    // Plants column unpadded.
    const auto copy = makeCopy(DirectoryId::Plants, {{{"phone", "3456789"},
                                                      {"plant", QStringLiteral("ООО Ромашка")},
                                                      {"street", QStringLiteral("Мира")},
                                                      {"bldg", "5"}}});
    const auto outcome = gridOrderBuilder(DirectoryId::Plants).build(*copy);
    QCOMPARE(outcome.text, slot("3456789", 8) + slot(QStringLiteral("ООО Ромашка"), 53) +
                               slot("", 53) + slot(QStringLiteral("Мира"), 21) + slot("5", 7) +
                               CrLf);
}

void TestClipboardText::operatorColumnOrder() {
    // The operator dragged the street in front: the copy follows the grid as it stands.
    const auto copy = makeCopy(DirectoryId::Private, threePrivateRecords());
    const ClipboardTextBuilder builder(
        clipboardColumns(copy->description(), {"street", "phone", "fio", "bldg", "aprt"}));
    const QString first = builder.build(*copy).text.split(CrLf).first();
    QVERIFY(first.startsWith(slot(QStringLiteral("Ленинский проспект"), 21) + slot("2345678", 8)));
}

void TestClipboardText::cancelAtFirstProgressStep() {
    // The step is 60 div 25 = 2 records, so the first call comes after the second record.
    const auto copy = numberedPrivate(60); // k = 2
    QList<int> positions;
    const auto outcome = gridOrderBuilder(DirectoryId::Private).build(*copy, [&](int percent) {
        positions.append(percent);
        // Returning false asks the builder to stop. The records done so far stay in the text and
        // the notice follows them, so the result is not empty.
        return false;
    });
    QCOMPARE(positions, QList<int>{3}); // 2 × 100/60, rounded
    QCOMPARE(outcome.result, ClipboardTextBuilder::Result::Cancelled);
    const QStringList lines = outcome.text.split(CrLf);
    QCOMPARE(lines.size(), 4); // two records, the empty line, the notice without a line end
    QVERIFY(lines[1].startsWith(QStringLiteral("1000002 Абонент 2 ")));
    QCOMPARE(lines[2], QString());
    QCOMPARE(lines[3], QStringLiteral("     ... Прервано пользователем ..."));
}

void TestClipboardText::emptySelectionGivesEmptyText() {
    const auto copy = makeCopy(DirectoryId::Private, {});
    // With no records there is no percentage to compute, so the callback must not run at all.
    bool called = false;
    const auto outcome = gridOrderBuilder(DirectoryId::Private).build(*copy, [&](int) {
        called = true;
        return true;
    });
    QCOMPARE(outcome.result, ClipboardTextBuilder::Result::Completed);
    QVERIFY(outcome.text.isEmpty());
    QVERIFY(!called);
}

void TestClipboardText::overlongValueKeepsItsSlot() {
    // Longer than the declared 7 characters: cut so that the next slot starts in place.
    const auto copy = makeCopy(DirectoryId::Private, {{{"phone", "123456789012"}, {"fio", "X"}}});
    const QString line = gridOrderBuilder(DirectoryId::Private).build(*copy).text;
    // 62 characters of slots plus the CR LF. The 12-digit phone keeps 7 digits and the separating
    // blank, so the name still starts at position 8.
    QCOMPARE(line.size(), 62 + 2);
    QVERIFY(line.startsWith(QStringLiteral("1234567 X ")));
}

void TestClipboardText::valuesDecodeAsUtf8_data() {
    QTest::addColumn<QByteArray>("plant");
    // Long values: runs of ASCII and of two-byte letters are decoded 16 bytes at a time, so
    // each case crosses such a block with something the block must stop at.
    QTest::newRow("ascii") << QByteArray("ZAVOD IMENI KALININA, TSEKH 12 (OTK)");
    // 28 letters make 56 bytes: three full blocks of 16 and a remainder of 8.
    QTest::newRow("cyrillic") << QStringLiteral("ЗАВОДОУПРАВЛЕНИЕПРОМСТРОЙМАШ").toUtf8();
    QTest::newRow("mixed case, Ё")
        << QStringLiteral("Ёлкинский Щебёночный завод \"Эра-2\", цех №4").toUtf8();
    QTest::newRow("ascii then cyrillic")
        << QStringLiteral("OOO12345678901234ТРЕСТ МОСТОТРЯД").toUtf8();
    // Six letters take bytes 0 to 11, so the dash occupies bytes 12 to 14 of the first block, and
    // the letters after it start at an odd offset.
    QTest::newRow("three-byte inside a block")
        << QStringLiteral("АБВГДЕ—ЖЗИКЛМНОПРСТУ").toUtf8(); // "—" is three bytes
    QTest::newRow("latin letters") << QStringLiteral("Müller-Lüdenscheid GmbH & Çağ").toUtf8();
    // The telephone sign is four bytes in UTF-8 and two UTF-16 units in a QString, so it takes two
    // positions of the slot.
    QTest::newRow("beyond the basic plane") << QStringLiteral("ТЕЛЕФОННАЯ СТАНЦИЯ 📞 ОДИН").toUtf8();
    // The bytes C0 and C1 cannot begin a valid sequence. The first of them comes right after 16
    // ASCII letters, exactly where a block ends.
    QTest::newRow("overlong lead")
        << QByteArray("ABCDEFGHIJKLMNOP\xC1\xBFQRSTUVWXYZ0123456789 \xC0\x80 ABCDEFGHIJKLMNOP");
    // The 16 letters before the stray byte fill two blocks exactly, so the bad byte opens the
    // third.
    QTest::newRow("stray continuation") << (QStringLiteral("ИВАНОВИЧПЕТРОВИЧ").toUtf8() + "\x80" +
                                            QStringLiteral("СИДОРОВ").toUtf8());
    // The lead byte is followed by a blank, which must survive as a character of its own and not
    // be swallowed as a continuation.
    QTest::newRow("lead without continuation")
        << (QStringLiteral("ИВАНОВИЧ").toUtf8() + "\xD0 " + QStringLiteral("ПЕТРОВИЧ").toUtf8());
    // The value ends in the middle of a character, so the decoder must not take the missing byte
    // from whatever is stored after it.
    QTest::newRow("cut at the end") << (QStringLiteral("ИВАНОВИЧПЕТРОВИЧ").toUtf8() + "\xD0");
    // 61 characters, of which the slot shows 52.
    QTest::newRow("longer than the slot")
        << QStringLiteral("ОБЪЕДИНЕНИЕ ЗАВОДОВ ТЯЖЁЛОГО МАШИНОСТРОЕНИЯ И ПРИБОРОСТРОЕНИЯ").toUtf8();
}

void TestClipboardText::valuesDecodeAsUtf8() {
    QFETCH(QByteArray, plant);
    const DirectoryDescription& directory = directoryDescription(DirectoryId::Plants);
    auto rows = std::make_shared<ResultRows>(int(directory.resultColumns.size()));
    // The cells are appended as raw bytes, because going through QString would repair the
    // malformed sequences before the builder saw them. Cells must follow resultColumns order, and
    // endRow() closes the row.
    for (const ResultColumn& column : directory.resultColumns)
        rows->appendCell(column.field == QLatin1String("plant")
                             ? std::string_view(plant.constData(), std::size_t(plant.size()))
                             : std::string_view("12"));
    rows->endRow();
    const ResultCopy copy(directory, std::move(rows));
    const QString text = gridOrderBuilder(DirectoryId::Plants).build(copy).text;
    // QString::fromUtf8 is the reference, for malformed input too: the builder must give the same
    // replacement characters, in the same number. The neighbouring slots at 0 and 61 (8 + 53) show
    // that nothing shifted.
    QCOMPARE(text.mid(8, 53), slot(QString::fromUtf8(plant).left(52), 53));
    QCOMPARE(text.left(8), slot(QStringLiteral("12"), 8));
    QCOMPARE(text.mid(61, 53), slot(QStringLiteral("12"), 53));
    QVERIFY(text.endsWith(CrLf));
}

void TestClipboardText::memoryFailureIsReported() {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    QSKIP("the sanitizers reserve more address space than the limit leaves");
#endif
    // 400000 lines of 64 UTF-16 units at two bytes each are 51.2 million bytes, well above the 16
    // MB left by the limit. The copy is built first so that its own memory is already counted.
    const auto copy = numberedPrivate(400000); // about 50 MB of clipboard text
    rlimit saved{};
    QCOMPARE(getrlimit(RLIMIT_AS, &saved), 0);
    rlimit tight = saved;
    // Only the soft limit is lowered. The hard limit stays as it was, so the process may raise the
    // soft one again afterwards.
    tight.rlim_cur = static_cast<rlim_t>(virtualMemoryBytes() + 16 * 1024 * 1024);
    QCOMPARE(setrlimit(RLIMIT_AS, &tight), 0);
    const auto outcome = gridOrderBuilder(DirectoryId::Private).build(*copy);
    // The limit is restored before any check, since a failing QCOMPARE returns at once and would
    // leave the tight limit in force, and reporting needs memory itself.
    setrlimit(RLIMIT_AS, &saved);
    QCOMPARE(outcome.result, ClipboardTextBuilder::Result::OutOfMemory);
    QVERIFY(outcome.text.isEmpty());
}

QTEST_GUILESS_MAIN(TestClipboardText)
#include "test_clipboard_text.moc"
