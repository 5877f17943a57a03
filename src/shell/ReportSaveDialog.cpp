/*
 * Asks for the text report's file name with a new QFileDialog on each call and carries only the
 * last chosen name from one call to the next.
 */
#include "ReportSaveDialog.h"

#include <QFileDialog>
#include <QFileInfo>

ReportSaveDialog::ReportSaveDialog(QWidget* parent)
    : QObject(parent)
    , m_parent(parent) {}

QString ReportSaveDialog::run(QWidget* parent, const QString& initialFolder) {
    QFileDialog dialog(parent ? parent : m_parent,
                       QStringLiteral("Сохранение отчёта в текстовый файл"));
    dialog.setObjectName(QStringLiteral("SaveDialog1"));
    // Qt's own dialog: the same on every desktop, and reachable by the tests.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilter(QStringLiteral("Текстовые файлы (*.txt)"));
    if (!initialFolder.isEmpty())
        dialog.setDirectory(initialFolder);
    if (!m_lastFileName.isEmpty())
        dialog.selectFile(m_lastFileName);
    // Cancelling returns before m_lastFileName is changed, so the earlier name is proposed again
    // next time.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    const QString fileName = dialog.selectedFiles().constFirst();
    // Kept without its path, so that the next run proposes it in the folder given then.
    m_lastFileName = QFileInfo(fileName).fileName();
    return fileName;
}
