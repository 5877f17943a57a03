#include "MessageBoxes.h"

#include <QApplication>
#include <QList>
#include <QPushButton>

namespace MessageBoxes {
namespace {

struct State {
    QList<QMessageBox::StandardButton> answers;
    QList<Shown> shown;
    bool automatic = false;
    std::function<void(int)> helpHandler;
};

State& state() {
    static State instance;
    return instance;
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

QMessageBox::StandardButton defaultButton(QMessageBox::StandardButtons buttons) {
    for (auto button : {QMessageBox::Ok, QMessageBox::Yes, QMessageBox::Cancel, QMessageBox::No})
        if (buttons.testFlag(button))
            return button;
    return QMessageBox::NoButton;
}

} // namespace

QMessageBox::StandardButton show(QWidget* parent, Kind kind, const QString& text,
                                 QMessageBox::StandardButtons buttons, int helpContext) {
    State& s = state();
    s.shown.append(Shown{kind, titleOf(kind), text, buttons, helpContext});
    if (!s.answers.isEmpty())
        return s.answers.takeFirst();
    if (s.automatic)
        return defaultButton(buttons);

    QMessageBox box(iconOf(kind), titleOf(kind), text, buttons, parent);
    QAbstractButton* helpButton = nullptr;
    if (helpContext != 0) {
        helpButton = box.addButton(QMessageBox::Help);
        // The help button opens the topic and leaves the question open.
        helpButton->disconnect();
        QObject::connect(helpButton, &QAbstractButton::clicked, &box, [helpContext] {
            if (state().helpHandler)
                state().helpHandler(helpContext);
        });
    }
    box.setDefaultButton(defaultButton(buttons));
    return static_cast<QMessageBox::StandardButton>(box.exec());
}

void error(QWidget* parent, const QString& text) { show(parent, Kind::Error, text); }
void warning(QWidget* parent, const QString& text) { show(parent, Kind::Warning, text); }

void setHelpHandler(std::function<void(int context)> handler) {
    state().helpHandler = std::move(handler);
}

void queueAnswer(QMessageBox::StandardButton answer) { state().answers.append(answer); }
void answerAutomatically(bool on) { state().automatic = on; }
const QList<Shown>& shownBoxes() { return state().shown; }
void clearShownBoxes() { state().shown.clear(); }

} // namespace MessageBoxes
