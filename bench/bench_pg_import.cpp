// A desk's searches on a live PostgreSQL directory while quorvex-mkdb builds its next
// edition into the same database, against the same searches on the quiet server in the
// same run. A search's wait is its time beyond the median of the same search on the quiet
// server; the figure is the longest wait while the build runs (the swap included) against
// 100 ms. A search that fails spoils it.
//
// Usage: bench_pg_import PG_CLUSTER QUORVEX_MKDB, PG_CLUSTER being tests/support/pg-cluster,
// which starts a throwaway server for the run. 1 000 000 subscribers; with
// QUORVEX_BENCH_PG_4M=1 also 4 000 000 (pg_import_longest_wait_4m, some minutes more).
#include "BenchDirectory.h"
#include "BenchHarness.h"
#include "BenchSearchHost.h"

#include <QCoreApplication>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <string>

namespace {

constexpr int CopyLimitKb = 50000;
constexpr double WaitBaselineSeconds = 0.1;
constexpr std::size_t QuietRounds = 60;

// What a desk asks all day: a caller's exact number, a few numbers of a prefix, a name.
std::vector<ConditionSlots> deskSearches() {
    return {privateSlots({{"phone", "3342567", MatchType::Exact}}), BenchSearches::phonePrefix(),
            privateSlots({{"fio", "СМИРН", MatchType::BeginsWith}})};
}

// The seconds of each search, by the kind of search.
struct Searches {
    explicit Searches(std::size_t kinds)
        : seconds(kinds) {}
    std::vector<std::vector<double>> seconds;
    int failed = 0;
    std::string firstFailure;

    std::size_t count() const {
        std::size_t total = 0;
        for (const auto& kind : seconds)
            total += kind.size();
        return total;
    }
    double longest() const {
        double most = 0;
        for (const auto& kind : seconds)
            for (const double value : kind)
                most = std::max(most, value);
        return most;
    }
};

void searchOnce(DirectoryDatabase& database, const std::vector<ConditionSlots>& kinds,
                std::size_t round, Searches& searches) {
    const std::size_t kind = round % kinds.size();
    const TimedSearch timed = runTimedSearch(database, kinds[kind], CopyLimitKb);
    if (timed.outcome.kind != SearchOutcome::Kind::Completed || timed.secondsToBound < 0) {
        if (searches.failed++ == 0)
            searches.firstFailure = timed.outcome.errorText.toStdString();
        return;
    }
    searches.seconds[kind].push_back(timed.secondsToBound);
}

// How long a search waited: its time beyond the median of the same search on the quiet
// server, the longest of all.
double longestWait(const Searches& busy, const Searches& quiet) {
    double longest = 0;
    for (std::size_t kind = 0; kind < busy.seconds.size(); ++kind) {
        const double usual = medianOf(quiet.seconds[kind]);
        for (const double value : busy.seconds[kind])
            longest = std::max(longest, value - usual);
    }
    return longest;
}

std::string milliseconds(double seconds) {
    return std::to_string(static_cast<long long>(seconds * 1000 + 0.5)) + " ms";
}

std::vector<std::string> buildCommand(const std::string& mkdb, long long subscribers, int seed,
                                      const std::string& uri) {
    return {mkdb,
            "--private",
            std::to_string(subscribers),
            "--plants",
            std::to_string(subscribers / 20),
            "--seed",
            std::to_string(seed),
            uri};
}

void measure(const std::string& mkdb, const std::string& uri, long long subscribers,
             const std::string& figure) {
    if (timeProcess(buildCommand(mkdb, subscribers, 1, uri), "", "/dev/null") < 0) {
        printUnmeasured(figure, 1, "the first edition could not be built");
        return;
    }
    QString error;
    const auto setting = parseConnectionSetting(QString::fromStdString(uri), &error);
    if (!setting) {
        printUnmeasured(figure, 1, error.toStdString());
        return;
    }
    DirectoryDatabase database(directoryDescription(DirectoryId::Private), *setting);
    const std::vector<ConditionSlots> kinds = deskSearches();
    Searches quiet(kinds.size()), warmup(kinds.size()), busy(kinds.size());
    // The first round opens the connection and warms the server's caches.
    for (std::size_t round = 0; round < kinds.size(); ++round)
        searchOnce(database, kinds, round, warmup);
    for (std::size_t round = 0; round < QuietRounds; ++round)
        searchOnce(database, kinds, round, quiet);

    Stopwatch buildTime;
    posix_spawn_file_actions_t quietOutput;
    posix_spawn_file_actions_init(&quietOutput);
    posix_spawn_file_actions_addopen(&quietOutput, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    const pid_t build = spawnProcess(buildCommand(mkdb, subscribers, 2, uri), {}, &quietOutput);
    posix_spawn_file_actions_destroy(&quietOutput);
    int status = 0;
    for (std::size_t round = 0; build > 0 && waitpid(build, &status, WNOHANG) == 0; ++round)
        searchOnce(database, kinds, round, busy);
    const double buildSeconds = buildTime.seconds();
    if (build < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        printUnmeasured(figure, 1, "the new edition's build failed");
        return;
    }
    const double wait = longestWait(busy, quiet);
    std::string medians;
    for (std::size_t kind = 0; kind < kinds.size(); ++kind)
        medians += (kind ? " / " : "") + milliseconds(medianOf(quiet.seconds[kind])) + " and " +
                   milliseconds(medianOf(busy.seconds[kind]));
    printNote(figure + ": " + std::to_string(busy.count()) + " searches during the " +
              std::to_string(static_cast<int>(buildSeconds)) + " s build, " +
              std::to_string(busy.failed) + " failed" +
              (busy.failed ? " (" + busy.firstFailure + ")" : "") + "; longest search " +
              milliseconds(busy.longest()) + " (quiet server " + milliseconds(quiet.longest()) +
              "), longest wait " + milliseconds(wait) +
              "; medians quiet and during the build (exact number / prefix / name): " + medians);
    if (busy.failed > 0 || quiet.failed > 0 || busy.count() == 0) {
        printUnmeasured(figure, 1, "a search failed or none ran during the build");
        return;
    }
    printFigure(figure, wait / WaitBaselineSeconds, 1);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    if (argc < 3) {
        std::cerr << "usage: bench_pg_import PG_CLUSTER QUORVEX_MKDB\n";
        return 2;
    }
    const std::string cluster = argv[1], mkdb = argv[2];
    const std::string folder = "/tmp/quorvex-bench-pg-" + std::to_string(getpid());
    if (timeProcess({cluster, "start", folder}, "", "/dev/null") < 0) {
        printUnmeasured("pg_import_longest_wait", 1, "no PostgreSQL server to start");
        return 0;
    }
    const std::string uri = "postgresql:///postgres?host=" + folder + "&user=postgres";
    measure(mkdb, uri, 1000000, "pg_import_longest_wait");
    const char* big = std::getenv("QUORVEX_BENCH_PG_4M");
    if (big && std::string(big) == "1")
        measure(mkdb, uri, 4000000, "pg_import_longest_wait_4m");
    timeProcess({cluster, "stop", folder}, "", "/dev/null");
    return 0;
}
