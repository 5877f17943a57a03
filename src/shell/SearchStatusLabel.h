#pragma once

#include <QElapsedTimer>
#include <QLabel>

class QTimer;

// The status label of a directory page (Label16 / Label17): the directory's title in green
// until the first search, blinking red with the phase and the elapsed time while a search
// runs, and the time taken in green after it. The elapsed time comes from a monotonic
// clock, so a search across midnight or a clock change shows its real duration.
class SearchStatusLabel : public QLabel {
    Q_OBJECT
public:
    // statusText: the phase text that both directories' labels show.
    SearchStatusLabel(const QString& title, const QString& timerName, const QString* statusText,
                      QWidget* parent = nullptr);

    void startClock();    // the search's StartTime
    void startBlinking(); // the 300 ms blinking
    void tick();          // one blink step
    void showSpentTime(); // stops blinking and shows "Затрачено: ..." in green
    qint64 elapsedMs() const;
    QTimer* timer() const { return m_timer; }

private:
    void setTextColor(const QColor& color);

    const QString* m_statusText;
    QTimer* m_timer;
    QElapsedTimer m_clock;
};
