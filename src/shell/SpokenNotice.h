#pragma once

#include <QWidget>

class QLabel;

// Says what happens by itself (a search's result and time, a caller's number, a page or
// slot switch) to a screen reader, wherever the focus is. Qt 6.4 has no announcement event,
// so this is a notification on the bus: a small child of the window with the notification
// role whose label carries the text, shown anew for each text (the "showing" state change is
// what a screen reader speaks a notification on). It paints nothing and takes no input.
class SpokenNotice : public QWidget {
    Q_OBJECT
public:
    explicit SpokenNotice(QWidget* parent);

    void say(const QString& text);
    QString lastText() const;

private:
    QLabel* m_label;
};
