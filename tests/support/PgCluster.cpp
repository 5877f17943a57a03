/*
 * Runs the script found under QUORVEX_SOURCE_DIR and reports a failed start, 120 seconds without
 * an end, a crash and a nonzero code alike as false.
 */
#include "PgCluster.h"

#include <QProcess>

bool runPgCluster(const QStringList& arguments) {
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(qEnvironmentVariable("QUORVEX_SOURCE_DIR") +
                      QStringLiteral("/tests/support/pg-cluster"),
                  arguments);
    return process.waitForFinished(120000) && process.exitStatus() == QProcess::NormalExit &&
           process.exitCode() == 0;
}
