#include "platform/QVDispatch.h"

#include "platform/QVThreadHandOff.h"

#include <QCoreApplication>
#include <QEvent>
#include <QRunnable>
#include <QDeadlineTimer>
#include <QThread>
#include <QThreadPool>
#include <QTimer>

#include <memory>
#include <mutex>

namespace {

// Every pool task ends by handing what it did to whoever sees it finished
// (QVSeeFinishedWork()).
char finishedWork;

// A block run on a pool. It is made here and run and deleted by the pool's
// thread, so the block's captures never pass through Qt's own code, which
// ThreadSanitizer cannot see (QVThreadHandOff.h): the hand-off is the
// runnable itself.
class HandedOverTask final : public QRunnable {
public:
    explicit HandedOverTask(std::function<void()> work) : work_(std::move(work)) { QVHandOffSent(this); }
    ~HandedOverTask() override { QVHandOffReceived(this); }

    void run() override
    {
        QVHandOffReceived(this);
        work_();
        work_ = nullptr;
        QVHandOffSent(&finishedWork);
    }

private:
    std::function<void()> work_;
};

void start(QThreadPool *pool, std::function<void()> work, int priority = 0)
{
    pool->start(new HandedOverTask(std::move(work)), priority);
}

// A block posted to the main thread, one event each, so that blocks keep
// the order they were posted in among the thread's events.
class BlockEvent final : public QEvent {
public:
    static QEvent::Type blockType()
    {
        static const auto registered = QEvent::Type(QEvent::registerEventType());
        return registered;
    }
    explicit BlockEvent(std::function<void()> work) : QEvent(blockType()), work_(std::move(work))
    {
        QVHandOffSent(this);
    }
    // An event dropped unrun (the application going) is deleted here too.
    ~BlockEvent() override { QVHandOffReceived(this); }

    void run()
    {
        QVHandOffReceived(this);
        work_();
        work_ = nullptr;
    }

private:
    std::function<void()> work_;
};

// Receives the blocks on the main thread; made on first use, deleted with
// the application object, which drops the blocks still posted.
class MainThreadReceiver final : public QObject {
public:
    bool event(QEvent *event) override
    {
        QVHandOffReceived(event);
        if (event->type() != BlockEvent::blockType())
            return QObject::event(event);
        static_cast<BlockEvent *>(event)->run();
        return true;
    }
};

std::mutex receiverMutex;
MainThreadReceiver *receiver = nullptr;

QObject *mainThreadReceiver(QCoreApplication *app)
{
    std::lock_guard guard(receiverMutex);
    if (!receiver) {
        receiver = new MainThreadReceiver;
        receiver->moveToThread(app->thread());
        qAddPostRoutine([] {
            std::lock_guard guard(receiverMutex);
            delete receiver;
            receiver = nullptr;
        });
    }
    return receiver;
}

} // namespace

void QVSeeFinishedWork()
{
    QVHandOffReceived(&finishedWork);
}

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

QThreadPool *QVReleasePool()
{
    static QThreadPool *pool = [] {
        auto *p = new QThreadPool;
        p->setObjectName(QStringLiteral("QVReleasePool"));
        p->setThreadPriority(QThread::LowPriority);
        p->setMaxThreadCount(2);
        return p;
    }();
    return pool;
}

void QVDispatchUserInitiated(std::function<void()> work)
{
    start(QVUserInitiatedPool(), std::move(work));
}

void QVDispatchUserInitiatedLast(std::function<void()> work)
{
    start(QVUserInitiatedPool(), std::move(work), -1);
}

void QVDispatchUtility(std::function<void()> work)
{
    start(QVUtilityPool(), std::move(work));
}

void QVDispatchSnapshot(std::function<void()> work)
{
    start(QVSnapshotPool(), std::move(work));
}

void QVDispatchWaitingReader(std::function<void()> work)
{
    start(QVWaitingReaderPool(), std::move(work));
}

void QVDispatchProbe(std::function<void()> work)
{
    start(QVProbePool(), std::move(work));
}

void QVDispatchRelease(std::function<void()> work)
{
    start(QVReleasePool(), std::move(work));
}

// Work handed over once the application object has gone (an answer from
// the probe pool, which nothing waits for, as the program ends) can never
// run: it is dropped.
void QVDispatchMain(std::function<void()> work)
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!app)
        return;
    QCoreApplication::postEvent(mainThreadReceiver(app), new BlockEvent(std::move(work)));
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
    QVDispatchMain([milliseconds, work = std::move(work)]() mutable {
        QTimer::singleShot(milliseconds, QCoreApplication::instance(), std::move(work));
    });
}

bool QVWaitForBackgroundWork(int timeoutMs)
{
    const QDeadlineTimer deadline = timeoutMs < 0 ? QDeadlineTimer(QDeadlineTimer::Forever) : QDeadlineTimer(timeoutMs);
    const bool settled = QVUserInitiatedPool()->waitForDone(int(deadline.remainingTime()))
        && QVUtilityPool()->waitForDone(int(deadline.remainingTime()))
        && QVSnapshotPool()->waitForDone(int(deadline.remainingTime()))
        && QVWaitingReaderPool()->waitForDone(int(deadline.remainingTime()))
        && QVReleasePool()->waitForDone(int(deadline.remainingTime()));
    QVSeeFinishedWork();
    return settled;
}
