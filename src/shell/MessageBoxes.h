#pragma once

#include <QMessageBox>
#include <QString>
#include <functional>

class QWidget;

// Every message box of the shell goes through here, so that help buttons open the right
// topic, and so that a test can put its own presenter in place of the windows.
namespace MessageBoxes {

enum class Kind { Error, Warning, Confirmation, Information };

// One box as the shell asks for it.
struct Box {
    Kind kind;
    QString title;
    QString text;
    QMessageBox::StandardButtons buttons;
    int helpContext; // 0 without a help button
};

// Shows boxes and returns the button pressed. The shell's own presenter opens a modal
// QMessageBox; tests install one of theirs.
class Presenter {
public:
    virtual ~Presenter() = default;
    virtual QMessageBox::StandardButton present(QWidget* parent, const Box& box) = 0;
    // Replaces the text of the box that is open over parent, if one is.
    virtual void amend(QWidget* parent, const QString& text) = 0;
};

// Puts a presenter in place (not owned); nullptr brings back the shell's own.
void setPresenter(Presenter* presenter);
// The shell's own presenter, which opens the windows.
Presenter* windowPresenter();

// Shows a modal box and returns the button pressed. A Help button, when helpContext is not 0,
// opens that help topic (through the handler set below) and keeps the box open.
QMessageBox::StandardButton show(QWidget* parent, Kind kind, const QString& text,
                                 QMessageBox::StandardButtons buttons = QMessageBox::Ok,
                                 int helpContext = 0);

// Replaces the text of the box open over parent (a box shown from parent that the operator
// has not closed yet); nothing when there is none.
void amendOpenBox(QWidget* parent, const QString& text);

// Shortcuts for the common kinds with an OK button.
void error(QWidget* parent, const QString& text);
void warning(QWidget* parent, const QString& text);

// The box's default button: OK, else Yes, Cancel, No.
QMessageBox::StandardButton defaultButton(QMessageBox::StandardButtons buttons);

// The help window's opener, installed by the main window.
void setHelpHandler(std::function<void(int context)> handler);

} // namespace MessageBoxes
