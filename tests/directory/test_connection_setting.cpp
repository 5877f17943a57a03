// The connection setting: SQLite file, PostgreSQL URI or ODBC string, and the errors of a
// setting that does not parse or a file that is missing or not a database.
#include "DatabaseConnection.h"
#include "DirectoryFixture.h"

#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

class TestConnectionSetting : public QObject {
    Q_OBJECT
private slots:
    void parsesEachKind_data();
    void parsesEachKind();
    void refusesBadText_data();
    void refusesBadText();
    void displayNameHidesThePassword();
    void openRefusesMissingOrForeignFiles_data();
    void openRefusesMissingOrForeignFiles();
    void opensAFixtureReadOnly();
};

void TestConnectionSetting::parsesEachKind_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("databaseName");
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("port");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    const int sqlite = int(ConnectionSetting::Kind::SQLite);
    const int pg = int(ConnectionSetting::Kind::PostgreSQL);
    const int odbc = int(ConnectionSetting::Kind::Odbc);
    QTest::newRow("file") << "/var/lib/quorvex/qvrx7.db" << sqlite << "/var/lib/quorvex/qvrx7.db"
                          << "" << -1 << ""
                          << "";
    QTest::newRow("file with blanks") << "  /tmp/my dir/x.db " << sqlite << "/tmp/my dir/x.db"
                                      << "" << -1 << ""
                                      << "";
    QTest::newRow("full uri") << "postgresql://op:s%40cret@db.local:5433/qvrx" << pg << "qvrx"
                              << "db.local" << 5433 << "op"
                              << "s@cret";
    QTest::newRow("short scheme") << "postgres://db/qvrx" << pg << "qvrx"
                                  << "db" << -1 << ""
                                  << "";
    QTest::newRow("socket as host parameter")
        << "postgresql:///qvrx?host=/run/postgresql&user=op" << pg << "qvrx"
        << "/run/postgresql" << -1 << "op"
        << "";
    QTest::newRow("socket percent-encoded") << "postgresql://%2Ftmp%2Fpg/qvrx" << pg << "qvrx"
                                            << "/tmp/pg" << -1 << ""
                                            << "";
    QTest::newRow("ipv6") << "postgresql://[::1]:5432/qvrx" << pg << "qvrx"
                          << "::1" << 5432 << ""
                          << "";
    QTest::newRow("dbname parameter") << "postgresql://h/?dbname=qvrx" << pg << "qvrx"
                                      << "h" << -1 << ""
                                      << "";
    QTest::newRow("odbc driver") << "Driver=SQLite3;Database=/x/qvrx7.db" << odbc
                                 << "Driver=SQLite3;Database=/x/qvrx7.db"
                                 << "" << -1 << ""
                                 << "";
    QTest::newRow("odbc dsn, any case") << "dsn=Quorvex;UID=op" << odbc << "dsn=Quorvex;UID=op"
                                        << "" << -1 << ""
                                        << "";
}

void TestConnectionSetting::parsesEachKind() {
    QFETCH(QString, text);
    QFETCH(int, kind);
    QFETCH(QString, databaseName);
    QFETCH(QString, host);
    QFETCH(int, port);
    QFETCH(QString, user);
    QFETCH(QString, password);
    QString error;
    const auto setting = parseConnectionSetting(text, &error);
    QVERIFY2(setting, qPrintable(error));
    QCOMPARE(int(setting->kind), kind);
    QCOMPARE(setting->databaseName, databaseName);
    QCOMPARE(setting->host, host);
    QCOMPARE(setting->port, port);
    QCOMPARE(setting->user, user);
    QCOMPARE(setting->password, password);
}

void TestConnectionSetting::refusesBadText_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("reason");
    QTest::newRow("empty") << "   "
                           << "Не задано";
    QTest::newRow("other scheme") << "mysql://h/db"
                                  << "mysql";
    QTest::newRow("port not a number") << "postgresql://h:abc/db"
                                       << "abc";
    QTest::newRow("port out of range") << "postgresql://h:70000/db"
                                       << "70000";
    QTest::newRow("no database") << "postgresql://h"
                                 << "имя базы";
    QTest::newRow("unknown parameter") << "postgresql://h/db?sslmod=require"
                                       << "sslmod";
    QTest::newRow("option smuggling another") << "postgresql://h/db?sslmode=disable%3Bhost%3Devil"
                                              << "sslmode";
    QTest::newRow("unclosed ipv6") << "postgresql://[::1/db"
                                   << "IPv6";
    QTest::newRow("key list without driver") << "Server=x;Database=y"
                                             << "Driver=";
}

void TestConnectionSetting::refusesBadText() {
    QFETCH(QString, text);
    QFETCH(QString, reason);
    QString error;
    QVERIFY(!parseConnectionSetting(text, &error));
    QVERIFY2(error.contains(reason), qPrintable(error));
}

void TestConnectionSetting::displayNameHidesThePassword() {
    QString error;
    const auto pg =
        parseConnectionSetting(QStringLiteral("postgresql://op:secret@h:5433/qvrx"), &error);
    QVERIFY(pg);
    QCOMPARE(pg->displayName(), QStringLiteral("postgresql://op@h:5433/qvrx"));
    QCOMPARE(pg->dialect(), SqlDialect::PostgreSQL);
    const auto odbc = parseConnectionSetting(QStringLiteral("DSN=q;UID=op;PWD=secret;X=1"), &error);
    QVERIFY(odbc);
    QCOMPARE(odbc->displayName(), QStringLiteral("DSN=q;UID=op;PWD=***;X=1"));
    QCOMPARE(odbc->dialect(), SqlDialect::Odbc);
}

void TestConnectionSetting::openRefusesMissingOrForeignFiles_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("reason");
    QTest::newRow("missing") << QByteArray() << "не найден";
    QTest::newRow("text file") << QByteArray("not a database at all\n").repeated(100)
                               << "file is not a database";
    QTest::newRow("folder") << QByteArray("dir") << "Не файл";
}

void TestConnectionSetting::openRefusesMissingOrForeignFiles() {
    QFETCH(QByteArray, content);
    QFETCH(QString, reason);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("qvrx7.db"));
    if (content == "dir") {
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("qvrx7.db")));
    } else if (!content.isEmpty()) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    const QByteArray before = content.isEmpty() || content == "dir" ? QByteArray() : content;
    ConnectionSetting setting;
    setting.databaseName = path;
    QString error;
    QVERIFY(!openConnection(setting, QStringLiteral("bad"), &error));
    QVERIFY2(error.contains(reason), qPrintable(error));
    QVERIFY(!QSqlDatabase::contains(QStringLiteral("bad")));
    if (content.isEmpty())
        QVERIFY(!QFile::exists(path)); // not created by the attempt
    else if (content != "dir") {
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), before); // left as it was
    }
}

void TestConnectionSetting::opensAFixtureReadOnly() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("qvrx7.db"));
    QCOMPARE(DirectoryFixture::createSqliteFile(path), QString());
    ConnectionSetting setting;
    setting.databaseName = path;
    QString error;
    QVERIFY2(openConnection(setting, QStringLiteral("good"), &error), qPrintable(error));
    {
        QSqlDatabase database = QSqlDatabase::database(QStringLiteral("good"));
        QVERIFY(database.isOpen());
        QSqlQuery query(database);
        QVERIFY(!query.exec(QStringLiteral("delete from streets"))); // opened read-only
    }
    QSqlDatabase::removeDatabase(QStringLiteral("good"));
}

QTEST_GUILESS_MAIN(TestConnectionSetting)
#include "test_connection_setting.moc"
