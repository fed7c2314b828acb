// The user-initiated pool and Qt's own use of its global pool: Qt converts
// a large picture in pieces on that pool and waits on the calling thread
// for all of them, so the main thread's drawing must never queue behind
// long work of ours.

#include "platform/QVDispatch.h"

#include "support/QVTestSupport.h"

#include <QImage>
#include <QThreadPool>
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace {

// Workers held until the test lets them go, or until a bound far beyond
// any picture's conversion passes; each says which way it left.
class HeldWorkers {
public:
    void hold()
    {
        std::unique_lock lock(mutex_);
        ++held_;
        changed_.notify_all();
        if (!changed_.wait_for(lock, std::chrono::seconds(30), [this] { return released_; }))
            ++outlasted_;
    }
    void release()
    {
        std::lock_guard lock(mutex_);
        released_ = true;
        changed_.notify_all();
    }
    bool waitUntilHeld(int count)
    {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(30), [&] { return held_ >= count; });
    }
    int outlasted() const
    {
        std::lock_guard lock(mutex_);
        return outlasted_;
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    int held_ = 0;
    int outlasted_ = 0;
    bool released_ = false;
};

} // namespace

TEST(QVDispatchPaintingTest, PictureConversionGoesOnWhileEveryUserInitiatedWorkerIsBusy)
{
    auto workers = std::make_shared<HeldWorkers>();
    const int count = QVUserInitiatedPool()->maxThreadCount();
    for (int worker = 0; worker < count; ++worker)
        QVDispatchUserInitiated([workers] { workers->hold(); });
    ASSERT_TRUE(workers->waitUntilHeld(count));

    // Large enough for Qt to convert it in pieces on its pool.
    QImage picture(1400, 860, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::darkCyan);
    const QImage converted = picture.convertToFormat(QImage::Format_RGB32);
    workers->release();
    ASSERT_TRUE(qvtest::waitUntilSettled(QVUserInitiatedPool()));

    EXPECT_EQ(converted.pixel(700, 430), QColor(Qt::darkCyan).rgb());
    // Every worker was still held when the conversion ended.
    EXPECT_EQ(workers->outlasted(), 0);
}
