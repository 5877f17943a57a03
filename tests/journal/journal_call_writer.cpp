// A second shell's journal, as a process of its own: writes COUNT calls, each with its two
// searches, into the journal at PATH through the journal's thread, and prints how many writes
// failed. Used by the test of two shells on one journal.
#include "CallJournal.h"

#include <QCoreApplication>
#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    if (arguments.size() != 4) {
        std::fprintf(stderr, "usage: journal_call_writer PATH COUNT TAG\n");
        return 2;
    }
    const int count = arguments[2].toInt();
    int failures = 0;
    QString lastError;
    {
        CallJournal journal(arguments[1]);
        QObject::connect(&journal, &CallJournal::writeFailed, &app, [&](const QString& error) {
            ++failures;
            lastError = error;
        });
        for (int i = 0; i < count; ++i) {
            CallRecord call;
            call.receivedAt = QDateTime::currentDateTimeUtc();
            call.number = arguments[3] + QString::number(i);
            call.searches = {{"Private", DirectorySearchRecord::State::Searching, 0, {}},
                             {"Plants", DirectorySearchRecord::State::Searching, 0, {}}};
            const int key = journal.recordCall(call);
            journal.recordSearch(key, {"Private", DirectorySearchRecord::State::Found, 1, "x"});
            journal.recordSearch(key, {"Plants", DirectorySearchRecord::State::Found, 0, {}});
        }
        journal.waitForPendingWrites();
        QCoreApplication::processEvents(); // the failures reported meanwhile
    }
    QCoreApplication::processEvents();
    std::printf("failures=%d %s\n", failures, qPrintable(lastError));
    return failures == 0 ? 0 : 1;
}
