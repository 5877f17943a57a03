// Search figures: a search from DirectoryDatabase::startSearch to its bound result, against
// the SQLite C API stepping the same statement once, and against the sqlite3 shell.
#include "BenchDirectory.h"
#include "BenchHarness.h"
#include "BenchSearchHost.h"

#include <QCoreApplication>

namespace {

// The largest limit the settings page allows: the copied figures are copied.
constexpr int CopyLimitKb = 50000;
// The limit as the settings page ships it: the street search stays live.
constexpr int DefaultLimitKb = 1500;
constexpr int FirstScreenRows = 50;

struct Search {
    const char* name;
    ConditionSlots conditions;
    Statement statement;
    long long rows = 0;
};

Search makeSearch(const char* name, const ConditionSlots& conditions,
                  const SqliteBaseline& sqlite) {
    Search search{name, conditions, privateStatement(conditions)};
    search.rows = sqlite.stepOnce(search.statement).rows;
    printNote(std::string(name) + ": " + std::to_string(search.rows) + " rows");
    return search;
}

// A copied search that must have copied exactly the rows the baseline read.
double copiedSearchSeconds(DirectoryDatabase& database, const Search& search) {
    const TimedSearch timed = runTimedSearch(database, search.conditions, CopyLimitKb);
    if (!timed.outcome.resultInMemory || timed.outcome.foundCount != search.rows)
        return -1;
    return timed.secondsToBound;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const std::string path = benchDatabasePath(argc, argv);
    const SqliteBaseline sqlite(path);
    if (!sqlite.isOpen())
        return 1;
    DirectoryDatabase database(directoryDescription(DirectoryId::Private), benchConnection(path));

    const Search prefix =
        makeSearch("phone begins with 3342 or 6469", BenchSearches::phonePrefix(), sqlite);
    const Search contains = makeSearch("fio contains АН", BenchSearches::fioContains(), sqlite);
    const Search street =
        makeSearch("street begins with П or Б", BenchSearches::streetPrefix(), sqlite);

    runFigure(
        {"search_prefix_copy", 1.3}, [&] { return sqlite.stepOnce(prefix.statement).seconds; },
        [&] { return copiedSearchSeconds(database, prefix); });
    runFigure(
        {"search_contains_copy", 1.5}, [&] { return sqlite.stepOnce(contains.statement).seconds; },
        [&] { return copiedSearchSeconds(database, contains); });
    runFigure(
        {"search_live_first_screen", 1.2},
        [&] { return sqlite.stepOnce(street.statement).seconds; },
        [&] {
            const TimedSearch timed =
                runTimedSearch(database, street.conditions, DefaultLimitKb, FirstScreenRows);
            if (timed.outcome.resultInMemory || timed.outcome.foundCount != street.rows)
                return -1.0;
            return timed.secondsToFirstRows;
        });

    // A caller's number: one row. The fixed cost of a search (its hand-overs between the
    // threads) against the engine's own lookup of that row through the phone index, from
    // the prepare to the last step; the search is timed to its completion.
    const auto middle = sqlite.rows(
        "select phone from priv_phones where rowid >= (select max(rowid) / 2 from priv_phones) "
        "limit 1");
    if (!middle.empty()) {
        const std::string phone = middle[0][0];
        const ConditionSlots oneRow = privateSlots({{"phone", phone, MatchType::Exact}});
        Statement lookup;
        lookup.executableSql = QStringLiteral(
            "select a.fio, a.phone, b.street, a.bldg, a.aprt from priv_phones a cross join "
            "streets b where a.str_id = b.str_id and a.phone = ?");
        lookup.parameters = {QString::fromStdString(phone)};
        const long long rows = sqlite.stepOnce(lookup).rows;
        printNote("phone exactly " + phone + ": " + std::to_string(rows) + " rows");
        runFigure(
            {"search_job_fixed_cost", 8.0, 21, 3},
            [&] {
                const SqliteBaseline::StepResult step = sqlite.stepOnce(lookup);
                return step.rows == rows ? step.seconds : -1.0;
            },
            [&] {
                const TimedSearch timed = runTimedSearch(database, oneRow, CopyLimitKb);
                return timed.outcome.foundCount == rows ? timed.secondsToFinished : -1.0;
            });
    }

    // Every subscriber, live: the counter and the first screen against the engine's own
    // count of the same statement plus its first screen of rows.
    const Search every = makeSearch("every subscriber", BenchSearches::everySubscriber(), sqlite);
    Statement countEvery = every.statement;
    countEvery.executableSql =
        QStringLiteral("select count(*) from (") + every.statement.executableSql + u')';
    runFigure(
        {"first_screen_1m", 2.0},
        [&] {
            const SqliteBaseline::StepResult count = sqlite.stepOnce(countEvery);
            const SqliteBaseline::StepResult first =
                sqlite.stepOnce(every.statement, FirstScreenRows);
            if (count.seconds < 0 || first.rows != FirstScreenRows)
                return -1.0;
            return count.seconds + first.seconds;
        },
        [&] {
            const TimedSearch timed =
                runTimedSearch(database, every.conditions, DefaultLimitKb, FirstScreenRows);
            if (timed.outcome.resultInMemory || timed.outcome.foundCount != every.rows)
                return -1.0;
            return timed.secondsToFirstRows;
        });

    // The sqlite3 shell has no case-folding like; its own like gives the same rows here
    // because the data and the searched text are upper case.
    const std::string cliStatement = contains.statement.displayText().toStdString() + ";";
    runFigure(
        {"search_vs_sqlite3_cli", 1.0},
        [&] {
            return timeProcess({"sqlite3", "-readonly", path, cliStatement}, "/dev/null",
                               "/dev/null");
        },
        [&] { return copiedSearchSeconds(database, contains); });
    return 0;
}
