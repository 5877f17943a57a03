// resultcopy_memory: the resident memory that a 1 000 000-row ResultCopy adds, against the
// raw UTF-8 bytes of its values. Each run is a fresh process, so that memory freed by an
// earlier run cannot hide what the copy takes.
#include "BenchDirectory.h"
#include "BenchHarness.h"
#include "BenchSearchHost.h"
#include "ResultCopy.h"

#include <QCoreApplication>
#include <QProcess>
#include <cstdio>

namespace {

// Above the estimate of every subscriber (62 bytes a record), so the whole result is copied;
// the settings page stops at 50 000, which a million records exceed.
constexpr int WholeDirectoryLimitKb = 1000000;

// One run in this process: prints "<added bytes> <value bytes> <records> <copy's own count>".
int measureOnce(const std::string& path) {
    const SqliteBaseline sqlite(path);
    if (!sqlite.isOpen())
        return 1;
    const SqliteBaseline::StepResult values =
        sqlite.stepOnce(privateStatement(BenchSearches::everySubscriber()));

    DirectoryDatabase database(directoryDescription(DirectoryId::Private), benchConnection(path));
    // A small search first, so that the connection and its caches are open before the
    // figure starts.
    runTimedSearch(database, BenchSearches::phonePrefix(), WholeDirectoryLimitKb);

    const long long before = residentBytes();
    const TimedSearch timed =
        runTimedSearch(database, BenchSearches::everySubscriber(), WholeDirectoryLimitKb);
    const long long after = residentBytes();
    if (!timed.outcome.resultInMemory || !timed.selection ||
        timed.selection->recordCount() != values.rows)
        return 1;
    std::printf("%lld %lld %lld %lld\n", after - before, values.textBytes, values.rows,
                static_cast<long long>(timed.selection->memoryBytes()));
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const std::string path = benchDatabasePath(argc, argv);
    if (argc > 2 && std::string(argv[2]) == "--once")
        return measureOnce(path);

    long long records = 0, ownCount = 0;
    // Both amounts of a run come from the same child process.
    struct Run {
        double added = -1, values = -1;
    } current;
    auto runChild = [&] {
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(QCoreApplication::applicationFilePath(),
                    {QString::fromStdString(path), QStringLiteral("--once")});
        current = {};
        if (!child.waitForFinished(-1) || child.exitCode() != 0)
            return;
        long long added = 0, values = 0;
        if (std::sscanf(child.readAllStandardOutput().constData(), "%lld %lld %lld %lld", &added,
                        &values, &records, &ownCount) == 4)
            current = {double(added), double(values)};
    };
    runFigure(
        {"resultcopy_memory", 3.0, 5, 0},
        [&] {
            runChild();
            return current.values;
        },
        [&] { return current.added; }, "bytes");
    printNote("resultcopy_memory: " + std::to_string(records) + " records; the copy counts " +
              std::to_string(ownCount) + " bytes of its own");
    return 0;
}
