// The like that SQLite gets on our connections: Cyrillic and Latin case folded, % and _
// as wildcards, the escape character, and the same through SQL on a real connection.
#include "CaseFoldingLike.h"
#include "DatabaseConnection.h"
#include "DirectoryFixture.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

// Checks the matcher on two levels. matches() hands UTF-8 bytes straight to
// caseFoldingLikeMatches, while throughSqlOnTheConnection() runs statements on an SQLite
// connection, to show that the like operator there behaves the same way. Qt Test calls
// initTestCase() first, which opens the connection under the name "like", fills the rows from the
// _data function before the test of the same name, and calls cleanupTestCase() last. Only the SQL
// half needs the database file and that shared name.
class TestCaseFoldingLike : public QObject {
    Q_OBJECT
private slots:
    void matches_data();
    void matches();
    void initTestCase();
    void throughSqlOnTheConnection_data();
    void throughSqlOnTheConnection();
    void cleanupTestCase();

private:
    // Removes its folder when the test object is destroyed, which is after cleanupTestCase() has
    // given up the connection to the file inside.
    QTemporaryDir m_dir;
};

// An empty escape column means that no escape character is set.
void TestCaseFoldingLike::matches_data() {
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("escape");
    QTest::addColumn<bool>("expected");
    QTest::newRow("Cyrillic upper to lower") << "САДОВАЯ%"
                                             << "садовая улица"
                                             << "" << true;
    QTest::newRow("Cyrillic lower to upper") << "%ёлка%"
                                             << "ЁЛКА ПЛЮС"
                                             << "" << true;
    // Folding joins the two cases of one letter, never two different letters, so Ё and Е stay
    // apart in both directions.
    QTest::newRow("Ё is not Е") << "Ё%"
                                << "ЕЖОВ"
                                << "" << false;
    QTest::newRow("Е is not Ё") << "Е%"
                                << "ёж"
                                << "" << false;
    QTest::newRow("Latin both ways") << "sMiTh%"
                                     << "SmItH J."
                                     << "" << true;
    QTest::newRow("Latin-1 letters") << "É%"
                                     << "école"
                                     << "" << true;
    // The underscore takes О and the percent sign takes the rest, _ЧЕРК; an underscore in the
    // value is an ordinary character.
    QTest::newRow("underscore is one character") << "П_Д%"
                                                 << "ПОД_ЧЕРК"
                                                 << "" << true;
    QTest::newRow("underscore needs a character") << "ПОД_"
                                                  << "ПОД"
                                                  << "" << false;
    // Ж is two bytes in UTF-8, so a matcher that stepped by bytes would leave one over and fail
    // here.
    QTest::newRow("underscore takes a two-byte letter") << "_"
                                                        << "Ж"
                                                        << "" << true;
    QTest::newRow("percent matches nothing too") << "%%"
                                                 << ""
                                                 << "" << true;
    QTest::newRow("no wildcard is whole value") << "12"
                                                << "120"
                                                << "" << false;
    QTest::newRow("exact whole value") << "12"
                                       << "12"
                                       << "" << true;
    // After the first АБ, the second percent sign first tries АБВ at the third letter and finds
    // АБА. It must then take more and try again, until АБВ fits at the fifth letter.
    QTest::newRow("backtracking") << "%АБ%АБВ"
                                  << "АБАБАБВ"
                                  << "" << true;
    // The same search without the final В: every retry runs out of value, and the result must be
    // false rather than a partial match.
    QTest::newRow("backtracking fails") << "%АБ%АБВ"
                                        << "АБАБАБ"
                                        << "" << false;
    QTest::newRow("empty pattern") << ""
                                   << "X"
                                   << "" << false;
    QTest::newRow("escaped percent is literal") << "100!%"
                                                << "100%"
                                                << "!" << true;
    QTest::newRow("escaped percent is not a wildcard") << "100!%"
                                                       << "1000"
                                                       << "!" << false;
    QTest::newRow("escaped underscore") << "А!_Б"
                                        << "А_Б"
                                        << "!" << true;
    QTest::newRow("escaped escape") << "А!!"
                                    << "А!"
                                    << "!" << true;
    // The escape has no character after it to make literal, so the pattern fails instead of
    // matching as if the escape were absent.
    QTest::newRow("escape at the end matches nothing") << "А!"
                                                       << "А"
                                                       << "!" << false;
    // Without an escape set, the backslash has no special meaning: the pattern is a backslash
    // followed by a wildcard.
    QTest::newRow("backslash is plain") << "\\%"
                                        << "\\x"
                                        << "" << true;
}

void TestCaseFoldingLike::matches() {
    QFETCH(QString, pattern);
    QFETCH(QString, value);
    QFETCH(QString, escape);
    QFETCH(bool, expected);
    // Both byte arrays need names, because the string views below only point into them and must
    // not outlive them.
    const QByteArray p = pattern.toUtf8();
    const QByteArray v = value.toUtf8();
    // Zero tells the matcher that there is no escape. Otherwise the first whole code point is
    // taken, so an escape outside ASCII would work too.
    const char32_t e = escape.isEmpty() ? 0 : char32_t(escape.toUcs4().first());
    QCOMPARE(caseFoldingLikeMatches(std::string_view(p.constData(), std::size_t(p.size())),
                                    std::string_view(v.constData(), std::size_t(v.size())), e),
             expected);
}

void TestCaseFoldingLike::initTestCase() {
    QVERIFY(m_dir.isValid());
    const QString file = m_dir.filePath(QStringLiteral("like.db"));
    // An empty string is the success value here; anything else is shown by the failed comparison.
    QCOMPARE(DirectoryFixture::createSqliteFile(file), QString());
    ConnectionSetting setting;
    setting.databaseName = file;
    QString error;
    QVERIFY2(openConnection(setting, QStringLiteral("like"), &error), qPrintable(error));
}

// An invalid QVariant in the expected column stands for SQL null. A non-empty error column means
// that the statement must fail, and the expected value is then ignored.
void TestCaseFoldingLike::throughSqlOnTheConnection_data() {
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QVariant>("expected");
    QTest::addColumn<QString>("error");
    QTest::newRow("like") << "select 'ёлка' like 'ЁЛ%'" << QVariant(1) << "";
    QTest::newRow("not like") << "select 'ёлка' not like 'ЁЛ%'" << QVariant(0) << "";
    QTest::newRow("like escape") << "select 'А%Б' like 'а!%б' escape '!'" << QVariant(1) << "";
    QTest::newRow("null value") << "select null like 'А'" << QVariant() << "";
    // Folding must also hold when like filters a joined table's column, and the count depends on
    // the rows the fixture puts into the file.
    QTest::newRow("counts through a join") << "select count(*) from priv_phones a, streets b where "
                                              "a.str_id = b.str_id and b.street like 'САД%'"
                                           << QVariant(1) << "";
    QTest::newRow("escape of two characters")
        << "select 'a' like 'a' escape '!!'" << QVariant() << "ESCAPE";
}

void TestCaseFoldingLike::throughSqlOnTheConnection() {
    QFETCH(QString, sql);
    QFETCH(QVariant, expected);
    QFETCH(QString, error);
    QSqlQuery query(QSqlDatabase::database(QStringLiteral("like")));
    if (!error.isEmpty()) {
        // SQLite may report a bad escape as soon as the statement is run, so exec itself has to
        // fail, and its message must hold the expected word.
        QVERIFY(!query.exec(sql));
        QVERIFY2(query.lastError().text().contains(error), qPrintable(query.lastError().text()));
        return;
    }
    QVERIFY2(query.exec(sql), qPrintable(query.lastError().text()));
    // The query stands before its first row after exec; value() can be read only once next() has
    // moved onto it.
    QVERIFY(query.next());
    // Null is checked apart because toInt() turns it into 0, which would look the same as a like
    // that did not match.
    if (expected.isValid())
        QCOMPARE(query.value(0).toInt(), expected.toInt());
    else
        QVERIFY(query.value(0).isNull());
}

void TestCaseFoldingLike::cleanupTestCase() {
    // No query may still use the connection when it is removed. The one above is local to its test
    // function, so it is gone by now.
    QSqlDatabase::removeDatabase(QStringLiteral("like"));
}

// Runs with a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestCaseFoldingLike)
#include "test_case_folding_like.moc"
