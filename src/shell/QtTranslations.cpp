#include "QtTranslations.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QHash>
#include <QIdentityProxyModel>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace {

// Qt 6.4's Russian catalogue lacks these (the file icon provider came with Qt 6).
class MissingTextsTranslator : public QTranslator {
public:
    using QTranslator::QTranslator;

    bool isEmpty() const override { return false; }

    QString translate(const char* context, const char* sourceText, const char* disambiguation,
                      int n) const override {
        Q_UNUSED(disambiguation);
        Q_UNUSED(n);
        static const QHash<QByteArray, QString> texts = {
            {"QAbstractFileIconProvider|Folder", QStringLiteral("Папка")},
            {"QAbstractFileIconProvider|File", QStringLiteral("Файл")},
            {"QAbstractFileIconProvider|Drive", QStringLiteral("Диск")},
            {"QAbstractFileIconProvider|%1 File", QStringLiteral("Файл %1")},
            {"QFileSystemModel|Alias", QStringLiteral("Псевдоним")},
            {"QFileSystemModel|Shortcut", QStringLiteral("Ярлык")},
        };
        return texts.value(QByteArray(context) + '|' + sourceText);
    }
};

// The file dialog's sizes and dates, which Qt writes in the system locale's form and with
// untranslated units ("4.10 KiB"), in the shell's own: "4,1 кБ", "03.01.2027 10:15".
class FileDetailsInRussian : public QIdentityProxyModel {
public:
    using QIdentityProxyModel::QIdentityProxyModel;

    QVariant data(const QModelIndex& index, int role) const override {
        auto* files = qobject_cast<QFileSystemModel*>(sourceModel());
        if (role != Qt::DisplayRole || !files || !index.isValid())
            return QIdentityProxyModel::data(index, role);
        const QModelIndex source = mapToSource(index);
        switch (index.column()) {
        case SizeColumn:
            if (files->isDir(source))
                break;
            return QLocale().formattedDataSize(files->size(source), 1,
                                               QLocale::DataSizeTraditionalFormat);
        case DateColumn:
            return QLocale().toString(files->lastModified(source), QLocale::ShortFormat);
        default:
            break;
        }
        return QIdentityProxyModel::data(index, role);
    }

private:
    static constexpr int SizeColumn = 1;
    static constexpr int DateColumn = 3;
};

// Gives every file dialog of the program the Russian details before it first shows.
class FileDialogDetails : public QObject {
public:
    using QObject::QObject;

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Polish)
            if (auto* dialog = qobject_cast<QFileDialog*>(watched))
                if (!dynamic_cast<FileDetailsInRussian*>(dialog->proxyModel()))
                    dialog->setProxyModel(new FileDetailsInRussian(dialog));
        return false;
    }
};

} // namespace

bool installQtTranslations(QCoreApplication& application) {
    if (QLocale::system().language() != QLocale::Russian)
        QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    if (!application.property("quorvexRussianDetails").toBool()) {
        application.setProperty("quorvexRussianDetails", true);
        if (qobject_cast<QApplication*>(&application))
            application.installEventFilter(new FileDialogDetails(&application));
    }

    auto* translator = new QTranslator(&application);
    // "qt" is the catalogue that gathers qtbase and the other modules' texts.
    if (!translator->load(QLocale(QLocale::Russian, QLocale::Russia), QStringLiteral("qt"),
                          QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath)) ||
        !QCoreApplication::installTranslator(translator)) {
        delete translator;
        return false;
    }
    // Installed last, asked first: it answers only the texts Qt's catalogue lacks.
    QCoreApplication::installTranslator(new MissingTextsTranslator(&application));
    return true;
}
