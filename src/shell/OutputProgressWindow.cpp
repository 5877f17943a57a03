/*
 * Shows the progress of one output run and passes on the wish to stop it. start() opens the window
 * and marks it busy until finish() hides it; in between, the button and Esc go through
 * requestCancel(), while abortRun() serves a closing main window. Both set the cancel flag and
 * emit a signal, but neither ends the busy state.
 */
#include "OutputProgressWindow.h"

#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

OutputProgressWindow::OutputProgressWindow(QWidget* parent)
    : QDialog(parent)
    , m_topLine(new QLabel(QStringLiteral("Сохранение в "), this))
    , m_fileName(new QLabel(this))
    , m_cancelButton(new QPushButton(QStringLiteral("Отмена (Esc)"), this))
    , m_progressBar(new QProgressBar(this)) {
    setObjectName(QStringLiteral("SaveForm"));
    setWindowTitle(QStringLiteral("Ждите..."));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    m_topLine->setObjectName(QStringLiteral("Label1"));
    m_fileName->setObjectName(QStringLiteral("FileName"));
    m_fileName->setFixedWidth(153);
    m_cancelButton->setObjectName(QStringLiteral("Button1"));
    // Otherwise Enter would click the button, which start() gives the focus.
    m_cancelButton->setAutoDefault(false);
    m_progressBar->setObjectName(QStringLiteral("ProgressBar1"));
    m_progressBar->setRange(0, 100);
    m_progressBar->setTextVisible(false);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(m_topLine);
    texts->addWidget(m_fileName);
    auto* top = new QHBoxLayout;
    top->addLayout(texts, 1);
    top->addWidget(m_cancelButton, 0, Qt::AlignTop);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 6, 8, 6);
    layout->addLayout(top);
    layout->addWidget(m_progressBar);
    resize(273, 66);

    connect(m_cancelButton, &QPushButton::clicked, this, &OutputProgressWindow::requestCancel);
}

void OutputProgressWindow::start(const QString& topLine, const QString& fileName,
                                 const QString& closeQuestion) {
    m_closeQuestion = closeQuestion;
    m_topLine->setText(topLine);
    m_fileName->setText(fileName);
    m_progressBar->setValue(0);
    m_busy = true;
    m_cancelRequested = false;
    show();
    m_cancelButton->setFocus();
}

// QProgressBar ignores a value outside its range, so a percent below 0 or above 100 leaves the bar
// as it was.
void OutputProgressWindow::setProgress(int percent) {
    m_progressBar->setValue(percent);
}

void OutputProgressWindow::finish() {
    m_busy = false;
    // Read before hide(), which takes the activation away. If another window of the program is
    // active, it keeps the activation.
    const bool wasActive = isActiveWindow();
    hide();
    // The window manager would leave the activation with the hidden window: the grid's
    // context menu and screen readers then see no active window.
    QWidget* mainWindow = parentWidget() ? parentWidget()->window() : nullptr;
    if (mainWindow && mainWindow->isVisible() && (wasActive || !QApplication::activeWindow())) {
        mainWindow->raise();
        mainWindow->activateWindow();
    }
}

void OutputProgressWindow::abortRun() {
    if (!m_busy)
        return;
    // Set before the signal, so that its handlers already see cancelRequested() true. An earlier
    // cancel by the operator does not hold the abort back.
    m_cancelRequested = true;
    emit abortRequested();
}

void OutputProgressWindow::reject() {
    requestCancel();
}

void OutputProgressWindow::showEvent(QShowEvent* event) {
    m_cancelRequested = false;
    // On a free area of 1920 by 1040 at the origin, a 273 by 66 window goes to 959 - 136 = 823 and
    // 519 - 32 = 487.
    if (const QScreen* screen = this->screen())
        move(screen->availableGeometry().center() - rect().center());
    QDialog::showEvent(event);
}

void OutputProgressWindow::requestCancel() {
    // One cancelClicked per run: a second Esc or click changes nothing.
    if (m_cancelRequested || !m_busy)
        return;
    m_cancelRequested = true;
    emit cancelClicked();
}
