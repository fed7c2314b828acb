#include "platform/QVDispatch.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>
#include <QThreadPool>
#include <QTimer>

#include <condition_variable>
#include <mutex>

namespace {

// The work a quit lets finish: everything on the user-initiated and utility
// pools but walks, counted from the moment it is handed over until it has
// run. Kept for the whole process: a task may end as it ends.
class WorkToFinish {
public:
    void begin()
    {
        std::lock_guard lock(mutex_);
        ++count_;
    }
    void end()
    {
        std::lock_guard lock(mutex_);
        if (--count_ == 0)
            none_.notify_all();
    }
    bool waitForNone(QDeadlineTimer deadline)
    {
        std::unique_lock lock(mutex_);
        const auto isNone = [this] { return count_ == 0; };
        if (!deadline.isForever())
            return none_.wait_until(lock, deadline.deadline<std::chrono::steady_clock>(), isNone);
        none_.wait(lock, isNone);
        return true;
    }

private:
    std::mutex mutex_;
    std::condition_variable none_;
    size_t count_ = 0;
};

WorkToFinish &workToFinish()
{
    static auto *work = new WorkToFinish;
    return *work;
}

// Hands `work` to `pool`, counted among the work a quit lets finish.
void startToFinish(QThreadPool *pool, std::function<void()> work, int priority = 0)
{
    WorkToFinish &finishing = workToFinish();
    finishing.begin();
    try {
        pool->start(
            [work = std::move(work), &finishing] {
                work();
                finishing.end();
            },
            priority);
    } catch (...) {
        finishing.end();
        throw;
    }
}

} // namespace

// Not Qt's global pool: Qt's raster painting and image conversions split
// a large picture into pieces on that pool and block the calling thread, the
// main thread as it draws, until every piece has run. Work of ours queued
// there (a scan, the check of a saved scan's links, a chart's layout) would
// hold each frame up for as long as it runs.
QThreadPool *QVUserInitiatedPool()
{
    static QThreadPool pool;
    static const bool configured = [] {
        pool.setObjectName(QStringLiteral("QVUserInitiatedPool"));
        // As for Qt's global pool, the application object waits for this
        // work as it goes, so no task outlives the objects it reports to.
        qAddPostRoutine([] { pool.waitForDone(); });
        return true;
    }();
    (void)configured;
    return &pool;
}

QThreadPool *QVUtilityPool()
{
    static QThreadPool *pool = [] {
        auto *p = new QThreadPool;
        p->setObjectName(QStringLiteral("QVUtilityPool"));
        p->setThreadPriority(QThread::LowPriority);
        p->setMaxThreadCount(qMax(2, QThread::idealThreadCount() / 2));
        return p;
    }();
    return pool;
}

QThreadPool *QVSnapshotPool()
{
    static QThreadPool *pool = [] {
        auto *p = new QThreadPool;
        p->setObjectName(QStringLiteral("QVSnapshotPool"));
        p->setThreadPriority(QThread::LowPriority);
        p->setMaxThreadCount(qMax(2, QThread::idealThreadCount() / 2));
        return p;
    }();
    return pool;
}

QThreadPool *QVWaitingReaderPool()
{
    static QThreadPool *pool = [] {
        auto *p = new QThreadPool;
        p->setObjectName(QStringLiteral("QVWaitingReaderPool"));
        p->setMaxThreadCount(QThread::idealThreadCount());
        return p;
    }();
    return pool;
}

QThreadPool *QVProbePool()
{
    static QThreadPool *pool = [] {
        auto *p = new QThreadPool;
        p->setObjectName(QStringLiteral("QVProbePool"));
        p->setThreadPriority(QThread::LowPriority);
        // One worker per stuck mount at most (see QVMountProbe), and room
        // left for the live ones.
        p->setMaxThreadCount(8);
        return p;
    }();
    return pool;
}

void QVDispatchUserInitiated(std::function<void()> work)
{
    startToFinish(QVUserInitiatedPool(), std::move(work));
}

void QVDispatchUserInitiatedLast(std::function<void()> work)
{
    startToFinish(QVUserInitiatedPool(), std::move(work), -1);
}

void QVDispatchWalk(std::function<void()> work)
{
    QVUserInitiatedPool()->start(std::move(work));
}

void QVDispatchUtility(std::function<void()> work)
{
    startToFinish(QVUtilityPool(), std::move(work));
}

void QVDispatchSnapshot(std::function<void()> work)
{
    QVSnapshotPool()->start(std::move(work));
}

void QVDispatchWaitingReader(std::function<void()> work)
{
    QVWaitingReaderPool()->start(std::move(work));
}

void QVDispatchProbe(std::function<void()> work)
{
    QVProbePool()->start(std::move(work));
}

// Work handed over once the application object has gone (an answer from
// the probe pool, which nothing waits for, as the program ends) can never
// run: it is dropped.
void QVDispatchMain(std::function<void()> work)
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!app)
        return;
    QMetaObject::invokeMethod(app, std::move(work), Qt::QueuedConnection);
}

void QVDispatchMainAfter(int milliseconds, std::function<void()> work)
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!app)
        return;
    if (QThread::currentThread() == app->thread()) {
        QTimer::singleShot(milliseconds, app, std::move(work));
        return;
    }
    QMetaObject::invokeMethod(app, [milliseconds, work = std::move(work)]() mutable {
        QTimer::singleShot(milliseconds, QCoreApplication::instance(), std::move(work));
    }, Qt::QueuedConnection);
}

bool QVWaitForBackgroundWork(int timeoutMs)
{
    const QDeadlineTimer deadline = timeoutMs < 0 ? QDeadlineTimer(QDeadlineTimer::Forever) : QDeadlineTimer(timeoutMs);
    return QVUserInitiatedPool()->waitForDone(int(deadline.remainingTime()))
        && QVUtilityPool()->waitForDone(int(deadline.remainingTime()))
        && QVSnapshotPool()->waitForDone(int(deadline.remainingTime()))
        && QVWaitingReaderPool()->waitForDone(int(deadline.remainingTime()));
}

bool QVWaitForWorkToFinish(int timeoutMs)
{
    return workToFinish().waitForNone(timeoutMs < 0 ? QDeadlineTimer(QDeadlineTimer::Forever)
                                                    : QDeadlineTimer(timeoutMs));
}

bool QVBackgroundWorkIsIdle()
{
    for (QThreadPool *pool :
         {QVUserInitiatedPool(), QVUtilityPool(), QVSnapshotPool(), QVWaitingReaderPool(), QVProbePool()})
        if (pool->activeThreadCount() != 0)
            return false;
    return true;
}
