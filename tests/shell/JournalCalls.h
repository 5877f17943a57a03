#pragma once

// The calls a journal holds, read through its own thread after every write asked so far, and
// a journal filled with many calls at once (for the window's tests and benchmarks).

#include "CallJournal.h"
#include "CallJournalFile.h"

#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>
#include <QVariantList>

inline QList<CallRecord> journalCalls(CallJournal* journal, const CallFilter& filter = {},
                                      int timeoutMs = 60000) {
    QSignalSpy read(journal, &CallJournal::callsRead);
    const quint64 request = journal->requestCalls(filter);
    for (int waited = 0; waited < timeoutMs; waited += 10) {
        for (const QList<QVariant>& answer : read)
            if (answer[0].value<quint64>() == request)
                return answer[1].value<QList<CallRecord>>();
        QTest::qWait(10);
    }
    qWarning("the journal did not answer");
    return {};
}

// Writes count calls into the journal at path in one transaction: call i came i seconds
// before newest, its number is the seven digits of numberOf(i), and both directories
// found a row for it. Returns an error text, empty when written.
template <typename NumberOf>
QString fillJournal(const QString& path, qint64 count, const QDateTime& newest,
                    NumberOf numberOf) {
    QString error;
    {
        CallJournalFile file(path, QStringLiteral("journal-fill-schema"));
        if (!file.open(&error))
            return error;
    }
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"),
                                                    QStringLiteral("journal-fill"));
        db.setDatabaseName(path);
        if (!db.open())
            return db.lastError().text();
        QSqlQuery query(db);
        query.exec(QStringLiteral("begin"));
        QSqlQuery call(db);
        call.prepare(QStringLiteral("insert into calls (id, received_at, number, source, line) "
                                    "values (?, ?, ?, 'hand-off', 'ttyS0')"));
        QSqlQuery search(db);
        search.prepare(QStringLiteral("insert into call_searches values (?, ?, 1, 1, ?)"));
        const qint64 newestMs = newest.toMSecsSinceEpoch();
        for (qint64 i = 0; i < count && error.isEmpty(); ++i) {
            const qint64 id = count - i; // the oldest first
            call.addBindValue(id);
            call.addBindValue(newestMs - i * 1000);
            call.addBindValue(numberOf(i));
            if (!call.exec())
                error = call.lastError().text();
            for (const char* directory : {"Private", "Plants"}) {
                search.addBindValue(id);
                search.addBindValue(QString::fromLatin1(directory));
                search.addBindValue(QStringLiteral("ИВАНОВ %1").arg(i));
                if (error.isEmpty() && !search.exec())
                    error = search.lastError().text();
            }
        }
        if (error.isEmpty() && !query.exec(QStringLiteral("commit")))
            error = query.lastError().text();
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("journal-fill"));
    return error;
}
