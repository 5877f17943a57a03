#pragma once

#include "DialerClient.h"
#include "DirectoryDescription.h"

#include <QObject>
#include <array>

class DirectoryPage;
class QCheckBox;
class QWidget;

// The external dialer ("Dialvane", quorvex-dial): the phone of a directory's current record
// is handed to it, the window stays live while it answers, and what went wrong is shown: no
// dialer, a silent one, or its answer (busy, refused, the modem's or the command's failure).
// Follows the dial option with the "Набрать номер" items of both output menus.
class NumberDialling : public QObject {
    Q_OBJECT
public:
    // window: whose focused grid is dialled from and over which the boxes show.
    NumberDialling(std::array<DirectoryPage*, 2> pages, QCheckBox* dialEnableBox, QWidget* window);

    // Where dial requests go (tests point it at a stand-in dialer).
    void setSocketPath(const QString& path, int timeoutMs = DialerClient::DefaultTimeoutMs);
    // The double click on a result grid: hands the phone of the directory's current record
    // to the dialer. Nothing when dialling is switched off, a search of the directory runs or
    // its selection is empty.
    void dialSelected(DirectoryId directory);
    // "Набрать номер" and Ctrl+Enter: dials from the result grid that has the focus and is
    // enabled (the Private grid first); nothing when neither has.
    void dialFromFocusedGrid();
    // A request is with the dialer: a dial meanwhile is not sent.
    bool isWaitingForDialer() const { return m_dialer->isBusy(); }
    // "Набрать номер" of both output menus (N9, N10) enabled as the dial option says.
    void updateDialItems();

private:
    void dialerFinished(DialerClient::Outcome outcome, const QString& answer);
    void setDialItemsEnabled(bool enabled);

    std::array<DirectoryPage*, 2> m_pages;
    QCheckBox* m_dialEnableBox;
    QWidget* m_window;
    DialerClient* m_dialer = nullptr;
    QString m_phone; // of the request with the dialer
};
