/*
 * Compares the bytes TextReportWriter produces with texts composed here from the layout rules and
 * converted by iconv, in both the ANSI and the OEM code page. Most tests go through writeReport(),
 * which runs the writer on a memory buffer and returns its bytes, with the outcome and the
 * progress calls if asked for. Further tests cover line lengths, cancelling, progress percentages,
 * a device that refuses data and characters the code page lacks. Record lines start at index 6 of
 * the split output, after six heading lines.
 */
#include "OutputFixtures.h"
#include "ProgressSchedule.h"
#include "TextReportWriter.h"

#include <QBuffer>
#include <QFile>
#include <QtTest>

using namespace OutputFixtures;

namespace {

// A fixed text handed to the writer, so the expected bytes do not depend on the day of the run.
const QString Date = QStringLiteral("20.12.2026");
const QString CrLf = QStringLiteral("\r\n");

// Padding as the report rules state it: blanks on the right up to the width, never cut.
QString pad(const QString& text, int width) {
    return text.size() >= width ? text : text + QString(width - text.size(), QLatin1Char(' '));
}

// The name fills its declared length exactly and keeps one blank, while the second street is
// longer than its column and has to push the rest of the line to the right.
QList<Record> privateRecords() {
    return {{{"fio", QStringLiteral("Иванов Иван Иванович")}, // exactly the declared 20
             {"phone", "2345678"},
             {"street", QStringLiteral("Ленинский проспект")},
             {"bldg", QStringLiteral("12а")},
             {"aprt", "45"}},
            {{"fio", QStringLiteral("Ёлкина А.")},
             {"phone", "1234567"},
             {"street", QStringLiteral("Улица с очень длинным названием")}, // longer than 21
             {"bldg", ""},
             {"aprt", "7"}}};
}

// The first name has 59 characters against a column of 53. The second record has an empty
// building, which in this directory ends the line right after the street.
QList<Record> plantsRecords() {
    return {
        {{"phone", "3456789"},
         {"plant", QStringLiteral("Научно-производственное объединение Точного Приборостроения")},
         {"sub_name", QStringLiteral("Бухгалтерия")},
         {"street", QStringLiteral("Мира")},
         {"bldg", "5/1"}},
        {{"phone", "4567890"},
         {"plant", QStringLiteral("ООО Ромашка")},
         {"sub_name", ""},
         {"street", QStringLiteral("Гагарина")},
         {"bldg", ""}}};
}

// The file's text as the layout rules describe it, built here without the writer.
QString expectedPrivateText(const QString& counter) {
    QString text = QStringLiteral("      *** Выборка из таблицы квартирных телефонов ***") + CrLf;
    text += QStringLiteral("        Дата отчёта: ") + Date + QStringLiteral(", всего записей: ") +
            counter + CrLf + CrLf;
    text += QStringLiteral("ФИО                  Телефон Улица                Дом    Кв.  ") + CrLf;
    // The rule is one character longer than the 62 of the column line above it; for Plants it is
    // 143 against 142.
    text += QString(63, QLatin1Char('_')) + CrLf + CrLf;
    for (const Record& r : privateRecords())
        text += pad(r["fio"], 21) + pad(r["phone"], 8) + pad(r["street"], 21) + pad(r["bldg"], 7) +
                pad(r["aprt"], 5) + CrLf;
    return text;
}

QString expectedPlantsText(const QString& count) {
    QString text = QStringLiteral("      *** Выборка из таблицы телефонов предприятий ***") + CrLf;
    text += QStringLiteral("        Дата отчёта: ") + Date + QStringLiteral(", всего записей: ") +
            count + CrLf + CrLf;
    text += QStringLiteral("Телефон ") + pad(QStringLiteral("Название"), 53) +
            pad(QStringLiteral("Подразделение"), 53) + pad(QStringLiteral("Улица"), 21) +
            pad(QStringLiteral("Дом"), 7) + CrLf;
    text += QString(143, QLatin1Char('_')) + CrLf + CrLf;
    // Unlike the Private lines, the last column is added without padding, so these lines differ in
    // length from record to record.
    for (const Record& r : plantsRecords())
        text += pad(r["phone"], 8) + pad(r["plant"], 53) + pad(r["sub_name"], 53) +
                pad(r["street"], 21) + r["bldg"] + CrLf;
    return text;
}

// The outcome is optional: pass a pointer when the result or the record count matters. An empty
// progress callback is allowed and makes the run silent.
QByteArray writeReport(const Selection& selection, TextCodePage codePage, const QString& counter,
                       const ProgressCallback& progress = {},
                       TextReportWriter::Outcome* outcome = nullptr) {
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    const auto result =
        TextReportWriter(codePage, Date, counter).write(selection, buffer, progress);
    if (outcome)
        *outcome = result;
    return buffer.data();
}

} // namespace

class TestTextReport : public QObject {
    Q_OBJECT
private slots:
    void reportBytes_data();
    void reportBytes();
    void headingLengths();
    void cancelAtFirstProgressStep();
    void progressPositions_data();
    void progressPositions();
    void emptySelectionWritesHeading();
    void fullDiskIsReported();
    void encoderAgreesWithIconv_data();
    void encoderAgreesWithIconv();
    void unmappedCharactersKeepTheWidth();
};

void TestTextReport::reportBytes_data() {
    QTest::addColumn<int>("directory");
    QTest::addColumn<int>("codePage");
    QTest::addColumn<QByteArray>("iconvName");
    // The directory and the code page travel as int and are cast back in reportBytes. The row
    // names are right only while 0 is Private and 1 is Plants in DirectoryId.
    QTest::newRow("Private ANSI") << 0 << int(TextCodePage::Ansi) << QByteArray("CP1251");
    QTest::newRow("Private OEM") << 0 << int(TextCodePage::Oem) << QByteArray("CP866");
    QTest::newRow("Plants ANSI") << 1 << int(TextCodePage::Ansi) << QByteArray("CP1251");
    QTest::newRow("Plants OEM") << 1 << int(TextCodePage::Oem) << QByteArray("CP866");
}

void TestTextReport::reportBytes() {
    QFETCH(int, directory);
    QFETCH(int, codePage);
    QFETCH(QByteArray, iconvName);
    const auto id = static_cast<DirectoryId>(directory);
    const auto copy = makeCopy(id, id == DirectoryId::Private ? privateRecords() : plantsRecords());
    // Private carries the counter whole, Plants its count alone.
    const QString counter = QStringLiteral("2 (0,1 Кб)");
    const QString expected = id == DirectoryId::Private ? expectedPrivateText(counter)
                                                        : expectedPlantsText(QStringLiteral("2"));

    TextReportWriter::Outcome outcome;
    const QByteArray bytes =
        writeReport(*copy, static_cast<TextCodePage>(codePage), counter, {}, &outcome);
    QCOMPARE(outcome.result, TextReportWriter::Result::Completed);
    QCOMPARE(outcome.recordsWritten, 2);
    // The expected text is converted by a separate implementation, so an error in the program's
    // own code page table cannot cancel itself out.
    QCOMPARE(bytes, iconvFromUtf8(expected, iconvName.constData()));
}

void TestTextReport::headingLengths() {
    const auto privateCopy = makeCopy(DirectoryId::Private, privateRecords());
    const auto plantsCopy = makeCopy(DirectoryId::Plants, plantsRecords());
    // Splitting at LF leaves the CR on each line, hence the + 1 in every length below.
    const QList<QByteArray> privateLines =
        writeReport(*privateCopy, TextCodePage::Ansi, "2").split('\n');
    const QList<QByteArray> plantsLines =
        writeReport(*plantsCopy, TextCodePage::Oem, "2").split('\n');
    // Lengths with the CR; one byte per character in both code pages.
    QCOMPARE(privateLines[0].size(), 53 + 1);
    QCOMPARE(privateLines[3].size(), 62 + 1);
    QCOMPARE(plantsLines[0].size(), 54 + 1);
    QCOMPARE(plantsLines[3].size(), 142 + 1);
    QCOMPARE(privateLines[6].size(), 62 + 1);         // a value of exactly 20 characters
    // The street has 31 characters in a column of 21, so the line grows by 10 and no blank
    // separates it from what follows.
    QCOMPARE(privateLines[7].size(), 62 + 10 + 1);    // the long street pushes the line on
    // 135 is 8 + 53 + 53 + 21, the columns before the building. The name runs 6 over its column,
    // and "5/1" adds 3.
    QCOMPARE(plantsLines[6].size(), 135 + 6 + 3 + 1); // a 59-character name
    QCOMPARE(plantsLines[7].size(), 135 + 1);         // empty building: nothing after the street
    // The output must start directly with the title, without a UTF-8 byte order mark.
    QVERIFY(!writeReport(*privateCopy, TextCodePage::Ansi, "2").startsWith("\xEF\xBB\xBF"));
}

void TestTextReport::cancelAtFirstProgressStep() {
    const auto copy = numberedPrivate(100);
    int calls = 0;
    TextReportWriter::Outcome outcome;
    const QByteArray bytes = writeReport(
        *copy, TextCodePage::Ansi, "100",
        [&](int) {
            ++calls;
            return false;
        },
        &outcome);
    QCOMPARE(calls, 1);
    QCOMPARE(outcome.result, TextReportWriter::Result::Cancelled);
    QCOMPARE(outcome.recordsWritten, 4); // k = 100 div 25
    const QList<QByteArray> lines = bytes.split('\n');
    // Six heading lines, four records, then an empty line and the notice. Here the notice ends
    // with CR LF, whereas the clipboard text has none after it.
    QCOMPARE(lines.size(), 6 + 4 + 2 + 1); // the last piece after the final LF is empty
    // Records begin at index 6, so index 9 is the fourth and last one written before the stop.
    QVERIFY(lines[9].startsWith(iconvFromUtf8(QStringLiteral("Абонент 4 "), "CP1251")));
    QCOMPARE(lines[10], QByteArray("\r"));
    QVERIFY(bytes.endsWith(iconvFromUtf8(
        QStringLiteral("\r\n\r\n     ... Прервано пользователем ...\r\n"), "CP1251")));
}

void TestTextReport::progressPositions_data() {
    QTest::addColumn<int>("records");
    QTest::addColumn<QList<int>>("positions");
    QList<int> everyFour;
    // 100 records give a step of 4 and with it 25 calls.
    for (int p = 4; p <= 100; p += 4)
        everyFour.append(p);
    QTest::newRow("100 records") << 100 << everyFour;
    // 4 div 25 is 0, so the step has to be raised to 1; otherwise there would be no progress at
    // all.
    QTest::newRow("fewer than 25: every record") << 4 << QList<int>{25, 50, 75, 100};
    // 12.5, 37.5, 62.5 and 87.5 round to the even neighbour.
    QTest::newRow("ties to even") << 8 << QList<int>{12, 25, 38, 50, 62, 75, 88, 100};
    // The 25th call comes at record 50 and reports 5000 / 51 = 98.04, so 98. Record 51 brings no
    // further call, and the sequence ends short of 100.
    QTest::newRow("51 records: k = 2")
        << 51 << QList<int>{4,  8,  12, 16, 20, 24, 27, 31, 35, 39, 43, 47, 51,
                            55, 59, 63, 67, 71, 75, 78, 82, 86, 90, 94, 98};
}

void TestTextReport::progressPositions() {
    QFETCH(int, records);
    QFETCH(QList<int>, positions);
    const auto copy = numberedPrivate(records);
    QList<int> seen;
    writeReport(*copy, TextCodePage::Ansi, QString::number(records), [&](int percent) {
        seen.append(percent);
        return true;
    });
    QCOMPARE(seen, positions);
}

void TestTextReport::emptySelectionWritesHeading() {
    const auto copy = makeCopy(DirectoryId::Plants, {});
    bool called = false;
    TextReportWriter::Outcome outcome;
    const QByteArray bytes = writeReport(
        *copy, TextCodePage::Oem, "0 (0,0 Кб)",
        [&](int) {
            called = true;
            return true;
        },
        &outcome);
    QCOMPARE(outcome.result, TextReportWriter::Result::Completed);
    QVERIFY(!called);
    QCOMPARE(bytes.count('\n'), 6);
    // The counter passed in carries a size in brackets, but the Plants heading must show the
    // number alone, directly followed by the line end.
    QVERIFY(bytes.contains(iconvFromUtf8(QStringLiteral(", всего записей: 0\r\n"), "CP866")));
}

void TestTextReport::fullDiskIsReported() {
    const auto copy = numberedPrivate(30);
    // On Linux this device opens normally and refuses every write with "no space left". About 2 KB
    // of report may sit in QFile's buffer until it is flushed, so the writer must also notice an
    // error that appears that late.
    QFile file(QStringLiteral("/dev/full"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    const auto outcome =
        TextReportWriter(TextCodePage::Ansi, Date, "30").write(*copy, file, [](int) {
            return true;
        });
    QCOMPARE(outcome.result, TextReportWriter::Result::Failed);
    QVERIFY2(!outcome.errorText.isEmpty(), "the device's error text is passed on");
}

void TestTextReport::encoderAgreesWithIconv_data() {
    QTest::addColumn<int>("codePage");
    QTest::addColumn<QByteArray>("iconvName");
    QTest::newRow("ANSI") << int(TextCodePage::Ansi) << QByteArray("CP1251");
    QTest::newRow("OEM") << int(TextCodePage::Oem) << QByteArray("CP866");
}

void TestTextReport::encoderAgreesWithIconv() {
    QFETCH(int, codePage);
    QFETCH(QByteArray, iconvName);
    // Every Cyrillic letter, Ё and ё, "№" and the usual punctuation in one record line.
    QString letters = QStringLiteral("Ёё№");
    // The range from А to я is 64 consecutive code points. Ё and ё lie outside it, which is why
    // they are added by hand above.
    for (char16_t c = u'А'; c <= u'я'; ++c)
        letters += QChar(c);
    // 25 characters in a column of 21. Like the 67 letters of the name, they are written whole, so
    // every character under test reaches the output.
    const QString street = QStringLiteral("No. 0123456789 _-.,;:()/\"");
    const auto copy =
        makeCopy(DirectoryId::Private, {{{"fio", letters}, {"phone", "1"}, {"street", street}}});
    const QList<QByteArray> lines =
        writeReport(*copy, static_cast<TextCodePage>(codePage), "1").split('\n');
    const QString expected = letters + pad("1", 8) + pad(street, 21) + pad("", 7) + pad("", 5);
    // The CR is appended before conversion because the split has removed just the LF.
    QCOMPARE(lines[6], iconvFromUtf8(expected + "\r", iconvName.constData()));
}

void TestTextReport::unmappedCharactersKeepTheWidth() {
    // CJK and a character beyond the plane (a surrogate pair) become one "?" each, and the
    // padding counts them as one character.
    const auto copy = makeCopy(DirectoryId::Private,
                               {{{"fio", QStringLiteral("Ли 李 \U0001F600")}, {"phone", "1"}}});
    const QList<QByteArray> lines = writeReport(*copy, TextCodePage::Oem, "1").split('\n');
    // Six characters remain, two letters, two blanks and two question marks, so 15 blanks fill the
    // 21. The QString itself has seven UTF-16 units; counting those would give one blank too few.
    QCOMPARE(lines[6].left(21),
             iconvFromUtf8(QStringLiteral("Ли ? ?"), "CP866") + QByteArray(15, ' '));
    QCOMPARE(lines[6].size(), 62 + 1);
}

QTEST_GUILESS_MAIN(TestTextReport)
#include "test_text_report.moc"
