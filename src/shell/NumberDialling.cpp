/*
 * Passes the phone of a directory's current record to the dialer client and shows what came of it.
 * dialFromFocusedGrid() picks the directory and dialSelected() does the dialling; the client
 * replies later through its finished signal, which dialerFinished() turns into an error box, a
 * warning box or silence. The dial check box governs both the dialling itself and the enabled
 * state of the dial items in the output menus.
 */
#include "NumberDialling.h"

#include "DirectoryPage.h"
#include "MessageBoxes.h"
#include "ResultGrid.h"
#include "Selection.h"

#include <QAction>
#include <QCheckBox>
#include <QMenu>

NumberDialling::NumberDialling(std::array<DirectoryPage*, 2> pages, QCheckBox* dialEnableBox,
                               QWidget* window)
    : QObject(window)
    , m_pages(pages)
    , m_dialEnableBox(dialEnableBox)
    , m_window(window) {
    setSocketPath(QString());
    connect(m_dialEnableBox, &QCheckBox::toggled, this, &NumberDialling::setDialItemsEnabled);
}

void NumberDialling::setSocketPath(const QString& path, int timeoutMs) {
    // Deleting the old client also drops its connection, so each new one is connected again below.
    // On the constructor's call m_dialer is still null and the delete does nothing.
    delete m_dialer;
    m_dialer = new DialerClient(timeoutMs, path, this);
    connect(m_dialer, &DialerClient::finished, this, &NumberDialling::dialerFinished);
}

void NumberDialling::dialSelected(DirectoryId directory) {
    if (!m_dialEnableBox->isChecked())
        return;
    DirectoryPage* page = m_pages[int(directory)];
    const SelectionPtr selection = page->currentSelection();
    if (page->isSearchBusy() || !selection || selection->recordCount() <= 0)
        return;
    const int phoneColumn = page->description().resultColumnIndex(QStringLiteral("phone"));
    if (phoneColumn < 0)
        return;
    // A data set always has a current record; a grid nobody has clicked yet stands on its first.
    const QModelIndex current = page->grid()->currentIndex();
    // An invalid index has row -1, hence the explicit 0.
    const int row = current.isValid() ? current.row() : 0;
    // One request at a time; a second dial while the dialer thinks is not queued.
    const QString phone = selection->value(row, phoneColumn);
    // The number is kept only for an accepted request: a refused dial must not replace the one
    // dialerFinished() needs for the answer still to come.
    if (m_dialer->dial(phone))
        m_phone = phone;
}

void NumberDialling::dialFromFocusedGrid() {
    for (DirectoryPage* page : m_pages)
        if (m_window->focusWidget() == page->grid() && page->grid()->isEnabled()) {
            dialSelected(page->description().id);
            return;
        }
}

// The toggled signal reports changes only, so the box's initial state reaches freshly filled menus
// through this call.
void NumberDialling::updateDialItems() {
    setDialItemsEnabled(m_dialEnableBox->isChecked());
}

void NumberDialling::dialerFinished(DialerClient::Outcome outcome, const QString& answer) {
    switch (outcome) {
    case DialerClient::Outcome::Answered: {
        // Nothing is shown after a number dialled.
        const DialerClient::AnswerMessage message = DialerClient::messageForAnswer(answer, m_phone);
        if (message.text.isEmpty())
            return;
        if (message.warning)
            MessageBoxes::warning(m_window, message.text);
        else
            MessageBoxes::error(m_window, message.text);
        return;
    }
    case DialerClient::Outcome::NotFound:
        MessageBoxes::error(m_window, DialerClient::messageFor(outcome));
        return;
    case DialerClient::Outcome::TimedOut:
        MessageBoxes::warning(m_window, DialerClient::messageFor(outcome));
        return;
    }
}

// Finds the items by the object names OutputMenu gives them, so the names must match there and
// here.
void NumberDialling::setDialItemsEnabled(bool enabled) {
    // Only once the menus have been filled are there items to follow the option.
    for (DirectoryPage* page : m_pages)
        for (QAction* item : page->outputMenu()->actions())
            if (item->objectName() == QLatin1String("N9") ||
                item->objectName() == QLatin1String("N10"))
                item->setEnabled(enabled);
}
