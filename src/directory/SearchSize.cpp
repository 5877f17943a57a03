#include "SearchSize.h"

#include <cmath>

float estimatedSizeKb(int recordSize, qint64 foundCount) {
    const qint64 bytes = qint64(recordSize) * foundCount;
    return float(double(bytes) / 1024.0);
}

QString counterCaption(qint64 foundCount, double sizeKb, const QLocale& locale) {
    // At most six significant digits, as the size was always shown; past a million
    // kilobytes the last digits are rounded away instead of switching to an exponent.
    double shown = sizeKb;
    if (shown >= 100000.0) {
        const double scale = std::pow(10.0, std::floor(std::log10(shown)) - 5);
        shown = std::round(shown / scale) * scale;
    }
    QLocale plain = locale;
    plain.setNumberOptions(plain.numberOptions() | QLocale::OmitGroupSeparator);
    return QString::number(foundCount) + QStringLiteral(" (") + plain.toString(shown, 'f', 1) +
           QStringLiteral(" Кб)");
}

bool shouldCopyResult(bool copyWanted, int sizeLimitKb, float sizeKb) {
    return copyWanted && double(sizeLimitKb) > double(sizeKb);
}
