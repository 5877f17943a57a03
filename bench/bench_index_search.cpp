// Searches through the indexes: five searches that find a few dozen rows, on a directory of
// 4 000 000 subscribers against SQLite running the best index plan for the same rows, and
// the same kind of search on 250 000 subscribers against 4 000 000 (the growth).
//
// Usage: bench_index_search SMALL_DB BIG_DB. The texts are taken from each database's own
// rows so that every search finds about as many rows on both; the "#" lines give them.
#include "BenchDirectory.h"
#include "BenchHarness.h"
#include "BenchSearchHost.h"

#include <QCoreApplication>

#include <cmath>
#include <map>

namespace {

constexpr int CopyLimitKb = 50000;
// These searches take a millisecond or less, where a wake-up of a thread on a busy machine
// counts: more rounds keep the median steady.
constexpr int Runs = 21;
constexpr int Warmups = 3;

struct IndexSearch {
    ConditionSlots conditions;
    std::string shellStatement; // the same rows for the sqlite3 shell, through an index
    long long rows = 0;         // what the shell found
};

using SearchSet = std::map<std::string, IndexSearch>;

const char* const SearchNames[] = {"phone_exact", "phone_prefix", "fio_prefix", "street_bldg",
                                   "fio_contains"};

std::string quoted(const std::string& text) {
    std::string literal = "'";
    for (char c : text)
        literal += c == '\'' ? std::string("''") : std::string(1, c);
    return literal + "'";
}

// The one of the candidates whose row count is nearest to the wanted count (by ratio).
std::size_t nearest(const std::vector<long long>& counts, double wanted) {
    std::size_t best = 0;
    for (std::size_t i = 0; i < counts.size(); ++i) {
        const auto distance = [&](std::size_t k) {
            return std::abs(std::log(double(std::max(counts[k], 1LL)) / wanted));
        };
        if (counts[i] > 0 && (counts[best] == 0 || distance(i) < distance(best)))
            best = i;
    }
    return best;
}

// One scan that counts the rows each like pattern of fio matches.
std::vector<long long> fioCounts(const SqliteBaseline& sqlite, const std::vector<std::string>& patterns) {
    std::string sql = "select 0";
    for (const std::string& pattern : patterns)
        sql += ", sum(fio like " + quoted(pattern) + ")";
    sql += " from priv_phones a join streets b on a.str_id = b.str_id";
    const auto rows = sqlite.rows(sql);
    std::vector<long long> counts;
    for (std::size_t i = 0; i < patterns.size(); ++i)
        counts.push_back(rows.empty() ? 0 : std::stoll("0" + rows[0][i + 1]));
    return counts;
}

const std::string SelectPart =
    "select a.fio, a.phone, b.street, a.bldg, a.aprt from ";

// The searches of one database, their texts drawn from a subscriber in the middle of it.
SearchSet chooseSearches(const SqliteBaseline& sqlite) {
    SearchSet searches;
    const auto sample = sqlite.rows(
        "select a.fio, a.phone, a.bldg, b.street from priv_phones a join streets b on "
        "a.str_id = b.str_id where a.rowid >= (select max(rowid) / 2 from priv_phones) limit 1");
    if (sample.empty())
        return searches;
    const std::string fio = sample[0][0];
    const std::string phone = sample[0][1];
    const std::string bldg = sample[0][2];
    const std::string street = sample[0][3];
    const QString fioText = QString::fromStdString(fio);

    searches["phone_exact"] = {privateSlots({{"phone", phone, MatchType::Exact}}),
                               SelectPart + "priv_phones a cross join streets b where a.str_id = "
                                            "b.str_id and a.phone = " + quoted(phone)};

    // A prefix of the number that about 40 numbers share.
    std::vector<long long> counts;
    for (std::size_t length = 1; length <= phone.size(); ++length) {
        std::string upper = phone.substr(0, length);
        ++upper.back();
        counts.push_back(std::stoll("0" + sqlite.rows("select count(*) from priv_phones where phone >= " +
                                                      quoted(phone.substr(0, length)) +
                                                      " and phone < " + quoted(upper))[0][0]));
    }
    const std::size_t prefixLength = nearest(counts, 40) + 1;
    const std::string prefix = phone.substr(0, prefixLength);
    std::string prefixEnd = prefix;
    ++prefixEnd.back();
    searches["phone_prefix"] = {privateSlots({{"phone", prefix, MatchType::BeginsWith}}),
                                SelectPart + "priv_phones a cross join streets b where a.str_id = "
                                             "b.str_id and a.phone >= " + quoted(prefix) +
                                             " and a.phone < " + quoted(prefixEnd)};

    // The surname with both initials, with one, or alone: the one that about 50 share.
    const int space = fioText.indexOf(u' ');
    std::vector<std::string> prefixes;
    for (int length : {int(fioText.size()), space + 2, space})
        prefixes.push_back(fioText.left(length).toStdString());
    std::vector<std::string> prefixPatterns;
    for (const std::string& p : prefixes)
        prefixPatterns.push_back(p + "%");
    // Seven letters across the end of the surname and the initials: about 50 rows.
    std::vector<std::string> infixes;
    for (int start = std::max(0, space - 5); start + 7 <= fioText.size() && start <= space; ++start)
        infixes.push_back(fioText.mid(start, 7).toStdString());
    std::vector<std::string> infixPatterns;
    for (const std::string& infix : infixes)
        infixPatterns.push_back("%" + infix + "%");
    std::vector<std::string> patterns = prefixPatterns;
    patterns.insert(patterns.end(), infixPatterns.begin(), infixPatterns.end());
    const std::vector<long long> fio_counts = fioCounts(sqlite, patterns);
    const std::vector<long long> prefixCounts(fio_counts.begin(),
                                              fio_counts.begin() + long(prefixes.size()));
    const std::vector<long long> infixCounts(fio_counts.begin() + long(prefixes.size()),
                                             fio_counts.end());
    const std::string fioPrefix = prefixes[nearest(prefixCounts, 50)];
    const std::string infix = infixes.empty() ? fioPrefix : infixes[nearest(infixCounts, 50)];
    // The best plans the database offers for names: the words of the values table that
    // begin with the text; FTS5's own like on the trigram table; then each row by rowid.
    const auto through = [](const std::string& table) {
        return SelectPart + table + " t cross join priv_phones a cross join streets b where "
                                    "a.rowid = t.rowid and a.str_id = b.str_id and ";
    };
    searches["fio_prefix"] = {privateSlots({{"fio", fioPrefix, MatchType::BeginsWith}}),
                              through("priv_phones_fio_values") + "t.priv_phones_fio_values match " +
                                  quoted("\"" + fioPrefix + "\"*")};
    searches["fio_contains"] = {privateSlots({{"fio", infix, MatchType::Contains}}),
                                through("priv_phones_fio_trigrams") + "t.fio like " +
                                    quoted("%" + infix + "%")};

    searches["street_bldg"] = {
        privateSlots({{"street", street, MatchType::BeginsWith}, {"bldg", bldg, MatchType::BeginsWith}},
                     true),
        SelectPart + "streets b cross join priv_phones a where b.street like " +
            quoted(street + "%") + " and a.str_id = b.str_id and a.bldg = " + quoted(bldg)};

    for (auto& [name, search] : searches) {
        search.rows = static_cast<long long>(sqlite.rows(search.shellStatement).size());
        printNote(name + ": " + std::to_string(search.rows) + " rows");
    }
    return searches;
}

double searchSeconds(DirectoryDatabase& database, const IndexSearch& search) {
    const TimedSearch timed = runTimedSearch(database, search.conditions, CopyLimitKb);
    if (!timed.outcome.resultInMemory || timed.outcome.foundCount != search.rows) {
        printNote("the search found " + std::to_string(timed.outcome.foundCount) +
                  " rows, the baseline " + std::to_string(search.rows) + " " +
                  timed.outcome.errorText.toStdString());
        return -1;
    }
    return timed.secondsToBound;
}

// The same rows through the best index plan, stepped by the SQLite library on its own
// connection (the engine the sqlite3 shell runs; its timer counts whole milliseconds, and
// these searches take a fraction of one).
double engineSeconds(const SqliteBaseline& sqlite, const IndexSearch& search) {
    Statement statement;
    statement.executableSql = QString::fromStdString(search.shellStatement);
    const SqliteBaseline::StepResult result = sqlite.stepOnce(statement);
    return result.rows == search.rows ? result.seconds : -1;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: bench_index_search SMALL_DB BIG_DB\n");
        return 2;
    }
    const std::string smallPath = argv[1];
    const std::string bigPath = argv[2];
    const SqliteBaseline smallSqlite(smallPath);
    const SqliteBaseline bigSqlite(bigPath);
    if (!smallSqlite.isOpen() || !bigSqlite.isOpen())
        return 1;
    printNote("texts of " + smallPath);
    const SearchSet small = chooseSearches(smallSqlite);
    printNote("texts of " + bigPath);
    const SearchSet big = chooseSearches(bigSqlite);
    if (small.size() != std::size(SearchNames) || big.size() != std::size(SearchNames))
        return 1;

    DirectoryDatabase smallDatabase(directoryDescription(DirectoryId::Private),
                                    benchConnection(smallPath));
    DirectoryDatabase bigDatabase(directoryDescription(DirectoryId::Private),
                                  benchConnection(bigPath));
    for (const char* name : SearchNames) {
        const IndexSearch& search = big.at(name);
        runFigure(
            {std::string("index_") + name + "_vs_sqlite", 2.0, Runs, Warmups},
            [&] { return engineSeconds(bigSqlite, search); },
            [&] { return searchSeconds(bigDatabase, search); });
    }
    for (const char* name : SearchNames) {
        runFigure(
            {std::string("index_") + name + "_growth", 2.0, Runs, Warmups},
            [&] { return searchSeconds(smallDatabase, small.at(name)); },
            [&] { return searchSeconds(bigDatabase, big.at(name)); });
    }
    return 0;
}
