#include "ResultOrder.h"

#include <QCollator>
#include <QLocale>

#include <algorithm>
#include <numeric>
#include <string_view>
#include <unordered_map>

namespace {

// Ranks every row's value of one column. Collating each distinct value once, instead of
// comparing strings inside the sort, keeps a large result quick to order: streets and
// buildings repeat a great deal.
std::vector<std::uint32_t> collationRanks(const ResultRows& rows, int column,
                                          const QCollator& collator) {
    const std::size_t rowCount = std::size_t(rows.rowCount());
    std::unordered_map<std::string_view, std::uint32_t> distinctIndex;
    std::vector<std::string_view> distinct;
    std::vector<std::uint32_t> valueOfRow(rowCount);
    for (std::size_t r = 0; r < rowCount; ++r) {
        const std::string_view value = rows.cell(qint64(r), column);
        auto [it, inserted] = distinctIndex.try_emplace(value, std::uint32_t(distinct.size()));
        if (inserted)
            distinct.push_back(value);
        valueOfRow[r] = it->second;
    }

    std::vector<QCollatorSortKey> keys;
    keys.reserve(distinct.size());
    for (std::string_view value : distinct)
        keys.push_back(collator.sortKey(QString::fromUtf8(value.data(), qsizetype(value.size()))));
    std::vector<std::uint32_t> byKey(distinct.size());
    std::iota(byKey.begin(), byKey.end(), 0u);
    std::sort(byKey.begin(), byKey.end(),
              [&](std::uint32_t a, std::uint32_t b) { return keys[a].compare(keys[b]) < 0; });
    // Values that the collation holds equal share a rank, so the stable sort keeps them in
    // their order of arrival.
    std::vector<std::uint32_t> rankOfDistinct(distinct.size());
    std::uint32_t rank = 0;
    for (std::size_t i = 0; i < byKey.size(); ++i) {
        if (i > 0 && keys[byKey[i - 1]].compare(keys[byKey[i]]) != 0)
            ++rank;
        rankOfDistinct[byKey[i]] = rank;
    }

    for (std::uint32_t& value : valueOfRow)
        value = rankOfDistinct[value];
    return valueOfRow;
}

} // namespace

std::vector<std::uint32_t> sortedRowOrder(const ResultRows& rows, const QList<int>& columns) {
    std::vector<std::uint32_t> order(std::size_t(rows.rowCount()));
    std::iota(order.begin(), order.end(), 0u);
    if (columns.isEmpty())
        return order;

    QCollator collator{QLocale(QLocale::Russian, QLocale::Russia)};
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::vector<std::vector<std::uint32_t>> ranks;
    ranks.reserve(std::size_t(columns.size()));
    for (int column : columns)
        ranks.push_back(collationRanks(rows, column, collator));

    std::stable_sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
        for (const std::vector<std::uint32_t>& rank : ranks) {
            if (rank[a] != rank[b])
                return rank[a] < rank[b];
        }
        return false;
    });
    return order;
}
