/*
 * Each public function goes through recorder(), so calling any of them puts the one shared
 * Recorder in place as the shell's presenter. From then on present() logs the box, runs the hook
 * and only then picks the answer, so the hook can still queue one.
 */
#include "RecordedBoxes.h"

namespace RecordedBoxes {
namespace {

class Recorder : public MessageBoxes::Presenter {
public:
    QMessageBox::StandardButton present(QWidget* parent, const MessageBoxes::Box& box) override {
        shown.append(box);
        if (whileOpen)
            whileOpen(box);
        // A queued answer wins over automatic mode and serves one box: with two queued, the third
        // box falls through to the checks below.
        if (!answers.isEmpty())
            return answers.takeFirst();
        if (automatic)
            return MessageBoxes::defaultButton(box.buttons);
        return MessageBoxes::windowPresenter()->present(parent, box);
    }

    void amend(QWidget* parent, const QString& text) override {
        amended.append(text);
        MessageBoxes::windowPresenter()->amend(parent, text);
    }

    QStringList amended;
    QList<QMessageBox::StandardButton> answers;
    QList<Shown> shown;
    bool automatic = false;
    std::function<void(const Shown&)> whileOpen;
};

Recorder& recorder() {
    // Static, because the presenter is handed over as a pointer that must outlive this call.
    static Recorder instance;
    MessageBoxes::setPresenter(&instance);
    return instance;
}

} // namespace

void queueAnswer(QMessageBox::StandardButton answer) {
    recorder().answers.append(answer);
}
void answerAutomatically(bool on) {
    recorder().automatic = on;
}
const QList<Shown>& shownBoxes() {
    return recorder().shown;
}
void clearShownBoxes() {
    recorder().shown.clear();
    recorder().amended.clear();
}
const QStringList& amendedTexts() {
    return recorder().amended;
}
void setWhileOpen(std::function<void(const Shown& box)> work) {
    recorder().whileOpen = std::move(work);
}

} // namespace RecordedBoxes
