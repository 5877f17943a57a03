// The example control files of docs/caller-id.md, taken from the page as they stand and run
// by the real ringbridge against a simulated modem of their kind, under an English and a
// Russian locale: an example that does not work as printed fails here.
#include "PackagingSupport.h"

#include "ModemSimulator.h"
#include "RingbridgeProcess.h"
#include "ShellListener.h"
#include "TempFolder.h"

#include <QFile>
#include <QRegularExpression>
#include <QTest>

#include <sys/stat.h>

namespace {

struct ControlFileExample {
    QString title;
    QString text;
    QString callerIdLine; // the modem's report of the number, e.g. "NMBR = 5551234"
    QString number;
};

QList<ControlFileExample> controlFileExamples() {
    QFile page(sourceDirectory() + QStringLiteral("/docs/caller-id.md"));
    if (!page.open(QIODevice::ReadOnly))
        return {};
    const QString text = QString::fromUtf8(page.readAll());
    static const QRegularExpression block(
        QStringLiteral("```ini\\n(; Ringbridge\\.ctl: ([^\\n]*)\\n.*?)```"),
        QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression report(QStringLiteral("\"(NMBR ?= ?(\\d+))\""));
    QList<ControlFileExample> examples;
    for (const QRegularExpressionMatch& match : block.globalMatch(text)) {
        const QRegularExpressionMatch form = report.match(match.captured(2));
        examples.append({match.captured(2).section(',', 0, 0), match.captured(1), form.captured(1),
                         form.captured(2)});
    }
    return examples;
}

// The value of a key's line, as the example writes it.
QString exampleValue(const QString& text, const QString& key) {
    const QRegularExpression line(QStringLiteral("^%1=(.*)$").arg(QRegularExpression::escape(key)),
                                  QRegularExpression::MultilineOption);
    return line.match(text).captured(1);
}

// The example with its outside paths moved into the test's folder; every other line as
// printed.
QString adapted(QString text, const TempFolder& folder) {
    text.replace(
        QRegularExpression(QStringLiteral("^T-MAILCTL=.+$"), QRegularExpression::MultilineOption),
        QStringLiteral("T-MAILCTL=") + QString::fromStdString(folder.file("T-Mail.ctl")));
    text.replace(
        QRegularExpression(QStringLiteral("^ANSWERFLAG=.+$"), QRegularExpression::MultilineOption),
        QStringLiteral("ANSWERFLAG=") + QString::fromStdString(folder.file("answer.flg")));
    return text;
}

} // namespace

class CallerIdExamplesTest : public QObject {
    Q_OBJECT

private slots:
    void thePageShowsBothReportForms();
    void exampleHandsTheNumberToTheShell_data();
    void exampleHandsTheNumberToTheShell();
};

void CallerIdExamplesTest::thePageShowsBothReportForms() {
    const QList<ControlFileExample> examples = controlFileExamples();
    QStringList forms;
    for (const ControlFileExample& example : examples) {
        QVERIFY2(!example.number.isEmpty(), qPrintable(example.title));
        forms.append(example.callerIdLine.section(QRegularExpression(QStringLiteral("\\d")), 0, 0));
    }
    QVERIFY2(forms.contains(QStringLiteral("NMBR = ")), qPrintable(forms.join('|')));
    QVERIFY2(forms.contains(QStringLiteral("NMBR=")), qPrintable(forms.join('|')));
}

void CallerIdExamplesTest::exampleHandsTheNumberToTheShell_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("callerIdLine");
    QTest::addColumn<QString>("number");
    QTest::addColumn<QString>("locale");
    for (const ControlFileExample& example : controlFileExamples())
        for (const char* locale : {"C.UTF-8", "ru_RU.UTF-8"})
            QTest::newRow(qPrintable(example.title + QStringLiteral(", ") + QLatin1String(locale)))
                << example.text << example.callerIdLine << example.number
                << QString::fromLatin1(locale);
}

// An example with an answer flag is a data-time set-up (the mailer's answer times cover the
// call here); one without is a voice-time set-up.
void CallerIdExamplesTest::exampleHandsTheNumberToTheShell() {
    QFETCH(QString, text);
    QFETCH(QString, callerIdLine);
    QFETCH(QString, number);
    QFETCH(QString, locale);
    const bool dataTime = !exampleValue(text, QStringLiteral("ANSWERFLAG")).isEmpty();

    TempFolder folder;
    folder.write("Ringbridge.ctl", adapted(text, folder).toStdString());
    folder.write("T-Mail.ctl", dataTime ? "ANSWER 0:00-23:59\n" : "");
    const std::string runtime = folder.file("run");
    ::mkdir(runtime.c_str(), 0700);
    ShellListener shell(runtime);

    ModemSimulator modem;
    modem.setCallerIdScript({{100, "\r\nRING\r\n\r\nDATE = 1220\r\nTIME = 2330\r\n"},
                             {50, callerIdLine.toStdString() + "\r\nNAME = IVANOV I I\r\n"}});
    modem.start();

    RingbridgeProcess::Options options;
    options.arguments = {std::to_string(RingbridgeProcess::InheritedNumber)};
    options.inheritedHandle = modem.slaveHandle();
    options.environment = {{"RINGBRIDGE_CTL", folder.file("Ringbridge.ctl")},
                           {"XDG_RUNTIME_DIR", runtime},
                           {"XDG_CONFIG_HOME", folder.file("config")},
                           {"XDG_DATA_HOME", folder.file("data")},
                           {"XDG_CACHE_HOME", folder.file("cache")},
                           {"XDG_STATE_HOME", folder.file("state")},
                           {"HOME", folder.path()},
                           {"LC_ALL", locale.toStdString()}};
    std::string console;
    QCOMPARE(runRingbridge(options, &console), 0);
    const QString shown = QString::fromStdString(console);
    QVERIFY2(!shown.contains(QLatin1String("Error in Ringbridge.ctl")), qPrintable(shown));

    QVERIFY2(waitUntil([&] { return shell.connections() == 1; }), qPrintable(shown));
    const std::vector<std::string> handedOff = shell.lines();
    QCOMPARE(handedOff.size(), std::size_t(1));
    QCOMPARE(QString::fromStdString(handedOff.front()), QStringLiteral("HANDOFF ") + number);

    // The modem got the example's string, each "|" a carriage return.
    const QString modemString = exampleValue(text, dataTime ? QStringLiteral("DATAWRITESTRING")
                                                            : QStringLiteral("VOICEWRITESTRING"));
    const std::vector<std::string> commands = modem.commands();
    QVERIFY(!commands.empty());
    QCOMPARE(QString::fromStdString(commands.front()), QString(modemString).remove('|'));
    if (dataTime) {
        QVERIFY2(folder.exists("answer.flg"), qPrintable(shown));
    } else {
        QCOMPARE(QString::fromStdString(commands.back()), QStringLiteral("ATH0"));
        QVERIFY2(!shown.contains(QLatin1String("Warning: modem didn't answer OK")),
                 qPrintable(shown));
    }
    // The run log lies beside the control file, as the example's LOGFILE says.
    QVERIFY2(QString::fromStdString(folder.read("Ringbridge.log"))
                 .contains(QStringLiteral("Number is \"%1\"").arg(number)),
             qPrintable(shown));
}

QTEST_GUILESS_MAIN(CallerIdExamplesTest)
#include "test_caller_id_examples.moc"
