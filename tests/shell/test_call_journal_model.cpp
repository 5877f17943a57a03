// The journal window's model over a journal of many calls, in a real grid: it passes Qt's
// model tester while it reads, scrolls and takes new calls; it holds a few screens, not the
// journal; a screen not read yet shows as loading until it comes; a call that arrives is one
// inserted row and each of its searches one changed row, never a reset; and a filter by a
// part of a number gives what the journal holds.
#include "CallJournal.h"
#include "CallJournalModel.h"
#include "CallJournalTable.h"
#include "JournalCalls.h"

#include <QAbstractItemModelTester>
#include <QScrollBar>
#include <QTableView>
#include <QTemporaryDir>
#include <QtTest>

namespace {

constexpr int LongWaitMs = 60000;
constexpr qint64 StoredCalls = 5000;

QString numberOf(qint64 i) {
    return QString::number(1000000 + i * 7);
}

QString shown(QAbstractItemModel* model, int row, int column) {
    return model->data(model->index(row, column)).toString();
}

} // namespace

class CallJournalModelTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void readsOneScreenAtATimeAsTheGridScrolls();
    void aNewCallIsOneInsertedRowAndItsSearchesChangedRows();
    void filtersByAPartOfTheNumber_data();
    void filtersByAPartOfTheNumber();

private:
    QString copyOfJournal(const QString& name);

    QTemporaryDir m_dir;
    QString m_filled;
    QDateTime m_newest;
};

void CallJournalModelTest::initTestCase() {
    QVERIFY(m_dir.isValid());
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    m_newest = QDateTime::currentDateTimeUtc().addSecs(-60);
    m_filled = m_dir.filePath("filled.db");
    const QString error = fillJournal(m_filled, StoredCalls, m_newest, numberOf);
    QVERIFY2(error.isEmpty(), qPrintable(error));
}

QString CallJournalModelTest::copyOfJournal(const QString& name) {
    const QString path = m_dir.filePath(name);
    QFile::copy(m_filled, path);
    return path;
}

void CallJournalModelTest::readsOneScreenAtATimeAsTheGridScrolls() {
    CallJournal journal(copyOfJournal("scroll.db"));
    CallJournalModel model(&journal);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QTableView grid;
    grid.setModel(&model);
    grid.resize(700, 400);
    grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grid));

    QSignalSpy shownReadings(&model, &CallJournalModel::readingShown);
    model.setFilter({});
    QVERIFY(shownReadings.wait(LongWaitMs));
    QCOMPARE(shownReadings[0][0].toString(), QString());
    QCOMPARE(model.total(), StoredCalls);
    QCOMPARE(model.rowCount(), int(StoredCalls));
    QCOMPARE(shown(&model, 0, 1), numberOf(0));
    QCOMPARE(shown(&model, 0, 2), QString("стартер (ttyS0)"));
    QCOMPARE(shown(&model, 0, 5), QString("ИВАНОВ 0"));

    // The last row is not read with the first screen: loading, then read as it is shown.
    const int last = int(StoredCalls) - 1;
    QVERIFY(!model.callAt(last));
    QCOMPARE(shown(&model, last, 0), CallJournalModel::LoadingText);
    grid.scrollToBottom();
    QTRY_COMPARE_WITH_TIMEOUT(shown(&model, last, 1), numberOf(last), LongWaitMs);
    // Every screen between is read once shown, and only a few are held at a time.
    for (int row = 0; row < StoredCalls; row += CallJournalModel::ScreenRows / 2) {
        grid.scrollTo(model.index(row, 0));
        QTRY_COMPARE_WITH_TIMEOUT(shown(&model, row, 1), numberOf(row), LongWaitMs);
    }
    int held = 0;
    for (int row = 0; row < StoredCalls; ++row)
        held += model.callAt(row) != nullptr;
    QVERIFY2(held <= CallJournalModel::KeptScreens * CallJournalModel::ScreenRows,
             qPrintable(QString::number(held)));
}

void CallJournalModelTest::aNewCallIsOneInsertedRowAndItsSearchesChangedRows() {
    CallJournal journal(copyOfJournal("new-call.db"));
    CallJournalModel model(&journal);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QSignalSpy shownReadings(&model, &CallJournalModel::readingShown);
    model.setFilter({});
    QVERIFY(shownReadings.wait(LongWaitMs));
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);

    CallRecord call;
    call.receivedAt = QDateTime::currentDateTimeUtc();
    call.number = "5551234";
    call.searches = {{"Private", DirectorySearchRecord::State::Searching, 0, {}},
                     {"Plants", DirectorySearchRecord::State::Searching, 0, {}}};
    const int key = journal.recordCall(call);
    QTRY_COMPARE_WITH_TIMEOUT(inserted.size(), 1, LongWaitMs);
    QCOMPARE(inserted[0][1].toInt(), 0);
    QCOMPARE(inserted[0][2].toInt(), 0);
    QCOMPARE(model.total(), StoredCalls + 1);
    QCOMPARE(shown(&model, 0, 1), QString("5551234"));
    QCOMPARE(shown(&model, 0, 3), QString("ищется"));
    QCOMPARE(shown(&model, 1, 1), numberOf(0)); // the rows read before moved down by one
    QCOMPARE(changed.size(), 0);

    journal.recordSearch(key, {"Private", DirectorySearchRecord::State::Found, 3, "ПЕТРОВ"});
    journal.recordSearch(key, {"Plants", DirectorySearchRecord::State::Failed, 0, {}});
    QTRY_COMPARE_WITH_TIMEOUT(changed.size(), 2, LongWaitMs);
    for (const QList<QVariant>& change : changed) {
        QCOMPARE(change[0].toModelIndex().row(), 0);
        QCOMPARE(change[1].toModelIndex().row(), 0);
    }
    QCOMPARE(shown(&model, 0, 3), QString("3"));
    QCOMPARE(shown(&model, 0, 4), QString("ошибка"));
    QCOMPARE(shown(&model, 0, 5), QString("ПЕТРОВ"));
    // A call the filter does not keep changes nothing.
    model.setFilter({"999999", {}});
    QVERIFY(shownReadings.wait(LongWaitMs));
    inserted.clear();
    journal.recordCall(call);
    journal.waitForPendingWrites();
    QTest::qWait(50);
    QCOMPARE(inserted.size(), 0);
    QCOMPARE(resets.size(), 1); // the new filter's reading alone
}

void CallJournalModelTest::filtersByAPartOfTheNumber_data() {
    QTest::addColumn<QString>("part");
    QTest::addColumn<qint64>("expected");
    qint64 holding777 = 0, holding00 = 0, holding4 = 0;
    for (qint64 i = 0; i < StoredCalls; ++i) {
        holding777 += numberOf(i).contains("777");
        holding00 += numberOf(i).contains("00");
        holding4 += numberOf(i).contains("4");
    }
    QTest::newRow("three digits, through the index") << "777" << holding777;
    QTest::newRow("the whole number") << numberOf(4321) << qint64(1);
    QTest::newRow("two digits") << "00" << holding00;
    QTest::newRow("one digit") << "4" << holding4;
    QTest::newRow("percent is a letter") << "0%0" << qint64(0);
    QTest::newRow("quote") << "1\"2" << qint64(0);
    QTest::newRow("none") << "" << StoredCalls;
}

void CallJournalModelTest::filtersByAPartOfTheNumber() {
    QFETCH(QString, part);
    QFETCH(qint64, expected);
    CallJournal journal(m_filled);
    CallJournalModel model(&journal);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QSignalSpy shownReadings(&model, &CallJournalModel::readingShown);
    model.setFilter({part, {}});
    QVERIFY(shownReadings.wait(LongWaitMs));
    QCOMPARE(model.total(), expected);
    const QList<CallRecord> all = journalCalls(&journal, {part, {}});
    QCOMPARE(all.size(), expected);
    for (int row = 0; row < std::min<qint64>(expected, CallJournalModel::ScreenRows); ++row)
        QCOMPARE(shown(&model, row, 1), all[row].number);
}

QTEST_MAIN(CallJournalModelTest)
#include "test_call_journal_model.moc"
