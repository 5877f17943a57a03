/*
 * Runs the quorvex-mkdb program as a child process and gathers its exit code and both output
 * streams, with helpers that digest files and list leftover .part files for comparison.
 */
#include "MkdbRun.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

QString mkdbProgram() {
    return QStringLiteral(QUORVEX_MKDB_PATH);
}

MkdbRun runMkdb(const QStringList& arguments, const QProcessEnvironment& environment,
                const QString& shellLimits) {
    QProcess process;
    process.setProcessEnvironment(environment);
    const QString program = mkdbProgram();
    // In the shell form the program becomes $0 and the arguments $@, so the shell parses neither,
    // and exec makes the exit status the program's own.
    if (shellLimits.isEmpty())
        process.start(program, arguments);
    else
        process.start("/bin/sh",
                      QStringList{"-c", shellLimits + "; exec \"$0\" \"$@\"", program} + arguments);
    MkdbRun run;
    // After a failed start or two minutes the run stays at -1 with no output.
    if (!process.waitForFinished(120000))
        return run;
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.output = QString::fromUtf8(process.readAllStandardOutput());
    run.errors = QString::fromUtf8(process.readAllStandardError());
    return run;
}

QByteArray textDigest(const QByteArray& bytes) {
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);
}

QByteArray fileDigest(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? textDigest(file.readAll()) : QByteArray();
}

QStringList temporaryFilesOf(const QString& target) {
    const QFileInfo info(target);
    return QDir(info.path())
        .entryList({info.fileName() + ".*.part"}, QDir::Files | QDir::System | QDir::Hidden);
}
