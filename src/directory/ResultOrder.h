#pragma once

#include "ResultRows.h"

#include <QList>
#include <cstdint>
#include <vector>

// The presented order of rows sorted by the given columns with Russian collation ("Ё" after
// "Е" and before "Ж"); equal keys keep their order of arrival.
std::vector<std::uint32_t> sortedRowOrder(const ResultRows& rows, const QList<int>& columns);
