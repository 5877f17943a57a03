#pragma once

#include <QLocale>
#include <QString>

// SizeKb: the estimated size of a result, record size × FoundCount / 1024 kilobytes. The
// product is taken in 64 bits: a 32-bit product wraps for results of tens of millions of
// rows and would let them pass the size limit and be copied into memory.
float estimatedSizeKb(int recordSize, qint64 foundCount);

// The record counter caption: the count in decimal, then the size with one decimal in the
// locale's notation, "1234 (115,7 Кб)". Its first blank-delimited word is the count.
QString counterCaption(qint64 foundCount, double sizeKb, const QLocale& locale = QLocale());

// Copy only when wanted and the limit is strictly greater than the estimate.
bool shouldCopyResult(bool copyWanted, int sizeLimitKb, float sizeKb);
