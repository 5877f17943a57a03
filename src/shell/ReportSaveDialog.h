#pragma once

#include <QObject>
#include <QString>

class QFileDialog;
class QWidget;

// SaveDialog1: the one save dialog of both directories' text reports. It asks before
// overwriting, needs an existing folder, appends no extension itself, and keeps the last
// file name between uses.
class ReportSaveDialog : public QObject {
    Q_OBJECT
public:
    explicit ReportSaveDialog(QWidget* parent);

    // Runs the dialog in the given folder (empty: the dialog's own choice). Returns the
    // chosen full file name, or an empty text when the operator cancels.
    QString run(QWidget* parent, const QString& initialFolder);

private:
    QWidget* m_parent;
    QString m_lastFileName;
};
