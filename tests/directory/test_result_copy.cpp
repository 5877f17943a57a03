// The in-memory copy: compact rows, ordering with Russian collation, stable for equal keys,
// names that are not fields refused, a sort never touching the snapshot being read.
#include "ResultCopy.h"
#include "ResultRows.h"

#include <QTest>

namespace {

const DirectoryDescription& privateDirectory() {
    return directoryDescription(DirectoryId::Private);
}

// fio, phone, street, bldg, aprt
const QList<QStringList>& arrival() {
    static const QList<QStringList> rows{
        {"ЖУКОВ", "1", "ЖУКОВА", "3/1", "1"},    {"ЕГОРОВ", "2", "ЕЛЬНИКОВАЯ", "12", "2"},
        {"ЁЖИКОВ", "3", "Ё", "1", "3"},          {"ЕЖОВ", "4", "Е", "10", "4"},
        {"ЖАРОВ", "5", "Ж", "12А", "5"},         {"ЁЛКИН", "6", "ЁЛОЧНАЯ", "1", "6"},
        {"АБРАМОВ", "7", "АБВ", "2", "7"},       {"ЯКОВЛЕВ", "8", "ЯБЛОЧНАЯ", "1", "8"},
        {"ЕФИМОВ", "9", "ЕЛЬНИКОВАЯ", "1", "9"}, {"иванов", "10", "садовая", "1", "10"},
        {"ИВАНОВ", "11", "САДИК", "1", "11"},    {"ИВАНОВ", "12", "САМАРА", "1", "12"},
    };
    return rows;
}

std::shared_ptr<const ResultCopy> copyOf(const QList<QStringList>& values) {
    return ResultCopy::fromRecords(privateDirectory(), values);
}

QStringList phonesInOrder(const Selection& copy) {
    QStringList phones;
    for (qint64 r = 0; r < copy.recordCount(); ++r)
        phones << copy.value(r, 1);
    return phones;
}

} // namespace

class TestResultCopy : public QObject {
    Q_OBJECT
private slots:
    void ordersWithRussianCollation_data();
    void ordersWithRussianCollation();
    void refusesANameThatIsNotAField();
    void sortingLeavesTheSnapshotBeingRead();
    void walksRecordsAndStopsEarly();
    void staysCompact();
};

void TestResultCopy::ordersWithRussianCollation_data() {
    QTest::addColumn<QString>("orderBy");
    QTest::addColumn<QStringList>("phones");
    // Ё sorts after Е and before Ж; within words, as in a Russian dictionary, Ё weighs as Е.
    QTest::newRow("street") << "street" << QStringList{"7", "4", "3",  "6",  "2",  "9",
                                                       "5", "1", "11", "10", "12", "8"};
    // Equal streets keep their order of arrival (2 before 9); with a second key they do not.
    QTest::newRow("street then bldg")
        << "street;bldg"
        << QStringList{"7", "4", "3", "6", "9", "2", "5", "1", "11", "10", "12", "8"};
    // Case is ignored: "иванов" and "ИВАНОВ" are equal keys and keep their arrival order.
    QTest::newRow("fio, equal keys stable")
        << "fio" << QStringList{"7", "2", "3", "4", "6", "9", "5", "1", "10", "11", "12", "8"};
    QTest::newRow("names without regard to case, empty pieces skipped")
        << ";STREET;;"
        << QStringList{"7", "4", "3", "6", "2", "9", "5", "1", "11", "10", "12", "8"};
    QTest::newRow("empty order is arrival")
        << "" << QStringList{"1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12"};
}

void TestResultCopy::ordersWithRussianCollation() {
    QFETCH(QString, orderBy);
    QFETCH(QStringList, phones);
    QString error;
    const auto ordered = copyOf(arrival())->orderedBy(orderBy, &error);
    QVERIFY2(ordered, qPrintable(error));
    QCOMPARE(ordered->orderBy(), orderBy);
    QCOMPARE(phonesInOrder(*ordered), phones);
}

void TestResultCopy::refusesANameThatIsNotAField() {
    const auto copy = copyOf(arrival());
    QString error;
    QVERIFY(!copy->orderedBy(QStringLiteral("street;plant"), &error));
    QVERIFY(error.contains(QStringLiteral("plant")));
    QVERIFY(!copy->orderedBy(QStringLiteral("street bldg"), &error));
    QCOMPARE(copy->orderBy(), QString());
    QCOMPARE(phonesInOrder(*copy), phonesInOrder(*copyOf(arrival())));
}

void TestResultCopy::sortingLeavesTheSnapshotBeingRead() {
    // A reader holds the copy in arrival order while the grid is sorted twice: it keeps its
    // rows and its order, and the sorted snapshots share the rows instead of copying them.
    const auto reading = copyOf(arrival());
    QString error;
    const auto byStreet = reading->orderedBy(QStringLiteral("street"), &error);
    const auto byPhone = byStreet->orderedBy(QStringLiteral("phone"), &error);
    QVERIFY(byStreet && byPhone);
    QCOMPARE(phonesInOrder(*reading),
             (QStringList{"1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12"}));
    QCOMPARE(byStreet->value(0, 1), QStringLiteral("7"));
    QCOMPARE(byPhone->value(2, 1), QStringLiteral("11")); // text order: 1, 10, 11, 12, 2...
    QCOMPARE(byStreet->cell(0, 0).data(), reading->cell(6, 0).data());
    QVERIFY(!reading->value(99, 0).size());
    QVERIFY(reading->cell(0, 7).empty());
}

void TestResultCopy::walksRecordsAndStopsEarly() {
    const auto copy = copyOf({{"Б", "2", "", "", ""}, {"А", "1"}, {"В", "3", "", "", ""}});
    QString error;
    const auto ordered = copy->orderedBy(QStringLiteral("fio"), &error);
    QList<QStringList> walked;
    ordered->forEachRecord([&walked](qint64 index, const QStringList& values) {
        walked << values;
        return index < 1; // stop after the second record
    });
    // Short rows get empty cells.
    QCOMPARE(walked, (QList<QStringList>{{"А", "1", "", "", ""}, {"Б", "2", "", "", ""}}));
    QStringList utf8Phones;
    ordered->forEachRecordUtf8([&](qint64, const std::string_view* values) {
        utf8Phones << QString::fromUtf8(values[1].data(), qsizetype(values[1].size()));
        return true;
    });
    QCOMPARE(utf8Phones, (QStringList{"1", "2", "3"}));
    QCOMPARE(copy->recordCount(), 3);
}

void TestResultCopy::staysCompact() {
    // Realistic rows: Cyrillic names and streets, two bytes a letter in UTF-8.
    auto rows = std::make_unique<ResultRows>(5);
    for (int i = 0; i < 200000; ++i) {
        rows->appendRow({QStringLiteral("КУЗНЕЦОВА %1 А.А.").arg(i % 1000),
                         QString::number(2000000 + i), QStringLiteral("ПЕРВОМАЙСКАЯ"),
                         QString::number(i % 90), QString::number(i % 300)});
    }
    rows->squeeze();
    const qint64 textBytes = rows->textBytes();
    const auto unordered = std::make_shared<ResultCopy>(privateDirectory(), std::move(rows));
    QString error;
    const auto copy = unordered->orderedBy(QStringLiteral("fio;aprt"), &error);
    QVERIFY(copy);
    QVERIFY2(copy->memoryBytes() <= 3 * textBytes,
             qPrintable(QStringLiteral("%1 bytes for %2 bytes of text")
                            .arg(copy->memoryBytes())
                            .arg(textBytes)));
    QCOMPARE(copy->value(0, 0), QStringLiteral("КУЗНЕЦОВА 0 А.А."));
}

QTEST_GUILESS_MAIN(TestResultCopy)
#include "test_result_copy.moc"
