#pragma once

#include <QMessageBox>
#include <QString>
#include <QStringList>
#include <functional>

class QWidget;

// Every message box of the shell goes through here, so that tests can answer boxes and read
// what was shown, and so that help buttons open the right topic.
namespace MessageBoxes {

enum class Kind { Error, Warning, Confirmation, Information };

struct Shown {
    Kind kind;
    QString title;
    QString text;
    QMessageBox::StandardButtons buttons;
    int helpContext; // 0 without a help button
};

// Shows a modal box and returns the button pressed. A Help button, when helpContext is not 0,
// opens that help topic (through the handler set below) and keeps the box open.
QMessageBox::StandardButton show(QWidget* parent, Kind kind, const QString& text,
                                 QMessageBox::StandardButtons buttons = QMessageBox::Ok,
                                 int helpContext = 0);

// Shortcuts for the common kinds with an OK button.
void error(QWidget* parent, const QString& text);
void warning(QWidget* parent, const QString& text);

// The help window's opener, installed by the main window.
void setHelpHandler(std::function<void(int context)> handler);

// Test seam: while answers are queued, show() records the box and returns the next answer
// without opening a window. Without queued answers it records and answers the box's
// default button when answerAutomatically(true) was called (the default in tests is off).
void queueAnswer(QMessageBox::StandardButton answer);
void answerAutomatically(bool on);
const QList<Shown>& shownBoxes();
void clearShownBoxes();

} // namespace MessageBoxes
