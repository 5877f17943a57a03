/*
 * Stateless text helpers for a search: elapsed milliseconds become clock text, a caption gives up
 * its count, and a title click gives the next sort order.
 */
#include "SearchDisplayTexts.h"

namespace SearchDisplayTexts {
namespace {

struct ClockParts {
    int minutes, seconds, hundredths;
};

// Negative times count as zero and whole hours are dropped: 3 665 370 ms gives 1, 5 and 37.
ClockParts clockParts(qint64 elapsedMs) {
    const qint64 ms = qMax<qint64>(0, elapsedMs);
    return {int(ms / 60000 % 60), int(ms / 1000 % 60), int(ms % 1000 / 10)};
}

QString twoDigits(int value) {
    return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
}

} // namespace

QString runningStatus(const QString& statusText, qint64 elapsedMs) {
    const ClockParts t = clockParts(elapsedMs);
    return statusText + QStringLiteral(" (") + twoDigits(t.minutes) + ':' + twoDigits(t.seconds) +
           ':' + twoDigits(t.hundredths) + ')';
}

QString spentTime(qint64 elapsedMs) {
    const ClockParts t = clockParts(elapsedMs);
    return QStringLiteral("Затрачено: ") + twoDigits(t.minutes) + ':' + twoDigits(t.seconds) + '.' +
           twoDigits(t.hundredths);
}

QString counterCount(const QString& caption) {
    return caption.trimmed().section(' ', 0, 0, QString::SectionSkipEmpty);
}

QString sortOrderAfterClick(const QString& sortOrder, const QString& field) {
    // Cut before the comparison, because the stored order holds cut names. With "A;B", a click on
    // B gives "B", a click on C "A;B;C".
    const QString name = field.left(11);
    if (sortOrder.isEmpty() || sortOrderFields(sortOrder).contains(name))
        return name;
    return sortOrder + ';' + name;
}

QStringList sortOrderFields(const QString& sortOrder) {
    return sortOrder.split(';', Qt::SkipEmptyParts);
}

} // namespace SearchDisplayTexts
