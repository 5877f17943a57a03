#pragma once

// The calls a journal holds, read through its own thread after every write asked so far.

#include "CallJournal.h"

#include <QSignalSpy>
#include <QTest>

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
