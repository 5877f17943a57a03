// `cmake --install` of the build folder into a staging root (DESTDIR), as `make install`
// and packagers run it: every file in place, the desktop files valid for the desktop's own
// tools, the manual pages readable, and the installed programs working from there.
#include "PackagingSupport.h"

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QXmlStreamReader>

namespace {

const QStringList Programs = {QStringLiteral("quorvex"), QStringLiteral("ringbridge"),
                              QStringLiteral("quorvex-mkdb"), QStringLiteral("quorvex-dial")};
const QString DialerUnit = QStringLiteral("lib/systemd/user/quorvex-dial.service");

// The value of a key in the [Desktop Entry] group.
QString desktopValue(const QString& text, const QString& key) {
    for (const QString& line : text.split('\n'))
        if (line.startsWith(key + '='))
            return line.mid(key.size() + 1);
    return {};
}

QString fileText(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// The manual page rendered as plain text; warnings of the formatter go to errors.
ProgramRun renderManPage(const QString& page) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("MANWIDTH"), QStringLiteral("80"));
    environment.insert(QStringLiteral("MAN_KEEP_FORMATTING"), QString());
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    return runProgram(QStringLiteral("man"),
                      {QStringLiteral("--warnings"), QStringLiteral("-E"), QStringLiteral("UTF-8"),
                       QStringLiteral("-l"), page},
                      environment);
}

} // namespace

class InstalledTreeTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void everyFileIsInstalled_data();
    void everyFileIsInstalled();
    void nothingLandsOutsideThePrefix();
    void desktopEntryAndMetainfoValidate();
    void desktopEntryNamesInstalledFiles();
    void iconRendersAtMenuSizes_data();
    void iconRendersAtMenuSizes();
    void manPagesRenderWithoutWarnings_data();
    void manPagesRenderWithoutWarnings();
    void manPagesNameEveryEnvironmentVariable();
    void installedProgramsAnswerHelpAndVersion_data();
    void installedProgramsAnswerHelpAndVersion();
    void installedMkdbBuildsADatabase();
    void dialerUnitVerifies();
    void installedShellCarriesNoTestingSwitches();

private:
    QString installed(const QString& relative) const { return m_prefix + '/' + relative; }

    QTemporaryDir m_root;
    QString m_prefix;
};

void InstalledTreeTest::initTestCase() {
    QVERIFY(m_root.isValid());
    QVERIFY2(!buildDirectory().isEmpty(), "QUORVEX_BINARY_DIR is not set");
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DESTDIR"), m_root.path());
    const ProgramRun install = runProgram(QStringLiteral(QUORVEX_CMAKE_COMMAND),
                                          {QStringLiteral("--install"), buildDirectory(),
                                           QStringLiteral("--prefix"), QStringLiteral("/usr")},
                                          environment);
    QVERIFY2(install.exitCode == 0, qPrintable(install.describe()));
    m_prefix = m_root.filePath(QStringLiteral("usr"));
}

void InstalledTreeTest::everyFileIsInstalled_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("executable");
    for (const QString& program : Programs)
        QTest::newRow(qPrintable(program)) << QStringLiteral("bin/") + program << true;
    const QStringList data = {
        QStringLiteral("share/applications/quorvex.desktop"),
        QStringLiteral("share/icons/hicolor/scalable/apps/quorvex.svg"),
        QStringLiteral("share/metainfo/io.quorvex.Quorvex.metainfo.xml"),
        QStringLiteral("share/man/man1/quorvex.1.gz"),
        QStringLiteral("share/man/man1/ringbridge.1.gz"),
        QStringLiteral("share/man/man1/quorvex-mkdb.1.gz"),
        QStringLiteral("share/man/man1/quorvex-dial.1.gz"),
        QStringLiteral("share/doc/quorvex/caller-id.md"),
        QStringLiteral("share/doc/quorvex/dialing.md"),
        DialerUnit,
        QStringLiteral("share/doc/quorvex/migrating.md"),
        QStringLiteral("share/doc/quorvex/deployment.md"),
        QStringLiteral("share/doc/quorvex/schema.sql"),
        QStringLiteral("share/doc/quorvex/README.md"),
    };
    for (const QString& path : data)
        QTest::newRow(qPrintable(path)) << path << false;
    // Every help topic of the source tree, so a new topic cannot be left out.
    QDirIterator topics(sourceDirectory() + QStringLiteral("/docs/help"),
                        {QStringLiteral("*.html")});
    int topicCount = 0;
    while (topics.hasNext()) {
        const QString path =
            QStringLiteral("share/doc/quorvex/help/") + QFileInfo(topics.next()).fileName();
        QTest::newRow(qPrintable(path)) << path << false;
        ++topicCount;
    }
    QVERIFY2(topicCount > 0, "no help topics found in the source tree");
}

void InstalledTreeTest::everyFileIsInstalled() {
    QFETCH(QString, path);
    QFETCH(bool, executable);
    const QFileInfo file(installed(path));
    QVERIFY2(file.isFile(), qPrintable(file.filePath()));
    QVERIFY(file.size() > 0);
    QCOMPARE(file.isExecutable(), executable);
    QVERIFY2(file.permissions().testFlag(QFile::ReadOther), "not readable by every user");
}

void InstalledTreeTest::nothingLandsOutsideThePrefix() {
    QDirIterator all(m_root.path(), QDir::Files | QDir::Hidden | QDir::System,
                     QDirIterator::Subdirectories);
    while (all.hasNext()) {
        const QString path = all.next();
        QVERIFY2(path.startsWith(m_prefix + QStringLiteral("/bin/")) ||
                     path.startsWith(m_prefix + QStringLiteral("/share/")) ||
                     path == installed(DialerUnit),
                 qPrintable(path));
        // Build leftovers: libraries, headers and objects of the build never ship.
        QVERIFY2(!path.endsWith(QLatin1String(".a")) && !path.endsWith(QLatin1String(".h")) &&
                     !path.endsWith(QLatin1String(".o")),
                 qPrintable(path));
    }
}

void InstalledTreeTest::desktopEntryAndMetainfoValidate() {
    const ProgramRun desktop =
        runProgram(QStringLiteral("desktop-file-validate"),
                   {installed(QStringLiteral("share/applications/quorvex.desktop"))});
    QVERIFY2(desktop.exitCode == 0, qPrintable(desktop.describe()));
    // Warnings and hints too are printed; a clean entry prints nothing.
    QVERIFY2(desktop.output.trimmed().isEmpty(), qPrintable(desktop.describe()));

    const ProgramRun metainfo =
        runProgram(QStringLiteral("appstreamcli"),
                   {QStringLiteral("validate"), QStringLiteral("--no-net"),
                    installed(QStringLiteral("share/metainfo/io.quorvex.Quorvex.metainfo.xml"))});
    QVERIFY2(metainfo.exitCode == 0, qPrintable(metainfo.describe()));
    QVERIFY2(!metainfo.output.contains(
                 QRegularExpression(QStringLiteral("^[EW]:"), QRegularExpression::MultilineOption)),
             qPrintable(metainfo.describe()));

    // The tree as a software centre reads it: the metainfo with its desktop entry and icon.
    const ProgramRun tree =
        runProgram(QStringLiteral("appstreamcli"),
                   {QStringLiteral("validate-tree"), QStringLiteral("--no-net"), m_prefix});
    QVERIFY2(tree.exitCode == 0, qPrintable(tree.describe()));
}

void InstalledTreeTest::desktopEntryNamesInstalledFiles() {
    const QString entry = fileText(installed(QStringLiteral("share/applications/quorvex.desktop")));
    const QString exec = desktopValue(entry, QStringLiteral("Exec")).section(' ', 0, 0);
    QVERIFY2(QFileInfo(installed(QStringLiteral("bin/") + exec)).isExecutable(), qPrintable(exec));
    QCOMPARE(desktopValue(entry, QStringLiteral("TryExec")), exec);
    const QString icon = desktopValue(entry, QStringLiteral("Icon"));
    QVERIFY2(QFileInfo::exists(installed(QStringLiteral("share/icons/hicolor/scalable/apps/") +
                                         icon + QStringLiteral(".svg"))),
             qPrintable(icon));

    // The metainfo launches this entry and provides the installed programs.
    QFile metainfo(installed(QStringLiteral("share/metainfo/io.quorvex.Quorvex.metainfo.xml")));
    QVERIFY(metainfo.open(QIODevice::ReadOnly));
    QXmlStreamReader xml(&metainfo);
    QString launchable;
    QStringList binaries;
    QStringList releases;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (xml.name() == QLatin1String("launchable"))
            launchable = xml.readElementText();
        else if (xml.name() == QLatin1String("binary"))
            binaries.append(xml.readElementText());
        else if (xml.name() == QLatin1String("release"))
            releases.append(xml.attributes().value(QLatin1String("version")).toString());
    }
    QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));
    QCOMPARE(launchable, QStringLiteral("quorvex.desktop"));
    // The newest release, listed first, is the version being installed.
    QVERIFY(!releases.isEmpty());
    QCOMPARE(releases.first(), QStringLiteral(QUORVEX_PACKAGE_VERSION));
    binaries.sort();
    QStringList programs = Programs;
    programs.sort();
    QCOMPARE(binaries, programs);
}

void InstalledTreeTest::iconRendersAtMenuSizes_data() {
    QTest::addColumn<int>("size");
    for (int size : {16, 48, 256})
        QTest::newRow(qPrintable(QString::number(size))) << size;
}

// rsvg-convert draws it as the desktop's icon loaders do; a broken file draws nothing.
void InstalledTreeTest::iconRendersAtMenuSizes() {
    QFETCH(int, size);
    const QString png = m_root.filePath(QStringLiteral("icon-%1.png").arg(size));
    const ProgramRun render =
        runProgram(QStringLiteral("rsvg-convert"),
                   {QStringLiteral("-w"), QString::number(size), QStringLiteral("-h"),
                    QString::number(size), QStringLiteral("-o"), png,
                    installed(QStringLiteral("share/icons/hicolor/scalable/apps/quorvex.svg"))});
    QVERIFY2(render.exitCode == 0, qPrintable(render.describe()));
    QFile file(png);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray header = file.read(24);
    QVERIFY(header.startsWith("\x89PNG"));
    // The IHDR chunk: width and height, big-endian, at bytes 16 and 20.
    auto dimension = [&header](int at) {
        return (static_cast<unsigned char>(header[at + 2]) << 8) |
               static_cast<unsigned char>(header[at + 3]);
    };
    QCOMPARE(dimension(16), size);
    QCOMPARE(dimension(20), size);
}

void InstalledTreeTest::manPagesRenderWithoutWarnings_data() {
    QTest::addColumn<QString>("program");
    for (const QString& program : Programs)
        QTest::newRow(qPrintable(program)) << program;
}

void InstalledTreeTest::manPagesRenderWithoutWarnings() {
    QFETCH(QString, program);
    const ProgramRun page = renderManPage(
        installed(QStringLiteral("share/man/man1/") + program + QStringLiteral(".1.gz")));
    QVERIFY2(page.exitCode == 0, qPrintable(page.describe()));
    QVERIFY2(page.errors.trimmed().isEmpty(), qPrintable(page.errors));
    // The NAME line that apropos and whatis read: "program - what it does".
    const QRegularExpression nameLine(
        QStringLiteral("^NAME\\n\\s+%1\\s+-\\s+\\S").arg(QRegularExpression::escape(program)),
        QRegularExpression::MultilineOption);
    QVERIFY2(page.output.contains(nameLine), qPrintable(page.output));
    for (const char* section :
         {"NAME", "SYNOPSIS", "DESCRIPTION", "EXIT STATUS", "ENVIRONMENT", "FILES", "SEE ALSO"})
        QVERIFY2(page.output.contains(
                     QRegularExpression(QStringLiteral("^%1$").arg(QLatin1String(section)),
                                        QRegularExpression::MultilineOption)),
                 section);
    // The footer names the version being installed.
    QVERIFY2(page.output.contains(QStringLiteral("Quorvex " QUORVEX_PACKAGE_VERSION)),
             qPrintable(page.output.right(200)));
}

// The programs find their files through environment variables; each one they read must be
// documented, so a variable added to the code cannot stay a secret.
void InstalledTreeTest::manPagesNameEveryEnvironmentVariable() {
    QString pages;
    for (const QString& program : Programs)
        pages += renderManPage(installed(QStringLiteral("share/man/man1/") + program +
                                         QStringLiteral(".1.gz")))
                     .output;
    // Their names stand in the code as string literals; build macros never do.
    static const QRegularExpression variable(
        QStringLiteral("\"((?:QUORVEX|RINGBRIDGE|XDG)_[A-Z_]+)\""));
    QStringList found;
    QDirIterator sources(sourceDirectory() + QStringLiteral("/src"), {QStringLiteral("*.cpp")},
                         QDir::Files, QDirIterator::Subdirectories);
    while (sources.hasNext()) {
        const QString text = fileText(sources.next());
        for (const QRegularExpressionMatch& match : variable.globalMatch(text))
            found.append(match.captured(1));
    }
    QVERIFY2(found.contains(QStringLiteral("QUORVEX_SETTINGS")), qPrintable(found.join(' ')));
    QVERIFY2(found.contains(QStringLiteral("RINGBRIDGE_CTL")), qPrintable(found.join(' ')));
    for (const QString& name : found)
        QVERIFY2(pages.contains(name), qPrintable(name + QStringLiteral(" is in no manual page")));
}

void InstalledTreeTest::installedProgramsAnswerHelpAndVersion_data() {
    QTest::addColumn<QString>("program");
    for (const QString& program : Programs)
        QTest::newRow(qPrintable(program)) << program;
}

// GNU style: --help prints a usage and ends, --version names the program and its version;
// every long option of the help is documented in the manual page.
void InstalledTreeTest::installedProgramsAnswerHelpAndVersion() {
    QFETCH(QString, program);
    // A world of its own, so that a program that took --help for something else would find
    // no control file, no modem and no display of the user's.
    QTemporaryDir home;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_RUNTIME_DIR"})
        environment.insert(QString::fromLatin1(name), home.path());
    for (const char* name : {"RINGBRIDGE_CTL", "QUORVEX_SETTINGS", "QUORVEX_DATABASE"})
        environment.remove(QString::fromLatin1(name));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    const QString executable = installed(QStringLiteral("bin/") + program);

    const ProgramRun help = runProgram(executable, {QStringLiteral("--help")}, environment, 20000);
    QVERIFY2(help.exitCode == 0 && help.output.startsWith(QStringLiteral("Usage: ") + program),
             qPrintable(help.describe()));
    const QString page = renderManPage(installed(QStringLiteral("share/man/man1/") + program +
                                                 QStringLiteral(".1.gz")))
                             .output;
    for (const QString& option : longOptionsIn(help.output))
        QVERIFY2(page.contains(option),
                 qPrintable(option + QStringLiteral(" is not in the manual page")));

    const ProgramRun version =
        runProgram(executable, {QStringLiteral("--version")}, environment, 20000);
    QVERIFY2(version.exitCode == 0, qPrintable(version.describe()));
    const QString firstLine = version.output.section('\n', 0, 0);
    QVERIFY2(firstLine.startsWith(program + ' ') &&
                 firstLine.contains(QLatin1String(QUORVEX_PACKAGE_VERSION)),
             qPrintable(firstLine));
}

void InstalledTreeTest::installedMkdbBuildsADatabase() {
    const QString database = m_root.filePath(QStringLiteral("directory.db"));
    const ProgramRun build =
        runProgram(installed(QStringLiteral("bin/quorvex-mkdb")),
                   {QStringLiteral("--private=30"), QStringLiteral("--plants=3"), database});
    QVERIFY2(build.exitCode == 0, qPrintable(build.describe()));
    QFile file(database);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY(file.read(16).startsWith("SQLite format 3"));
}

// The user unit as systemd reads it: no warning from systemd-analyze, and the program it
// starts is the installed dialer, named without a folder (systemd finds it in /usr/bin and
// /usr/local/bin alike) and given the options of the configuration file.
void InstalledTreeTest::dialerUnitVerifies() {
    const QString unitText = fileText(installed(DialerUnit));
    const QRegularExpression start(QStringLiteral("^ExecStart=(\\S+) (.*)$"),
                                   QRegularExpression::MultilineOption);
    const QRegularExpressionMatch execStart = start.match(unitText);
    QVERIFY2(execStart.hasMatch(), qPrintable(unitText));
    QCOMPARE(execStart.captured(1), QStringLiteral("quorvex-dial"));
    QCOMPARE(execStart.captured(2), QStringLiteral("$QUORVEX_DIAL_OPTIONS"));

    // systemd-analyze looks for the program in the system's own folders: the copy it checks
    // names the installed one by its path.
    QTemporaryDir world;
    for (const char* folder : {"run", "config/quorvex", "units"})
        QVERIFY(QDir().mkpath(world.filePath(QLatin1String(folder))));
    QFile::setPermissions(world.filePath(QStringLiteral("run")),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QFile copy(world.filePath(QStringLiteral("units/quorvex-dial.service")));
    QVERIFY(copy.open(QIODevice::WriteOnly));
    copy.write(
        QString(unitText)
            .replace(QStringLiteral("ExecStart=quorvex-dial"),
                     QStringLiteral("ExecStart=") + installed(QStringLiteral("bin/quorvex-dial")))
            .toUtf8());
    copy.close();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), world.path());
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), world.filePath(QStringLiteral("run")));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), world.filePath(QStringLiteral("config")));
    const ProgramRun verify = runProgram(QStringLiteral("systemd-analyze"),
                                         {QStringLiteral("--user"), QStringLiteral("--man=no"),
                                          QStringLiteral("verify"), copy.fileName()},
                                         environment);
    QVERIFY2(verify.exitCode == 0, qPrintable(verify.describe()));
    QVERIFY2((verify.output + verify.errors).trimmed().isEmpty(), qPrintable(verify.describe()));
}

// The instruments of the test build (rows written to a file, an end by itself) are not in
// the program an operator runs: their switches' names are nowhere in its bytes.
void InstalledTreeTest::installedShellCarriesNoTestingSwitches() {
    QFile program(installed(QStringLiteral("bin/quorvex")));
    QVERIFY(program.open(QIODevice::ReadOnly));
    const QByteArray bytes = program.readAll();
    QVERIFY(bytes.contains("QUORVEX_SETTINGS")); // a switch it does have, to show the search works
    for (const char* name : {"QUORVEX_COMPLETION_RECORD", "QUORVEX_EXIT_AFTER_SHOWN"})
        QVERIFY2(!bytes.contains(name), name);
}

QTEST_GUILESS_MAIN(InstalledTreeTest)
#include "test_installed_tree.moc"
