#pragma once

// The shell's message boxes in tests: every box asked for is recorded, and answered from a
// queue of answers, or with its default button when answering automatically; otherwise it
// opens as a window. Installed as the shell's presenter on first use.
#include "MessageBoxes.h"

#include <QList>
#include <QStringList>
#include <functional>

namespace RecordedBoxes {

using Shown = MessageBoxes::Box;

void queueAnswer(QMessageBox::StandardButton answer);
void answerAutomatically(bool on);
const QList<Shown>& shownBoxes();
void clearShownBoxes(); // also forgets the amendments

// Texts given to boxes that were open, in order.
const QStringList& amendedTexts();

// Runs while a recorded box is open, before it is answered: what happens while the
// operator has not yet read it. Empty: nothing.
void setWhileOpen(std::function<void(const Shown& box)> work);

} // namespace RecordedBoxes
