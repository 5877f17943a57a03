// A desk's searches on a live PostgreSQL directory while quorvex-mkdb builds its next
// edition into the same database, against the same searches on the quiet server in the
// same run. The figure is the longest search while the build runs (the swap included)
// against 100 ms; a search that fails spoils it.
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
constexpr int QuietRounds = 60;

// What a desk asks all day: a caller's exact number, a few numbers of a prefix, a name.
std::vector<ConditionSlots> deskSearches() {
    return {privateSlots({{"phone", "3342567", MatchType::Exact}}), BenchSearches::phonePrefix(),
            privateSlots({{"fio", "СМИРН", MatchType::BeginsWith}})};
}

struct Waits {
    double longest = 0;
    std::vector<double> all;
    int failed = 0;
    std::string firstFailure;
};

void searchOnce(DirectoryDatabase& database, const ConditionSlots& conditions, Waits& waits) {
    const TimedSearch timed = runTimedSearch(database, conditions, CopyLimitKb);
    if (timed.outcome.kind != SearchOutcome::Kind::Completed || timed.secondsToBound < 0) {
        if (waits.failed++ == 0)
            waits.firstFailure = timed.outcome.errorText.toStdString();
        return;
    }
    waits.longest = std::max(waits.longest, timed.secondsToBound);
    waits.all.push_back(timed.secondsToBound);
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
    const std::vector<ConditionSlots> searches = deskSearches();
    Waits quiet, warmup;
    // The first search opens the connection.
    searchOnce(database, searches.front(), warmup);
    for (int round = 0; round < QuietRounds; ++round)
        searchOnce(database, searches[round % searches.size()], quiet);

    Waits busy;
    Stopwatch buildTime;
    posix_spawn_file_actions_t quietOutput;
    posix_spawn_file_actions_init(&quietOutput);
    posix_spawn_file_actions_addopen(&quietOutput, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    const pid_t build = spawnProcess(buildCommand(mkdb, subscribers, 2, uri), {}, &quietOutput);
    posix_spawn_file_actions_destroy(&quietOutput);
    int status = 0;
    for (std::size_t round = 0; build > 0 && waitpid(build, &status, WNOHANG) == 0; ++round)
        searchOnce(database, searches[round % searches.size()], busy);
    const double buildSeconds = buildTime.seconds();
    if (build < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        printUnmeasured(figure, 1, "the new edition's build failed");
        return;
    }
    printNote(figure + ": " + std::to_string(busy.all.size()) + " searches during the " +
              std::to_string(buildSeconds) + " s build, " + std::to_string(busy.failed) +
              " failed" + (busy.failed ? " (" + busy.firstFailure + ")" : "") + "; longest " +
              std::to_string(busy.longest * 1000) + " ms, median " +
              std::to_string(medianOf(busy.all) * 1000) + " ms; quiet server: longest " +
              std::to_string(quiet.longest * 1000) + " ms, median " +
              std::to_string(medianOf(quiet.all) * 1000) + " ms");
    if (busy.failed > 0 || quiet.failed > 0 || busy.all.empty()) {
        printUnmeasured(figure, 1, "a search failed or none ran during the build");
        return;
    }
    printFigure(figure, busy.longest / WaitBaselineSeconds, 1);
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
