// PostgreSQL: a large live result read by the search job, against the server's best plan for
// the same statement read through libpq in one result. A throwaway cluster of its own
// (tests/support/pg-cluster) holds a directory built by quorvex-mkdb.
#include "BenchDirectory.h"
#include "BenchHarness.h"
#include "BenchSearchHost.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

#include <libpq-fe.h>

namespace {

// Handed to the directory builder as its count. The number of rows a timed run must return is not
// derived from it but read from a first libpq run.
constexpr int Subscribers = 1000000;
// The limit as the settings page ships it: the result stays live, spooled to disk.
constexpr int DefaultLimitKb = 1500;

// Blocks without a time limit until the program ends. A program that cannot be started, crashes or
// exits with a non-zero code all give false; its error output still reaches the console.
bool run(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.setStandardOutputFile(QProcess::nullDevice());
    process.start(program, arguments);
    return process.waitForFinished(-1) && process.exitStatus() == QProcess::NormalExit &&
           process.exitCode() == 0;
}

// The statement's rows through libpq, every value touched; -1 when it fails.
double libpqSeconds(PGconn* connection, const Statement& statement, long long* rows) {
    // libpq wants numbered placeholders, so each ? becomes the next $n: "a = ? and b = ?" turns
    // into "a = $1 and b = $2". A ? inside a quoted literal would be numbered too, so values have
    // to come as parameters.
    QString sql;
    int next = 1;
    for (QChar c : statement.executableSql)
        sql += c == u'?' ? u'$' + QString::number(next++) : QString(c);
    const QByteArray text = sql.toUtf8();
    // Owns the bytes that pointers refers to, so it has to stay alive and unchanged until
    // PQexecParams returns.
    std::vector<QByteArray> values;
    std::vector<const char*> pointers;
    for (const QVariant& parameter : statement.parameters)
        values.push_back(parameter.toString().toUtf8());
    for (const QByteArray& value : values)
        pointers.push_back(value.constData());
    // Started after the text and parameters are converted, so the time covers execution, transfer
    // of the whole result and the reading of its values.
    const Stopwatch watch;
    // No types are given, so the server infers them; no lengths are needed because text parameters
    // end in a zero byte. The last 0 asks for text results.
    PGresult* result = PQexecParams(connection, text.constData(), int(pointers.size()), nullptr,
                                    pointers.data(), nullptr, nullptr, 0);
    if (PQresultStatus(result) != PGRES_TUPLES_OK) {
        printNote(std::string("libpq: ") + PQresultErrorMessage(result));
        PQclear(result);
        return -1;
    }
    // The sum makes the loop's reads count towards the return value. "abc" adds 3 + 1 = 4, while
    // an empty or null value adds 0.
    long long bytes = 0;
    const int count = PQntuples(result);
    const int fields = PQnfields(result);
    for (int r = 0; r < count; ++r)
        for (int f = 0; f < fields; ++f)
            bytes += PQgetlength(result, r, f) + (PQgetvalue(result, r, f)[0] != 0);
    const double seconds = watch.seconds();
    PQclear(result);
    *rows = count;
    return bytes > 0 || count == 0 ? seconds : -1;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: bench_pg_large_result PG_CLUSTER_SCRIPT QUORVEX_MKDB\n");
        return 2;
    }
    const QString script = QString::fromLocal8Bit(argv[1]);
    const QString mkdb = QString::fromLocal8Bit(argv[2]);
    // Under /tmp, which the postgres user can reach when the bench runs as root.
    QTemporaryDir parent(QDir::tempPath() + QStringLiteral("/quorvex-bench-pg-XXXXXX"));
    if (!parent.isValid())
        return 1;
    // A QTemporaryDir is open to its owner only; another user needs the execute bit to pass
    // through it to the cluster.
    QFile::setPermissions(parent.path(),
                          QFile::permissions(parent.path()) | QFile::ExeOther | QFile::ReadOther);
    const QString cluster = parent.filePath(QStringLiteral("cluster"));
    if (!run(script, {QStringLiteral("start"), cluster})) {
        printUnmeasured("pg_large_result", 1.5, "no PostgreSQL cluster could be started");
        return 0;
    }
    // Stays 1 unless the directory is built and the figure has run.
    int status = 1;
    {
        // A host that starts with a slash is a folder of Unix sockets to libpq, so the cluster's
        // own path serves as the address.
        const QString uri = QStringLiteral("postgresql://postgres@/postgres?host=%1").arg(cluster);
        PGconn* admin = PQconnectdb(uri.toUtf8().constData());
        PQclear(PQexec(admin, "create database bench"));
        PQfinish(admin);
        const QString benchUri =
            QStringLiteral("postgresql://postgres@/bench?host=%1").arg(cluster);
        printNote("building " + std::to_string(Subscribers) + " subscribers on PostgreSQL");
        // Stays null when the build fails; PQfinish accepts null.
        PGconn* connection = nullptr;
        if (run(mkdb, {QStringLiteral("--private"), QString::number(Subscribers),
                       QStringLiteral("--plants"), QStringLiteral("1000"), benchUri})) {
            connection = PQconnectdb(benchUri.toUtf8().constData());
            // Gives the planner statistics for the freshly loaded rows before anything is timed.
            PQclear(PQexec(connection, "vacuum analyze"));
        }
        if (connection && PQstatus(connection) == CONNECTION_OK) {
            QString error;
            const auto setting = parseConnectionSetting(benchUri, &error);
            DirectoryDatabase database(directoryDescription(DirectoryId::Private), *setting);
            // Does not contain: nearly every subscriber, the scan the server may run in
            // parallel.
            const ConditionSlots conditions =
                privateSlots({{"fio", "ЯЯЯ", MatchType::NotContains}});
            const Statement statement = buildStatement(directoryDescription(DirectoryId::Private),
                                                       conditions, SqlDialect::PostgreSQL);
            long long rows = 0;
            // Untimed run that sets the row count both sides must match, and reads the data once
            // beforehand.
            libpqSeconds(connection, statement, &rows);
            printNote("fio does not contain ЯЯЯ: " + std::to_string(rows) + " rows");
            runFigure(
                {"pg_large_result", 1.5},
                [&] {
                    long long read = 0;
                    const double seconds = libpqSeconds(connection, statement, &read);
                    return read == rows ? seconds : -1.0;
                },
                [&] {
                    // A run counts only if the result stayed live and has libpq's row count.
                    const TimedSearch timed = runTimedSearch(database, conditions, DefaultLimitKb);
                    if (timed.outcome.resultInMemory || timed.outcome.foundCount != rows)
                        return -1.0;
                    return timed.secondsToFinished;
                });
            status = 0;
        } else {
            printUnmeasured("pg_large_result", 1.5, "the PostgreSQL directory could not be built");
        }
        PQfinish(connection);
    }
    // Must come before the return, where parent's destructor deletes the folder the server is
    // using.
    run(script, {QStringLiteral("stop"), cluster});
    return status;
}
