/*
 * Sends message boxes through one replaceable presenter: show() adds the title that fits the kind,
 * and the presenter's answer goes back to the caller. The default presenter runs a modal
 * QMessageBox and lists it while exec() runs, which is how amendOpenBox() can still reach its
 * text. The current presenter and the help handler are function-local statics, so they are shared
 * by the whole program.
 */
#include "MessageBoxes.h"

#include <QApplication>
#include <QList>
#include <QPointer>
#include <QPushButton>

namespace MessageBoxes {
namespace {

// Empty until setHelpHandler() is called; a click on Help does nothing until then.
std::function<void(int)>& helpHandler() {
    static std::function<void(int)> handler;
    return handler;
}

QMessageBox::Icon iconOf(Kind kind) {
    switch (kind) {
    case Kind::Error:
        return QMessageBox::Critical;
    case Kind::Warning:
        return QMessageBox::Warning;
    case Kind::Confirmation:
        return QMessageBox::Question;
    case Kind::Information:
        break;
    }
    return QMessageBox::Information;
}

QString titleOf(Kind kind) {
    switch (kind) {
    case Kind::Error:
        return QStringLiteral("Ошибка");
    case Kind::Warning:
        return QStringLiteral("Предупреждение");
    case Kind::Confirmation:
        return QStringLiteral("Подтверждение");
    case Kind::Information:
        break;
    }
    return QStringLiteral("Информация");
}

// The operator's boxes: modal windows.
class WindowPresenter : public Presenter {
public:
    QMessageBox::StandardButton present(QWidget* parent, const Box& request) override {
        QMessageBox box(iconOf(request.kind), request.title, request.text, request.buttons, parent);
        if (request.helpContext != 0) {
            // A click on a standard button normally ends exec(); dropping the button's connections
            // cuts that path before the topic opener is connected.
            QAbstractButton* helpButton = box.addButton(QMessageBox::Help);
            // The help button opens the topic and leaves the question open.
            helpButton->disconnect();
            const int context = request.helpContext;
            QObject::connect(helpButton, &QAbstractButton::clicked, &box, [context] {
                if (helpHandler())
                    helpHandler()(context);
            });
        }
        box.setDefaultButton(defaultButton(request.buttons));
        // exec() runs its own event loop, so a second box may open and be appended meanwhile. The
        // entry must go before the local box is destroyed.
        m_open.append(&box);
        const auto answer = static_cast<QMessageBox::StandardButton>(box.exec());
        m_open.removeAll(&box);
        return answer;
    }

    void amend(QWidget* parent, const QString& text) override {
        // Searched from the end, so with two boxes over the same parent the one opened last gets
        // the text.
        for (qsizetype index = m_open.size() - 1; index >= 0; --index)
            if (m_open[index] && m_open[index]->parentWidget() == parent) {
                m_open[index]->setText(text);
                return;
            }
    }

private:
    QList<QPointer<QMessageBox>> m_open; // innermost last
};

// Returns a reference to the pointer itself, so that setPresenter() can assign through it.
Presenter*& currentPresenter() {
    static Presenter* current = windowPresenter();
    return current;
}

} // namespace

// The order of the list decides: Yes with No gives Yes, Cancel with No gives Cancel.
QMessageBox::StandardButton defaultButton(QMessageBox::StandardButtons buttons) {
    for (auto button : {QMessageBox::Ok, QMessageBox::Yes, QMessageBox::Cancel, QMessageBox::No})
        if (buttons.testFlag(button))
            return button;
    return QMessageBox::NoButton;
}

Presenter* windowPresenter() {
    static WindowPresenter windows;
    return &windows;
}

void setPresenter(Presenter* presenter) {
    // A box already open stays with the presenter that opened it, while a later amendOpenBox()
    // goes to the new one.
    currentPresenter() = presenter ? presenter : windowPresenter();
}

QMessageBox::StandardButton show(QWidget* parent, Kind kind, const QString& text,
                                 QMessageBox::StandardButtons buttons, int helpContext) {
    return currentPresenter()->present(parent,
                                       Box{kind, titleOf(kind), text, buttons, helpContext});
}

void amendOpenBox(QWidget* parent, const QString& text) {
    currentPresenter()->amend(parent, text);
}

void error(QWidget* parent, const QString& text) {
    show(parent, Kind::Error, text);
}
void warning(QWidget* parent, const QString& text) {
    show(parent, Kind::Warning, text);
}

void setHelpHandler(std::function<void(int context)> handler) {
    helpHandler() = std::move(handler);
}

} // namespace MessageBoxes
