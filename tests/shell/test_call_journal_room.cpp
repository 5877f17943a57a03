// The journal window of a desk in a room: with a server journal (a throwaway PostgreSQL
// cluster this test starts) "все пульты" shows every desk's calls from the server with a
// desk column, "этот пульт" this desk's own; without one there is no choice to make.
#include "CallJournal.h"
#include "CallJournalWindow.h"
#include "CodePage.h"
#include "OutputProgressWindow.h"
#include "PgCluster.h"
#include "RecordedBoxes.h"
#include "ReportActions.h"
#include "ReportSaveDialog.h"
#include "ResultCopy.h"
#include "ShellTestEnvironment.h"

#include <QClipboard>
#include <QComboBox>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTableView>
#include <QtTest>

namespace {

constexpr int LongWaitMs = 60000;

// The age decides the order under test: the grid lists newest first, so a call 10 seconds old
// stands above one 20 seconds old.
CallRecord callOf(const QString& number, int secondsAgo) {
    CallRecord call;
    call.receivedAt = QDateTime::currentDateTimeUtc().addSecs(-secondsAgo);
    call.number = number;
    return call;
}

// What the grid shows in a column, row by row.
QStringList column(const CallJournalWindow& window, int index) {
    const QAbstractItemModel* model = window.grid()->model();
    QStringList values;
    for (int row = 0; row < model->rowCount(); ++row)
        values << model->index(row, index).data().toString();
    return values;
}

QString title(const CallJournalWindow& window, int index) {
    return window.grid()->model()->headerData(index, Qt::Horizontal).toString();
}

} // namespace

// The tests share one database cluster, started before the first and stopped after the last, while
// each journal gets a file of its own under m_dir. A test that leaves calls on the server changes
// the count and rows that a later test on the same cluster would see.
class CallJournalRoomTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void allDesksShowsTheRoomsCallsWithTheirDesks();
    void withoutAServerThereIsNoChoice();

private:
    // Start and stop must name the same folder, so m_socketFolder has to be set before the first
    // call.
    bool cluster(const QString& action) { return runPgCluster({action, m_socketFolder}); }
    QString serverCount();

    QTemporaryDir m_dir;
    QString m_socketFolder;
};

// Opens a new connection on each call and returns a null string when opening or querying fails. A
// polling caller therefore just tries again, for instance while the table does not exist yet.
QString CallJournalRoomTest::serverCount() {
    QString count;
    {
        // The inner scope destroys the query and the handle before removeDatabase, which otherwise
        // warns that the connection is still in use.
        QSqlDatabase db =
            QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), QStringLiteral("count"));
        // A host name that begins with a slash is taken by the PostgreSQL client as the folder of
        // a Unix socket.
        db.setHostName(m_socketFolder);
        db.setUserName(QStringLiteral("postgres"));
        db.setDatabaseName(QStringLiteral("postgres"));
        QSqlQuery query(db);
        if (db.open() && query.exec(QStringLiteral("select count(*) from quorvex_calls")) &&
            query.next())
            count = query.value(0).toString();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("count"));
    return count;
}

void CallJournalRoomTest::initTestCase() {
    QVERIFY(m_dir.isValid());
    ShellTestEnvironment::prepare(m_dir);
    RecordedBoxes::answerAutomatically(true);
    // The process id keeps runs at the same time apart, and the short path stays within the small
    // length limit of Unix socket names.
    m_socketFolder =
        QStringLiteral("/tmp/quorvex-pg-room-%1").arg(QCoreApplication::applicationPid());
    QVERIFY(cluster(QStringLiteral("start")));
}

void CallJournalRoomTest::cleanupTestCase() {
    // QtTest runs this even when initTestCase failed; the folder is still empty if it failed
    // before choosing one.
    if (!m_socketFolder.isEmpty())
        cluster(QStringLiteral("stop"));
}

void CallJournalRoomTest::allDesksShowsTheRoomsCallsWithTheirDesks() {
    const QString uri = QStringLiteral("postgresql://postgres@/postgres?host=") + m_socketFolder;
    CallJournal here(m_dir.filePath(QStringLiteral("here/calls.db")));
    CallJournal there(m_dir.filePath(QStringLiteral("there/calls.db")));
    here.setServer(uri, QStringLiteral("Пульт 1"));
    there.setServer(uri, QStringLiteral("Пульт 2"));
    here.recordCall(callOf(QStringLiteral("5551111"), 20));
    there.recordCall(callOf(QStringLiteral("5552222"), 10));
    // Recording does not wait for the server, so the window opens only once both calls are stored
    // there.
    QTRY_COMPARE_WITH_TIMEOUT(serverCount(), QStringLiteral("2"), LongWaitMs);

    QWidget parent;
    // The parent is declared before the window, so the window is destroyed first and leaves the
    // parent's child list.
    auto* progress = new OutputProgressWindow(&parent);
    auto* saveDialog = new ReportSaveDialog(&parent);
    CallJournalWindow window(&here, progress, saveDialog, {}, &parent);
    window.show();
    auto* scope = window.findChild<QComboBox*>(QStringLiteral("DeskScopeBox"));
    QVERIFY(scope && scope->isVisible());
    QCOMPARE(scope->currentText(), QStringLiteral("этот пульт"));
    QTRY_COMPARE_WITH_TIMEOUT(column(window, 1), QStringList{"5551111"}, LongWaitMs);
    QCOMPARE(title(window, 1), QStringLiteral("Номер"));

    // The operator picks every desk, as with the keyboard.
    scope->setFocus();
    QTest::keyClick(scope, Qt::Key_Down);
    QCOMPARE(scope->currentText(), QStringLiteral("все пульты"));
    // The desk takes column 1 and moves the number to column 2, so the same index now reads desks:
    // the call from 10 seconds ago, then the one from 20.
    QTRY_COMPARE_WITH_TIMEOUT(column(window, 1), (QStringList{"Пульт 2", "Пульт 1"}), LongWaitMs);
    QCOMPARE(title(window, 1), QStringLiteral("Пульт"));
    QCOMPARE(column(window, 2), (QStringList{"5552222", "5551111"}));
    QCOMPARE(window.grid()->model()->rowCount(), 2);

    // A desk's new call shows without a change at this desk.
    there.recordCall(callOf(QStringLiteral("5553333"), 0));
    // The call was recorded through the other journal object, so it can reach this window only by
    // way of the server.
    QTRY_COMPARE_WITH_TIMEOUT(column(window, 2), (QStringList{"5553333", "5552222", "5551111"}),
                              LongWaitMs);

    // The room's text report and clipboard copy have the desk column too.
    QSignalSpy finished(window.output(), &ReportActions::outputFinished);
    const QString report = m_dir.filePath(QStringLiteral("room-report"));
    QCOMPARE(window.output()->writeTextReportTo(report, TextCodePage::Ansi), report + ".txt");
    // The wait counts only signals sent after it begins, so this relies on the output finishing
    // from the event loop, not inside the call above.
    QVERIFY(finished.wait(LongWaitMs));
    QFile file(report + ".txt");
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QStringList lines =
        QString::fromStdString(CodePage::toUtf8(file.readAll().toStdString(), CodePage::Ansi))
            .split(QStringLiteral("\r\n"));
    // The desk heading stands between a time column 20 characters wide and the number, padded to
    // 17. A missing line reads as empty and fails the check instead of going out of range.
    QVERIFY2(lines.value(3).startsWith(QStringLiteral("Время").leftJustified(20) +
                                       QStringLiteral("Пульт").leftJustified(17) +
                                       QStringLiteral("Номер")),
             qPrintable(lines.value(3)));
    // The first call row is the newest, 5553333 from the second desk; the pattern accepts any
    // padding between columns.
    QVERIFY2(
        lines.value(6).contains(QRegularExpression(QStringLiteral(" Пульт 2 +5553333 +стартер"))),
        qPrintable(lines.value(6)));
    window.output()->copyToClipboard();
    QVERIFY(finished.wait(LongWaitMs));
    QVERIFY2(QGuiApplication::clipboard()->text().contains(QStringLiteral("Пульт 1")),
             qPrintable(QGuiApplication::clipboard()->text()));
    // The count is taken after the copy too, so it also shows that copying opened no box.
    QCOMPARE(RecordedBoxes::shownBoxes().size(), 1); // the report's confirmation
    QCOMPARE(RecordedBoxes::shownBoxes().first().kind, MessageBoxes::Kind::Information);

    QTest::keyClick(scope, Qt::Key_Up);
    QTRY_COMPARE_WITH_TIMEOUT(column(window, 1), QStringList{"5551111"}, LongWaitMs);
    QCOMPARE(title(window, 1), QStringLiteral("Номер"));
}

void CallJournalRoomTest::withoutAServerThereIsNoChoice() {
    CallJournal alone(m_dir.filePath(QStringLiteral("alone/calls.db")));
    alone.recordCall(callOf(QStringLiteral("5554444"), 0));
    QWidget parent;
    CallJournalWindow window(&alone, new OutputProgressWindow(&parent),
                             new ReportSaveDialog(&parent), {}, &parent);
    window.show();
    QTRY_COMPARE_WITH_TIMEOUT(column(window, 1), QStringList{"5554444"}, LongWaitMs);
    // The box exists but stays hidden. The check means something only after show(), since a child
    // of an unshown window is never visible.
    QVERIFY(!window.findChild<QComboBox*>(QStringLiteral("DeskScopeBox"))->isVisible());
}

QTEST_MAIN(CallJournalRoomTest)
#include "test_call_journal_room.moc"
