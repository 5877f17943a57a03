// The shell speaks Russian whatever the locale it starts in: started in the C locale (as
// mgetty starts it, and as this test runs), its numbers, Qt's texts and the file dialog the
// operator opens are Russian, with no English word left in the dialog's details.
#include "QtTranslations.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QTemporaryDir>
#include <QTreeView>
#include <QtTest>

class QtTranslationsTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void numbersAreRussian();
    void fileDialogDetailsAreRussian();
};

void QtTranslationsTest::initTestCase() {
    // Started in the C locale, whatever the machine's: what mgetty gives the shell.
    QVERIFY2(QLocale::system().language() != QLocale::Russian,
             qPrintable(QLocale::system().name()));
    QVERIFY2(installQtTranslations(*QCoreApplication::instance()),
             "Qt's Russian translations (qt6-translations-l10n) are not installed");
}

void QtTranslationsTest::numbersAreRussian() {
    QCOMPARE(QLocale().toString(4.1, 'f', 1), QStringLiteral("4,1"));
    QCOMPARE(QCoreApplication::translate("QFileDialog", "&Save"), QStringLiteral("&Сохранить"));
}

void QtTranslationsTest::fileDialogDetailsAreRussian() {
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    QVERIFY(QDir(folder.path()).mkdir(QStringLiteral("Отчёты")));
    QFile report(folder.filePath(QStringLiteral("report.txt")));
    QVERIFY(report.open(QIODevice::WriteOnly));
    report.write(QByteArray(4200, 'x'));
    report.close();

    QFileDialog dialog(nullptr, QString(), folder.path());
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setViewMode(QFileDialog::Detail);
    dialog.show();
    // What the operator reads: the rows of the details view that the dialog shows.
    auto* view = dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
    QVERIFY(view);
    const auto rowText = [view](const QString& name) {
        QAbstractItemModel* model = view->model();
        const QModelIndex root = view->rootIndex();
        for (int row = 0; row < model->rowCount(root); ++row)
            if (model->index(row, 0, root).data().toString() == name) {
                QStringList cells;
                for (int column = 1; column < model->columnCount(root); ++column)
                    cells << model->index(row, column, root).data().toString();
                return cells;
            }
        return QStringList();
    };
    QTRY_COMPARE(rowText(QStringLiteral("report.txt")).size(), 3);
    const QStringList file = rowText(QStringLiteral("report.txt"));
    QCOMPARE(file[0], QLocale().formattedDataSize(4200, 1, QLocale::DataSizeTraditionalFormat));
    QVERIFY2(file[0].startsWith(QStringLiteral("4,1 ")), qPrintable(file[0]));
    QVERIFY2(!file[0].contains(QStringLiteral("KiB")), qPrintable(file[0]));
    QTRY_COMPARE(rowText(QStringLiteral("Отчёты")).value(1), QStringLiteral("Папка"));
    // Dates in the Russian form: day, month and year with dots.
    QVERIFY2(file[2].contains(QRegularExpression(QStringLiteral("^\\d\\d\\.\\d\\d\\.\\d{4} "))),
             qPrintable(file[2]));
}

QTEST_MAIN(QtTranslationsTest)
#include "test_qt_translations.moc"
