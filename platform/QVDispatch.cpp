#include "platform/QVDispatch.h"

#include <QCoreApplication>
#include <QThread>
#include <QThreadPool>
#include <QTimer>

QThreadPool *QVUserInitiatedPool()
{
    return QThreadPool::globalInstance();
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

void QVDispatchUserInitiated(std::function<void()> work)
{
    QVUserInitiatedPool()->start(std::move(work));
}

void QVDispatchUtility(std::function<void()> work)
{
    QVUtilityPool()->start(std::move(work));
}

void QVDispatchMain(std::function<void()> work)
{
    QCoreApplication *app = QCoreApplication::instance();
    Q_ASSERT(app);
    QMetaObject::invokeMethod(app, std::move(work), Qt::QueuedConnection);
}

void QVDispatchMainAfter(int milliseconds, std::function<void()> work)
{
    QCoreApplication *app = QCoreApplication::instance();
    Q_ASSERT(app);
    if (QThread::currentThread() == app->thread()) {
        QTimer::singleShot(milliseconds, app, std::move(work));
        return;
    }
    QMetaObject::invokeMethod(app, [milliseconds, work = std::move(work)]() mutable {
        QTimer::singleShot(milliseconds, QCoreApplication::instance(), std::move(work));
    }, Qt::QueuedConnection);
}

void QVWaitForBackgroundWork()
{
    QVUserInitiatedPool()->waitForDone();
    QVUtilityPool()->waitForDone();
}
