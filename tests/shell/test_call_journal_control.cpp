// The call journal's control on its own, over two plain pages: the journal window made once
// at its first use and opened by the journal button, its "search again" and help going to
// the hooks, and a journal that cannot be written told once, never over a report's walk.
#include "CallJournalControl.h"

#include "CallJournal.h"
#include "CallJournalModel.h"
#include "CallJournalWindow.h"
#include "CallRecorder.h"
#include "DirectoryPagesFixture.h"
#include "OutputProgressWindow.h"
#include "RecordedBoxes.h"
#include "ReportSaveDialog.h"
#include "ResultCopy.h"
#include "ShellTestEnvironment.h"

#include <QFile>
#include <QPushButton>
#include <QSpinBox>
#include <QtTest>
#include <memory>

namespace {

// The control with the settings page's two controls and the output's windows as plain
// widgets, and what reached its hooks.
struct JournalControlAlone {
    explicit JournalControlAlone(const QString& journalPath) {
        progressWindow = new OutputProgressWindow(&pages.window);
        saveDialog = new ReportSaveDialog(&pages.window);
        control = std::make_unique<CallJournalControl>(
            journalPath, pages.pages,
            CallJournalControl::Hooks{[this](const QString& number) { searched << number; },
                                      [this](int topic) { topics << topic; }, &journalButton,
                                      &keepDays, progressWindow, saveDialog},
            &pages.window);
    }

    // A received call that no directory searches.
    void receive(const QString& number) {
        control->recorder()->beginCall(number, {}, {false, false});
        control->recorder()->endCall();
    }

    DirectoryPagesFixture pages;
    QPushButton journalButton;
    QSpinBox keepDays;
    OutputProgressWindow* progressWindow;
    ReportSaveDialog* saveDialog;
    std::unique_ptr<CallJournalControl> control;
    QStringList searched;
    QList<int> topics;
};

int warningsShown() {
    int warnings = 0;
    for (const RecordedBoxes::Shown& box : RecordedBoxes::shownBoxes())
        warnings += box.kind == MessageBoxes::Kind::Warning;
    return warnings;
}

} // namespace

class CallJournalControlTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();

    void windowIsMadeOnceAndReachesTheHooks();
    void unwritableJournalIsToldOnceAfterTheWalk();
    void unreachableServerJournalIsToldOnceAndCallsStayLocal();

private:
    QTemporaryDir m_dir;
};

void CallJournalControlTest::initTestCase() {
    QVERIFY(m_dir.isValid());
    ShellTestEnvironment::prepare(m_dir);
    RecordedBoxes::answerAutomatically(true);
}

void CallJournalControlTest::cleanup() {
    RecordedBoxes::clearShownBoxes();
}

void CallJournalControlTest::windowIsMadeOnceAndReachesTheHooks() {
    JournalControlAlone alone(m_dir.filePath(QStringLiteral("calls-window.db")));
    alone.receive(QStringLiteral("777777"));
    alone.control->closeWindow(); // nothing to close yet, and nothing made for it
    QVERIFY(alone.pages.window.findChildren<CallJournalWindow*>().isEmpty());

    alone.journalButton.click();
    CallJournalWindow* window = alone.control->window();
    QVERIFY(window->isVisible());
    QCOMPARE(alone.pages.window.findChildren<CallJournalWindow*>(),
             QList<CallJournalWindow*>{window});
    alone.control->showWindow();
    QCOMPARE(alone.control->window(), window);

    QTRY_COMPARE_WITH_TIMEOUT(window->calls()->total(), 1, 60000);
    QTRY_VERIFY(window->calls()->callAt(0));
    window->searchAgain(0);
    QCOMPARE(alone.searched, QStringList{"777777"});
    QTest::keyClick(window, Qt::Key_F1);
    QCOMPARE(alone.topics, QList<int>{CallJournalWindow::HelpTopic});

    alone.control->closeWindow();
    QVERIFY(!window->isVisible());
    QCOMPARE(warningsShown(), 0);
}

void CallJournalControlTest::unwritableJournalIsToldOnceAfterTheWalk() {
    const QString path = m_dir.filePath(QStringLiteral("calls-corrupt.db"));
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(8192, '\x7f'));
    }
    JournalControlAlone alone(path);
    // A report's walk is under way: the warning waits for its progress window to go.
    QSignalSpy failures(alone.control->journal(), &CallJournal::writeFailed);
    alone.progressWindow->show();
    alone.receive(QStringLiteral("5551234"));
    alone.receive(QStringLiteral("1234567"));
    QTRY_COMPARE_WITH_TIMEOUT(failures.count(), 2, 60000);
    QTest::qWait(700); // longer than the warning's retry
    QCOMPARE(warningsShown(), 0);

    alone.progressWindow->hide();
    QTRY_COMPARE_WITH_TIMEOUT(warningsShown(), 1, 60000);
    const RecordedBoxes::Shown warning = RecordedBoxes::shownBoxes().first();
    QVERIFY(warning.text.startsWith(QStringLiteral("Не удаётся записать журнал звонков ") + path));
    QVERIFY(warning.text.endsWith(
        QStringLiteral("Номера ищутся как прежде, но звонки в журнал не попадают.")));
    // Later failures are not told again.
    alone.receive(QStringLiteral("345678"));
    QTRY_COMPARE_WITH_TIMEOUT(failures.count(), 3, 60000);
    QTest::qWait(700);
    QCOMPARE(warningsShown(), 1);
}

void CallJournalControlTest::unreachableServerJournalIsToldOnceAndCallsStayLocal() {
    const QString path = m_dir.filePath(QStringLiteral("calls-room.db"));
    JournalControlAlone alone(path);
    alone.control->journal()->setServer(QStringLiteral("postgresql://desk@/room?host=") +
                                            m_dir.filePath(QStringLiteral("no-server")),
                                        QStringLiteral("Пульт 3"));
    alone.receive(QStringLiteral("5557777"));
    alone.receive(QStringLiteral("5558888"));
    QTRY_COMPARE_WITH_TIMEOUT(warningsShown(), 1, 60000);
    const RecordedBoxes::Shown warning = RecordedBoxes::shownBoxes().first();
    QVERIFY2(warning.text.startsWith(
                 QStringLiteral("Общий журнал звонков на сервере не принимает звонки:\r\n")),
             qPrintable(warning.text));
    QVERIFY(warning.text.contains(QStringLiteral("room")));
    QVERIFY(warning.text.endsWith(QStringLiteral(
        "Звонки записываются в журнал этого пульта и уйдут на сервер, когда он их примет.")));
    // The operator's journal shows both calls; the sender's retries are not told again.
    alone.control->showWindow();
    QTRY_COMPARE_WITH_TIMEOUT(alone.control->window()->calls()->rowCount(), 2, 60000);
    QTest::qWait(1600); // the sender has tried twice more meanwhile
    QCOMPARE(warningsShown(), 1);
}

QTEST_MAIN(CallJournalControlTest)
#include "test_call_journal_control.moc"
