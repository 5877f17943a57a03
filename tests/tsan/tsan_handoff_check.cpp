// Checks the ThreadSanitizer set-up itself: objects handed to another thread through Qt's
// queued calls and queued signals are not reported, and a real race still is.
//   tsan_handoff_check handoffs   exits 0 without a report
//   tsan_handoff_check race       is reported
#include <QCoreApplication>
#include <QThread>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

struct Record {
    std::string text;
    int counter = 0;
};

} // namespace

class Emitter : public QObject {
    Q_OBJECT
signals:
    void recordReady(Record* record);
};

namespace {

// Relaxed, so that only Qt's hand-over orders what the threads wrote.
void waitFor(const std::atomic<bool>& flag) {
    while (!flag.load(std::memory_order_relaxed))
        QThread::msleep(1);
}

void raise(std::atomic<bool>& flag) {
    flag.store(true, std::memory_order_relaxed);
}

int checkHandoffs(QObject& worker, QThread& workerThread) {
    // A queued call: what the poster wrote before, the worker reads.
    auto* posted = new Record{"written before the post", 0};
    std::atomic<bool> postedDone{false};
    QMetaObject::invokeMethod(
        &worker,
        [posted, &postedDone] {
            posted->text += ", read after it";
            raise(postedDone);
        },
        Qt::QueuedConnection);
    waitFor(postedDone);

    // A blocking call: what the worker wrote, the caller reads once the call returns.
    int answer = 0;
    QMetaObject::invokeMethod(
        &worker, [&answer] { answer = 42; }, Qt::BlockingQueuedConnection);

    // A queued signal: what the emitter wrote before, the slot reads.
    Emitter emitter;
    std::atomic<bool> signalled{false};
    QObject::connect(
        &emitter, &Emitter::recordReady, &worker,
        [&signalled](Record* record) {
            record->counter += 1;
            raise(signalled);
        },
        Qt::QueuedConnection);
    auto* emitted = new Record{"emitted", 1};
    emit emitter.recordReady(emitted);
    waitFor(signalled);

    workerThread.quit();
    workerThread.wait();
    const bool ok = answer == 42 && emitted->counter == 2 && posted->text.size() > 23;
    delete posted;
    delete emitted;
    return ok ? 0 : 1;
}

Record racy; // written by both threads without any hand-over

int checkRace(QObject& worker, QThread& workerThread) {
    std::atomic<bool> done{false};
    QMetaObject::invokeMethod(
        &worker,
        [&done] {
            ++racy.counter;
            raise(done);
        },
        Qt::QueuedConnection);
    ++racy.counter;
    waitFor(done);
    workerThread.quit();
    workerThread.wait();
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    QThread workerThread;
    QObject worker;
    worker.moveToThread(&workerThread);
    workerThread.start();
    if (argc > 1 && std::strcmp(argv[1], "race") == 0)
        return checkRace(worker, workerThread);
    return checkHandoffs(worker, workerThread);
}

#include "tsan_handoff_check.moc"
