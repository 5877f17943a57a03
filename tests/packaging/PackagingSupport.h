#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <sys/types.h>

// What a program run printed and how it ended.
struct ProgramRun {
    int exitCode = -1; // -1: it did not start, crashed or ran past its time
    QString output;
    QString errors;
    QString describe() const; // for failure messages
};

ProgramRun
runProgram(const QString& program, const QStringList& arguments,
           const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment(),
           int timeoutMs = 120000);

// The source tree and the build folder under test (from the CTest environment).
QString sourceDirectory();
QString buildDirectory();

// Long options ("--name") that a text mentions, without any "=VALUE".
QStringList longOptionsIn(const QString& text);

// A simulated call answered by the installed programs under root (the folder that holds
// usr/, or "/" for a real installation): the installed ringbridge takes the line as an
// inherited descriptor, reads the number and, with no shell running, starts the quorvex
// installed beside it. SHELLEXE names a stand-in that must never run.
class InstalledCallCheck {
public:
    explicit InstalledCallCheck(const QString& root);
    ~InstalledCallCheck(); // ends the started shell, by its process id
    InstalledCallCheck(const InstalledCallCheck&) = delete;
    InstalledCallCheck& operator=(const InstalledCallCheck&) = delete;

    // Runs the call; an empty string when all went as it should, else what went wrong.
    QString run();

private:
    QString installed(const QString& program) const;
    QString folder(const QString& name) const;

    QString m_root;
    QTemporaryDir m_work;
    pid_t m_shellPid = -1;
};
