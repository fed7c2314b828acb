#include "platform/QVDispatch.h"

#include "platform/QVThreadHandOff.h"

#include <QCoreApplication>
#include <QEvent>
#include <QRunnable>
#include <QDeadlineTimer>
#include <QThread>
#include <QThreadPool>
#include <QTimer>

#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <new>
#include <utility>
#include <vector>

namespace {

// Every pool task ends by handing what it did to whoever sees it finished
// (QVSeeFinishedWork()).
char finishedWork;

// Tasks handed over and not yet run to their end, queued or running,
// counted here rather than by Qt: Qt counts a task whose thread could not
// be started as running for good, though it never runs, so a pool that
// lost one would never look idle again. Such a slot stays lost to Qt: the
// pool of the count is given one more, once it holds no task (so that
// giving it starts no queued task on a thread that may fail again).
class TaskCount {
public:
    explicit TaskCount(QThreadPool *pool = nullptr) : pool_(pool) {}

    void begin()
    {
        std::lock_guard lock(mutex_);
        ++count_;
    }
    void end() { endTask(false); }
    // The pool could not start a thread for the task: it never runs.
    void endWithoutThread() { endTask(true); }
    bool none()
    {
        std::lock_guard lock(mutex_);
        return count_ == 0;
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
    void endTask(bool slotLost)
    {
        std::lock_guard lock(mutex_);
        slotsLost_ += slotLost ? 1 : 0;
        if (--count_ != 0)
            return;
        if (pool_ && slotsLost_ != 0)
            pool_->setMaxThreadCount(pool_->maxThreadCount() + int(std::exchange(slotsLost_, 0)));
        none_.notify_all();
    }

    QThreadPool *pool_;
    std::mutex mutex_;
    std::condition_variable none_;
    size_t count_ = 0;
    size_t slotsLost_ = 0;
};

// The work a quit lets finish: everything on the user-initiated and utility
// pools but walks. Kept for the whole process: a task may end as it ends.
TaskCount &workToFinish()
{
    static auto *count = new TaskCount;
    return *count;
}

// QThreadPool cannot tell that it failed to start a thread for a task: Qt
// only warns, and the task waits for ever on a thread that never runs. The
// warning comes from within QThreadPool::start(), on the thread that hands
// the task over, which learns of it here.
thread_local bool threadStartFailed = false;
QtMessageHandler earlierMessageHandler = nullptr;

void noticeFailedThreadStart(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (message.startsWith(QLatin1String("QThread::start: Thread creation error")))
        threadStartFailed = true;
    if (earlierMessageHandler) {
        earlierMessageHandler(type, context, message);
        return;
    }
    const QByteArray text = qFormatLogMessage(type, context, message).toLocal8Bit();
    std::fprintf(stderr, "%s\n", text.constData());
}

void watchThreadStarts()
{
    static std::once_flag installed;
    std::call_once(installed, [] { earlierMessageHandler = qInstallMessageHandler(noticeFailedThreadStart); });
}

// Runs a task; one that runs out of memory ends there, alone.
void runTask(const std::function<void()> &work)
{
    try {
        work();
    } catch (const std::bad_alloc &) {
        std::fputs("Quorvane: a background task ran out of memory and was given up\n", stderr);
    }
}

// The tasks of `pool`, counted from its first task on. Kept for the whole
// process: a task may end as it ends.
TaskCount &tasksOf(QThreadPool *pool)
{
    static std::mutex mutex;
    static auto *counts = new std::vector<std::pair<QThreadPool *, std::unique_ptr<TaskCount>>>;
    std::lock_guard lock(mutex);
    for (const auto &[counted, count] : *counts)
        if (counted == pool)
            return *count;
    counts->emplace_back(pool, std::make_unique<TaskCount>(pool));
    return *counts->back().second;
}

// A block run on a pool, counted among the pool's tasks and, when it is
// work a quit lets finish, among those. It is made here and run and deleted
// by the pool's thread, so the block's captures never pass through Qt's own
// code, which ThreadSanitizer cannot see (QVThreadHandOff.h): the hand-off
// is the runnable itself.
class HandedOverTask final : public QRunnable {
public:
    HandedOverTask(std::function<void()> work, TaskCount &tasks, TaskCount *finishing)
        : work_(std::move(work)), tasks_(tasks), finishing_(finishing)
    {
        QVHandOffSent(this);
    }
    ~HandedOverTask() override { QVHandOffReceived(this); }

    void run() override
    {
        QVHandOffReceived(this);
        runTask(work_);
        // What the task holds goes before it counts as ended.
        work_ = nullptr;
        QVHandOffSent(&finishedWork);
        if (finishing_)
            finishing_->end();
        tasks_.end();
    }

private:
    std::function<void()> work_;
    TaskCount &tasks_;
    TaskCount *finishing_;
};

// Hands `work` to `pool`, counted among the pool's tasks and, when
// `toFinish`, among the work a quit lets finish. False when the pool could
// not start a thread for it: it then never runs, and counts no more.
bool start(QThreadPool *pool, bool toFinish, std::function<void()> work, int priority = 0)
{
    watchThreadStarts();
    TaskCount &tasks = tasksOf(pool);
    TaskCount *finishing = toFinish ? &workToFinish() : nullptr;
    tasks.begin();
    if (finishing)
        finishing->begin();
    threadStartFailed = false;
    try {
        pool->start(new HandedOverTask(std::move(work), tasks, finishing), priority);
    } catch (...) {
        if (finishing)
            finishing->end();
        tasks.end();
        throw;
    }
    if (!std::exchange(threadStartFailed, false))
        return true;
    if (finishing)
        finishing->end();
    tasks.endWithoutThread();
    return false;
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
    static QThreadPool *pool = [] {
        auto *p = new QThreadPool;
        p->setObjectName(QStringLiteral("QVUserInitiatedPool"));
        // As for Qt's global pool, the application object waits for this
        // work as it goes, so no task outlives the objects it reports to.
        qAddPostRoutine([] { tasksOf(QVUserInitiatedPool()).waitForNone(QDeadlineTimer(QDeadlineTimer::Forever)); });
        return p;
    }();
    return pool;
}

namespace {

// A pool of the dispatch layer's own, named for the debugger and the
// sanitizers' reports.
QThreadPool *makePool(const char *name, int maxThreads, QThread::Priority priority = QThread::LowPriority)
{
    auto *pool = new QThreadPool;
    pool->setObjectName(QString::fromLatin1(name));
    pool->setThreadPriority(priority);
    pool->setMaxThreadCount(maxThreads);
    return pool;
}

} // namespace

QThreadPool *QVUtilityPool()
{
    static QThreadPool *pool = makePool("QVUtilityPool", qMax(2, QThread::idealThreadCount() / 2));
    return pool;
}

QThreadPool *QVSnapshotPool()
{
    static QThreadPool *pool = makePool("QVSnapshotPool", qMax(2, QThread::idealThreadCount() / 2));
    return pool;
}

QThreadPool *QVWaitingReaderPool()
{
    static QThreadPool *pool =
        makePool("QVWaitingReaderPool", QThread::idealThreadCount(), QThread::InheritPriority);
    return pool;
}

// One worker per stuck mount at most (see QVMountProbe), and room left for
// the live ones.
QThreadPool *QVProbePool()
{
    static QThreadPool *pool = makePool("QVProbePool", 8);
    return pool;
}

QThreadPool *QVHistoryReadPool()
{
    static QThreadPool *pool = makePool("QVHistoryReadPool", 2);
    return pool;
}

QThreadPool *QVReleasePool()
{
    static QThreadPool *pool = makePool("QVReleasePool", 2);
    return pool;
}

void QVDispatchUserInitiated(std::function<void()> work)
{
    start(QVUserInitiatedPool(), true, std::move(work));
}

void QVDispatchUserInitiatedLast(std::function<void()> work)
{
    start(QVUserInitiatedPool(), true, std::move(work), -1);
}

void QVDispatchWalk(std::function<void()> work)
{
    QVTryDispatchWalk(std::move(work));
}

bool QVTryDispatchWalk(std::function<void()> work)
{
    return start(QVUserInitiatedPool(), false, std::move(work));
}

void QVDispatchUtility(std::function<void()> work)
{
    start(QVUtilityPool(), true, std::move(work));
}

void QVDispatchSnapshot(std::function<void()> work)
{
    start(QVSnapshotPool(), false, std::move(work));
}

void QVDispatchWaitingReader(std::function<void()> work)
{
    start(QVWaitingReaderPool(), false, std::move(work));
}

void QVDispatchProbe(std::function<void()> work)
{
    start(QVProbePool(), false, std::move(work));
}

void QVDispatchHistoryRead(std::function<void()> work)
{
    start(QVHistoryReadPool(), true, std::move(work));
}

void QVDispatchRelease(std::function<void()> work)
{
    start(QVReleasePool(), false, std::move(work));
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
    for (QThreadPool *pool :
         {QVUserInitiatedPool(), QVUtilityPool(), QVSnapshotPool(), QVWaitingReaderPool(), QVHistoryReadPool(),
          QVReleasePool()})
        if (!tasksOf(pool).waitForNone(deadline))
            return false;
    QVSeeFinishedWork();
    return true;
}

bool QVWaitForWorkToFinish(int timeoutMs)
{
    return workToFinish().waitForNone(timeoutMs < 0 ? QDeadlineTimer(QDeadlineTimer::Forever)
                                                    : QDeadlineTimer(timeoutMs));
}

bool QVBackgroundWorkIsIdle()
{
    for (QThreadPool *pool :
         {QVUserInitiatedPool(), QVUtilityPool(), QVSnapshotPool(), QVWaitingReaderPool(), QVProbePool(),
          QVHistoryReadPool(), QVReleasePool()})
        if (!tasksOf(pool).none())
            return false;
    return true;
}
