// The Debian package that `make deb` builds, made by CPack from this build folder: its
// fields and declared dependencies, its contents, and the programs unpacked from it working
// together: ringbridge starts the quorvex installed beside it. With
// QUORVEX_TEST_DPKG_INSTALL=1 (as root) the package is also really installed with dpkg.
#include "PackagingSupport.h"

#include <QDir>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

namespace {

// The name serves as the expected Package field, as the text looked for in apt's simulation, and
// as the argument of the dpkg query and removal.
const QString PackageName = QStringLiteral("quorvex");

// Package names of a Depends field, without versions and alternatives.
QStringList dependencyNames(const QString& field) {
    QStringList names;
    // Both sides of a "|" go into the list, each as a name of its own. "libc6 (>= 2), a | b:any"
    // gives "libc6", "a" and "b": the cut at the first space drops the version, the cut at the
    // colon the architecture.
    for (const QString& item : field.split(',', Qt::SkipEmptyParts))
        for (const QString& alternative : item.split('|'))
            names.append(alternative.trimmed().section(' ', 0, 0).section(':', 0, 0));
    return names;
}

} // namespace

// The package is built and unpacked once, in initTestCase, and the slots share the result: the
// field and content checks read the .deb at m_package, the simulated call runs the programs under
// m_root. Qt Test runs initTestCase first and skips the other slots when it fails, so they can
// rely on both paths.
class DebianPackageTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void controlFields();
    void dependsOnTheRuntimeAndTheSqlDrivers_data();
    void dependsOnTheRuntimeAndTheSqlDrivers();
    void everyDependencyIsAnInstallableDebianPackage();
    void contentsLieUnderUsrAndBelongToRoot();
    void ringbridgeStartsTheUnpackedQuorvex();
    void ringbridgeStartsTheQuorvexThatDpkgInstalled();

private:
    QString field(const QString& name) const;

    // Holds the built package and the unpacked tree; both go when the test object is destroyed.
    QTemporaryDir m_work;
    QString m_package;
    QString m_root;
};

void DebianPackageTest::initTestCase() {
    QVERIFY(m_work.isValid());
    QVERIFY2(!buildDirectory().isEmpty(), "QUORVEX_BINARY_DIR is not set");
    // The -B option sends CPack's result here, so a package left in the build folder by an earlier
    // run is never picked up.
    const QString output = m_work.filePath(QStringLiteral("package"));
    const ProgramRun cpack = runProgram(
        QStringLiteral(QUORVEX_CPACK_COMMAND),
        {QStringLiteral("-G"), QStringLiteral("DEB"), QStringLiteral("--config"),
         buildDirectory() + QStringLiteral("/CPackConfig.cmake"), QStringLiteral("-B"), output});
    QVERIFY2(cpack.exitCode == 0, qPrintable(cpack.describe()));
    const QStringList packages = QDir(output).entryList({QStringLiteral("*.deb")}, QDir::Files);
    // Exactly one, since the later checks speak of a single package and first() needs a non-empty
    // list.
    QCOMPARE(packages.size(), 1);
    m_package = QDir(output).filePath(packages.first());

    m_root = m_work.filePath(QStringLiteral("root"));
    // "dpkg -x" only extracts the files: it needs no root, runs no maintainer scripts and
    // registers nothing with dpkg.
    const ProgramRun unpack =
        runProgram(QStringLiteral("dpkg"), {QStringLiteral("-x"), m_package, m_root});
    QVERIFY2(unpack.exitCode == 0, qPrintable(unpack.describe()));
}

QString DebianPackageTest::field(const QString& name) const {
    // Asked for a single field, dpkg-deb prints its value without the name. The exit code is not
    // looked at: a field that is missing comes back as an empty string, which the callers'
    // comparisons then reject.
    return runProgram(QStringLiteral("dpkg-deb"), {QStringLiteral("-f"), m_package, name})
        .output.trimmed();
}

void DebianPackageTest::controlFields() {
    QCOMPARE(field(QStringLiteral("Package")), PackageName);
    QCOMPARE(field(QStringLiteral("Version")), QStringLiteral(QUORVEX_PACKAGE_VERSION));
    // Asked of dpkg rather than written down, so the check holds on whatever architecture the test
    // runs.
    const QString architecture =
        runProgram(QStringLiteral("dpkg"), {QStringLiteral("--print-architecture")})
            .output.trimmed();
    QCOMPARE(field(QStringLiteral("Architecture")), architecture);
    QVERIFY(!field(QStringLiteral("Maintainer")).isEmpty());
    QVERIFY(!field(QStringLiteral("Section")).isEmpty());
    // A summary line, then the long description in lines that fit a terminal.
    const QStringList description = field(QStringLiteral("Description")).split('\n');
    // More than one line means that a long description follows the summary. Its lines keep their
    // leading space, which counts towards the limit of 79 characters.
    QVERIFY(description.size() > 1);
    for (const QString& line : description)
        QVERIFY2(line.size() < 80, qPrintable(line));
}

void DebianPackageTest::dependsOnTheRuntimeAndTheSqlDrivers_data() {
    QTest::addColumn<QString>("dependency");
    // The SQL drivers are plugins no linker sees, and Qt's Russian texts files it loads; the
    // rest are the libraries the programs link.
    for (const char* name :
         {"libqt6sql6-sqlite", "libqt6sql6-psql", "libqt6sql6-odbc", "qt6-translations-l10n",
          "libqt6core6", "libqt6gui6", "libqt6widgets6", "libqt6sql6", "libqt6printsupport6",
          "libqt6network6", "libsqlite3-0", "libpq5", "libc6", "libstdc++6"})
        QTest::newRow(name) << QString::fromLatin1(name);
}

void DebianPackageTest::dependsOnTheRuntimeAndTheSqlDrivers() {
    QFETCH(QString, dependency);
    const QString depends = field(QStringLiteral("Depends"));
    // Whole names are compared, so "libqt6sql6-sqlite" does not stand in for "libqt6sql6".
    QVERIFY2(dependencyNames(depends).contains(dependency), qPrintable(depends));
}

// apt resolves the package against the archive as it would on a fresh machine.
void DebianPackageTest::everyDependencyIsAnInstallableDebianPackage() {
    for (const QString& name : dependencyNames(field(QStringLiteral("Depends")))) {
        // No shell is involved, so "${Status}" reaches dpkg-query as it stands. A package removed
        // with its configuration left behind is still known to dpkg, but with another status, and
        // does not pass.
        const ProgramRun known =
            runProgram(QStringLiteral("dpkg-query"),
                       {QStringLiteral("-W"), QStringLiteral("-f=${Status}"), name});
        QVERIFY2(known.output.contains(QLatin1String("install ok installed")),
                 qPrintable(name + QStringLiteral(": ") + known.describe()));
    }
    // A path with a slash makes apt-get take the local file instead of searching the archive for a
    // name; --simulate leaves the machine unchanged.
    const ProgramRun simulation = runProgram(
        QStringLiteral("apt-get"), {QStringLiteral("install"), QStringLiteral("--simulate"),
                                    QStringLiteral("--no-install-recommends"), m_package});
    QVERIFY2(simulation.exitCode == 0, qPrintable(simulation.describe()));
    // Which of the three appears depends on whether the package is already on this machine. The
    // match is case-sensitive, so "Reinst" needs its own test.
    QVERIFY2(simulation.output.contains(QStringLiteral("Inst ") + PackageName) ||
                 simulation.output.contains(QStringLiteral("Reinst ") + PackageName) ||
                 simulation.output.contains(QLatin1String("is already the newest version")),
             qPrintable(simulation.describe()));
}

void DebianPackageTest::contentsLieUnderUsrAndBelongToRoot() {
    const ProgramRun listing =
        runProgram(QStringLiteral("dpkg-deb"), {QStringLiteral("-c"), m_package});
    QVERIFY2(listing.exitCode == 0, qPrintable(listing.describe()));
    QStringList paths;
    for (const QString& line : listing.output.split('\n', Qt::SkipEmptyParts)) {
        // The columns are mode, owner/group, size, date, time and path, hence indexes 1 and 5. A
        // symbolic link adds "-> target" after them, so more than six are allowed.
        const QStringList columns = line.simplified().split(' ');
        QVERIFY2(columns.size() >= 6, qPrintable(line));
        QCOMPARE(columns[1], QStringLiteral("root/root"));
        QVERIFY2(columns[5].startsWith(QLatin1String("./usr/")), qPrintable(line));
        paths.append(columns[5]);
    }
    for (const char* program :
         {"./usr/bin/quorvex", "./usr/bin/ringbridge", "./usr/bin/quorvex-mkdb",
          "./usr/bin/quorvex-dial", "./usr/lib/systemd/user/quorvex-dial.service"})
        QVERIFY2(paths.contains(QLatin1String(program)), program);
    QVERIFY(paths.contains(QLatin1String("./usr/share/applications/quorvex.desktop")));
    QVERIFY(paths.contains(QLatin1String("./usr/share/man/man1/ringbridge.1.gz")));
}

void DebianPackageTest::ringbridgeStartsTheUnpackedQuorvex() {
    InstalledCallCheck call(m_root);
    const QString problem = call.run();
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
}

// Changes the machine, so it runs only when asked; a package that was installed before
// the test stays installed, at the version the test put there.
void DebianPackageTest::ringbridgeStartsTheQuorvexThatDpkgInstalled() {
    if (qEnvironmentVariable("QUORVEX_TEST_DPKG_INSTALL") != QLatin1String("1"))
        QSKIP("set QUORVEX_TEST_DPKG_INSTALL=1 to install the package with dpkg");
    if (::geteuid() != 0)
        QSKIP("installing with dpkg needs root");
    // Noted before the installation, because afterwards the answer would be yes in either case.
    const bool installedBefore =
        runProgram(QStringLiteral("dpkg-query"),
                   {QStringLiteral("-W"), QStringLiteral("-f=${Status}"), PackageName})
            .output.contains(QLatin1String("install ok installed"));
    const ProgramRun install =
        runProgram(QStringLiteral("dpkg"), {QStringLiteral("-i"), m_package});
    QVERIFY2(install.exitCode == 0, qPrintable(install.describe()));
    // Kept for after the removal: QVERIFY2 returns from the function at once on failure, and
    // checking inside the block would leave the package installed.
    QString problem;
    {
        // The inner block makes the destructor end the started shell before dpkg removes the
        // program it runs from.
        InstalledCallCheck call(QStringLiteral("/"));
        problem = call.run();
    }
    if (!installedBefore) {
        const ProgramRun remove =
            runProgram(QStringLiteral("dpkg"), {QStringLiteral("-r"), PackageName});
        QVERIFY2(remove.exitCode == 0, qPrintable(remove.describe()));
    }
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
}

// The guiless main creates no GUI application, so the test itself needs no display.
QTEST_GUILESS_MAIN(DebianPackageTest)
#include "test_debian_package.moc"
