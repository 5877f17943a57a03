/*
 * Runs one work function at a time on its own thread. That thread's finished signal leads to
 * finishRun, which joins and deletes the thread before the completion is called; cancelAndFinish
 * goes there directly. The destructor joins as well, but drops the completion.
 */
#include "OutputWalk.h"

#include <QThread>

OutputWalk::OutputWalk(QObject* parent)
    : QObject(parent) {}

OutputWalk::~OutputWalk() {
    if (m_thread) {
        m_cancelRequested = true;
        m_thread->wait();
        delete m_thread;
    }
}

bool OutputWalk::start(Work work, std::function<void()> done) {
    if (m_thread)
        return false;
    m_cancelRequested = false;
    m_done = std::move(done);
    m_thread = QThread::create([this, work = std::move(work), hook = m_reportPointHook] {
        work([this, &hook](int percent) {
            emit progressed(percent); // queued to the receivers' thread
            if (hook)
                hook();
            return !m_cancelRequested.load();
        });
    });
    m_thread->setObjectName(QStringLiteral("Output walk"));
    const quint64 run = ++m_runs;
    connect(m_thread, &QThread::finished, this, [this, run] {
        // A walk that cancelAndFinish ended already has had its completion.
        if (m_thread && m_runs == run)
            finishRun();
    });
    m_thread->start();
    return true;
}

void OutputWalk::cancelAndFinish() {
    if (!m_thread)
        return;
    m_cancelRequested = true;
    finishRun();
}

void OutputWalk::finishRun() {
    m_thread->wait();
    delete m_thread;
    m_thread = nullptr;
    // Moved out with m_thread already null, so a completion that calls start finds the walk idle,
    // and its new m_done is not wiped when this one returns.
    const std::function<void()> done = std::move(m_done);
    m_done = nullptr;
    if (done)
        done();
    emit finished();
}
