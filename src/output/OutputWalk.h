#pragma once

#include "ProgressSchedule.h"

#include <QObject>
#include <atomic>
#include <functional>

class QThread;

// Runs one output walk (a text report, a clipboard text, a printed report) on a thread of
// its own, so that the window that started it stays fully usable meanwhile. The work reads
// only what it was given (its own snapshot of a selection, its own file or printer). Its
// progress arrives by the progressed signal; a cancel is a flag that the work sees at its
// next report point; the completion runs on the thread that started the walk.
class OutputWalk : public QObject {
    Q_OBJECT
public:
    // Runs on the walk's thread; the callback gives the bar position at each report point and
    // returns false once a cancel was asked for.
    using Work = std::function<void(const ProgressCallback& progress)>;

    explicit OutputWalk(QObject* parent = nullptr);
    ~OutputWalk() override; // cancels a running walk and waits for it

    bool isRunning() const { return m_thread != nullptr; }

    // Starts the work; done runs on this object's thread after the work has returned.
    // Returns false (and starts nothing) while a walk runs.
    bool start(Work work, std::function<void()> done);
    void requestCancel() { m_cancelRequested = true; }
    bool cancelRequested() const { return m_cancelRequested.load(); }
    // Asks the work to stop, waits until it has, and runs its completion at once: for a
    // window that closes and will not return to its event loop to run it later.
    void cancelAndFinish();

    // Test seam: runs on the walk's thread at every report point, after the progress was
    // sent and before the cancel flag is read.
    void setReportPointHook(std::function<void()> hook) { m_reportPointHook = std::move(hook); }

signals:
    void progressed(int percent);
    void finished();

private:
    void finishRun();

    QThread* m_thread = nullptr;
    quint64 m_runs = 0; // walks started, to tell a late end signal from the current walk's
    std::function<void()> m_done;
    std::function<void()> m_reportPointHook;
    std::atomic<bool> m_cancelRequested{false};
};
