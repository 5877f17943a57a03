#pragma once

#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

// quorvex-mkdb run as its users run it, and what the tests look at afterwards.
struct MkdbRun {
    int exitCode = -1; // -1 when it did not end normally (a signal) or did not end in time
    QString output;
    QString errors;
};

// The quorvex-mkdb of this build.
QString mkdbProgram();

// Runs quorvex-mkdb with the arguments and environment; with shellLimits (such as
// "ulimit -f 200") it runs under /bin/sh after those commands.
MkdbRun runMkdb(const QStringList& arguments,
                const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment(),
                const QString& shellLimits = {});

// SHA-256 of a file's bytes, empty when it cannot be read.
QByteArray fileDigest(const QString& path);
QByteArray textDigest(const QByteArray& bytes);

// The temporary files of builds of target that are still beside it.
QStringList temporaryFilesOf(const QString& target);
