#pragma once

#include <QDialog>

class QLabel;
class QProgressBar;
class QPushButton;

// The progress window of the text report, the clipboard copy and printing ("Ждите..."): a
// top line, the file name, a cancel button and a bar. Created once and shown for each run;
// not modal, so that the main window stays usable while the walk runs on its own thread.
class OutputProgressWindow : public QDialog {
    Q_OBJECT
public:
    explicit OutputProgressWindow(QWidget* parent = nullptr);

    // Shows the window for a new run: the texts, the bar at 0, the cancel flag cleared.
    // closeQuestion: what the main window asks when it is closed before the run has ended.
    void start(const QString& topLine, const QString& fileName, const QString& closeQuestion);
    void setProgress(int percent);
    // Hides the window and gives the activation back to the main window.
    void finish();
    // Shown for a run that has not finished yet.
    bool isBusy() const { return m_busy; }

    bool cancelRequested() const { return m_cancelRequested; }
    const QString& closeQuestion() const { return m_closeQuestion; }
    // The window that shows the run closes: the run is stopped and ended at once.
    void abortRun();

signals:
    // "Отмена (Esc)" was clicked, or Esc pressed, during a run.
    void cancelClicked();
    // abortRun: the running output stops now and shows its outcome before this returns.
    void abortRequested();

protected:
    // Esc, the window's close button: both ask to stop instead of hiding the window.
    void reject() override;
    void showEvent(QShowEvent* event) override;

private:
    void requestCancel();

    QLabel* m_topLine;
    QLabel* m_fileName;
    QPushButton* m_cancelButton;
    QProgressBar* m_progressBar;
    QString m_closeQuestion;
    bool m_cancelRequested = false;
    bool m_busy = false;
};
