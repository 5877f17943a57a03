#pragma once

#include <QDialog>

class QLabel;
class QProgressBar;
class QPushButton;

// The progress window of the text report and the clipboard copy ("Ждите..."): a top line,
// the file name, a cancel button and a bar. Created once and shown for each run.
class TSaveForm : public QDialog {
    Q_OBJECT
public:
    explicit TSaveForm(QWidget* parent = nullptr);

    // Shows the window for a new run: the texts, the bar at 0, the cancel flag cleared, and
    // paints it at once. While shown it holds back the other windows' commands, so that no
    // search can replace the selection being walked.
    void start(const QString& topLine, const QString& fileName);
    void setProgress(int percent);
    void finish();

    bool cancelRequested() const { return m_cancelRequested; }

    // Processes pending input (a click on "Отмена (Esc)" is seen here) and returns false when
    // the operator has asked to stop. Calls from other sockets (a caller number) wait, so
    // they cannot start a search in the middle of a walk.
    bool reportProgress(int percent);

protected:
    // Esc, the window's close button: both ask to stop instead of hiding the window.
    void reject() override;
    void showEvent(QShowEvent* event) override;

private:
    void Button1Click();

    QLabel* m_label1;
    QLabel* m_fileName;
    QPushButton* m_button1;
    QProgressBar* m_progressBar1;
    bool m_cancelRequested = false;
};
