// The in-memory copy: compact rows, ordering with Russian collation, stable for equal keys,
// names that are not fields refused.
#include "ResultCopy.h"
#include "ResultRows.h"

#include <QAbstractItemModelTester>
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

std::unique_ptr<ResultRows> rowsOf(const QList<QStringList>& values) {
    auto rows = std::make_unique<ResultRows>(5);
    for (const QStringList& row : values)
        rows->appendRow(row);
    return rows;
}

QStringList phonesInOrder(const ResultCopy& copy) {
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
    void modelFollowsAdoptOrderAndClear();
    void appendAndWalkRecords();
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
    ResultCopy copy(privateDirectory());
    copy.adoptRows(rowsOf(arrival()));
    QString error;
    QVERIFY2(copy.setOrderBy(orderBy, &error), qPrintable(error));
    QCOMPARE(copy.orderBy(), orderBy);
    QCOMPARE(phonesInOrder(copy), phones);
}

void TestResultCopy::refusesANameThatIsNotAField() {
    ResultCopy copy(privateDirectory());
    copy.adoptRows(rowsOf(arrival()));
    QString error;
    QVERIFY(copy.setOrderBy(QStringLiteral("street"), &error));
    const QStringList before = phonesInOrder(copy);
    QVERIFY(!copy.setOrderBy(QStringLiteral("street;plant"), &error));
    QVERIFY(error.contains(QStringLiteral("plant")));
    QVERIFY(!copy.setOrderBy(QStringLiteral("street bldg"), &error));
    QCOMPARE(copy.orderBy(), QStringLiteral("street"));
    QCOMPARE(phonesInOrder(copy), before);
}

void TestResultCopy::modelFollowsAdoptOrderAndClear() {
    ResultCopy copy(privateDirectory());
    QAbstractItemModelTester tester(&copy, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QCOMPARE(copy.rowCount(), 0);
    QCOMPARE(copy.columnCount(), 5);
    QCOMPARE(copy.headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(), QStringLiteral("ФИО"));
    QCOMPARE(copy.headerData(4, Qt::Horizontal, Qt::UserRole).toString(), QStringLiteral("aprt"));

    copy.adoptRows(rowsOf(arrival()));
    QCOMPARE(copy.rowCount(), 12);
    QCOMPARE(copy.data(copy.index(2, 2), Qt::DisplayRole).toString(), QStringLiteral("Ё"));
    QVERIFY(!copy.data(copy.index(2, 2), Qt::DecorationRole).isValid());
    QString error;
    QVERIFY(copy.setOrderBy(QStringLiteral("phone"), &error));
    QCOMPARE(copy.data(copy.index(2, 1), Qt::DisplayRole).toString(), QStringLiteral("11"));

    // A new copy arrives in its order of arrival, whatever the table was ordered by.
    copy.adoptRows(rowsOf(arrival().mid(0, 3)));
    QCOMPARE(copy.orderBy(), QString());
    QCOMPARE(phonesInOrder(copy), (QStringList{"1", "2", "3"}));

    copy.clear();
    QCOMPARE(copy.rowCount(), 0);
    QCOMPARE(copy.value(0, 0), QString());
}

void TestResultCopy::appendAndWalkRecords() {
    ResultCopy copy(privateDirectory());
    QAbstractItemModelTester tester(&copy, QAbstractItemModelTester::FailureReportingMode::QtTest);
    copy.appendRecord({"Б", "2", "", "", ""});
    copy.appendRecord({"А", "1"}); // short rows get empty cells
    QString error;
    QVERIFY(copy.setOrderBy(QStringLiteral("fio"), &error));
    copy.appendRecord({"В", "3", "", "", ""});
    QList<QStringList> walked;
    QVERIFY(copy.forEachRecord(
        [&walked](qint64 index, const QStringList& values) {
            walked << values;
            return index < 1; // stop after the second record
        },
        &error));
    QCOMPARE(walked, (QList<QStringList>{{"А", "1", "", "", ""}, {"Б", "2", "", "", ""}}));
    QCOMPARE(copy.recordCount(), 3);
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
    ResultCopy copy(privateDirectory());
    copy.adoptRows(std::move(rows));
    QString error;
    QVERIFY(copy.setOrderBy(QStringLiteral("fio;aprt"), &error));
    QVERIFY2(copy.memoryBytes() <= 3 * textBytes,
             qPrintable(QStringLiteral("%1 bytes for %2 bytes of text")
                            .arg(copy.memoryBytes())
                            .arg(textBytes)));
    QCOMPARE(copy.value(0, 0), QStringLiteral("КУЗНЕЦОВА 0 А.А."));
}

QTEST_GUILESS_MAIN(TestResultCopy)
#include "test_result_copy.moc"
