/*
 * Shows a search's progress by blinking and then the time it took. startClock sets the zero point
 * and startBlinking starts the timer, whose timeouts run tick; showSpentTime stops the timer and
 * leaves the final text. The phase text is read through a pointer at each visible step, so the
 * string must outlive the ticking.
 */
#include "SearchStatusLabel.h"

#include "SearchDisplayTexts.h"

#include <QTimer>

namespace {
constexpr int BlinkIntervalMs = 300;
}

SearchStatusLabel::SearchStatusLabel(const QString& title, const QString& timerName,
                                     const QString* statusText, QWidget* parent)
    : QLabel(title, parent)
    , m_statusText(statusText)
    , m_timer(new QTimer(this)) {
    setAlignment(Qt::AlignCenter);
    // The name a screen reader speaks is the label's text, which changes; this says what it is.
    setAccessibleDescription(QStringLiteral("Состояние поиска: ") + title);
    QFont small = font();
    small.setPointSizeF(small.pointSizeF() * 0.9);
    setFont(small);
    setTextColor(Qt::darkGreen);
    m_timer->setObjectName(timerName);
    m_timer->setInterval(BlinkIntervalMs);
    connect(m_timer, &QTimer::timeout, this, &SearchStatusLabel::tick);
}

void SearchStatusLabel::startClock() {
    m_clock.start();
}

void SearchStatusLabel::startBlinking() {
    m_timer->start();
}

// Zero until startClock has run once.
qint64 SearchStatusLabel::elapsedMs() const {
    return m_clock.isValid() ? m_clock.elapsed() : 0;
}

void SearchStatusLabel::tick() {
    setTextColor(Qt::red);
    // isHidden, not isVisible: the label blinks also while its page is not showing.
    setHidden(!isHidden());
    if (!isHidden()) {
        setText(SearchDisplayTexts::runningStatus(*m_statusText, elapsedMs()));
        // Paints at once instead of leaving an update for the event loop.
        repaint();
    }
}

void SearchStatusLabel::showSpentTime() {
    m_timer->stop();
    setText(SearchDisplayTexts::spentTime(elapsedMs()));
    setTextColor(Qt::darkGreen);
    // The last blink step may have left the label hidden.
    show();
}

void SearchStatusLabel::setTextColor(const QColor& color) {
    QPalette palette = this->palette();
    palette.setColor(QPalette::WindowText, color);
    setPalette(palette);
}
