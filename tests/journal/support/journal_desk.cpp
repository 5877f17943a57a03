// One desk of a room for the server journal's tests, in a process of its own: a CallJournal
// on its own calls.db sending to the server journal. It records COUNT calls, each with both
// directories' searches, in two halves: after the first it prints "half" and waits for a line
// on its standard input; after the second it prints "recorded". Then it waits until nothing
// waits in its outbox any more and exits 0 (3 when the outbox has not emptied in three
// minutes).
//
// Usage: journal_desk CALLS_DB CONNECTION DESK COUNT
#include "CallJournal.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QThread>

#include <cstdio>
#include <iostream>
#include <string>

namespace {

void recordCall(CallJournal& journal, int index) {
    CallRecord call;
    call.receivedAt = QDateTime::currentDateTimeUtc();
    call.number = QString::number(index);
    call.searches = {{QStringLiteral("Private"), DirectorySearchRecord::State::Searching, 0, {}},
                     {QStringLiteral("Plants"), DirectorySearchRecord::State::Searching, 0, {}}};
    const int key = journal.recordCall(call);
    journal.recordSearch(key, {QStringLiteral("Private"), DirectorySearchRecord::State::Found,
                               index, QStringLiteral("ИВАНОВ И.И.")});
    journal.recordSearch(key,
                         {QStringLiteral("Plants"), DirectorySearchRecord::State::Found, 0, {}});
}

qint64 waiting(const QString& path) {
    const QString name = QStringLiteral("desk-outbox-check");
    qint64 count = -1;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
        QSqlQuery query(db);
        if (db.open() && query.exec(QStringLiteral("select count(*) from server_outbox")) &&
            query.next())
            count = query.value(0).toLongLong();
    }
    QSqlDatabase::removeDatabase(name);
    return count;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    if (argc != 5) {
        std::cerr << "usage: journal_desk CALLS_DB CONNECTION DESK COUNT\n";
        return 2;
    }
    const QString path = QString::fromLocal8Bit(argv[1]);
    const int count = std::stoi(argv[4]);
    CallJournal journal(path);
    journal.setServer(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
    for (int index = 0; index < count; ++index) {
        if (index == count / 2) {
            journal.waitForPendingWrites();
            std::cout << "half" << std::endl;
            std::string line;
            std::getline(std::cin, line);
        }
        recordCall(journal, index);
    }
    journal.waitForPendingWrites();
    std::cout << "recorded" << std::endl;
    const QDeadlineTimer deadline(180000);
    while (waiting(path) != 0) {
        if (deadline.hasExpired())
            return 3;
        QThread::msleep(50);
    }
    return 0;
}
