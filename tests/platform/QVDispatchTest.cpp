#include "platform/QVDispatch.h"

#include "support/QVTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>

namespace {

// What a task's capture saw as it was let go of.
struct Release {
    std::atomic<bool> done{false};
    std::atomic<bool> poolsWereIdle{false};
};

// Captured by a task: records, as it goes, whether the pools already
// counted the task as ended.
class RecordsRelease {
public:
    explicit RecordsRelease(std::shared_ptr<Release> release) : release_(std::move(release)) {}
    ~RecordsRelease()
    {
        release_->poolsWereIdle = QVBackgroundWorkIsIdle();
        release_->done = true;
    }
    RecordsRelease(const RecordsRelease &) = delete;
    RecordsRelease &operator=(const RecordsRelease &) = delete;

private:
    std::shared_ptr<Release> release_;
};

// A wait for the pools covers what a task captured too (a scan tree, a
// pointer to an object about to go): once it returns, the capture has been
// let go of, and while it was, the task still counted as running.
TEST(QVDispatch, AWaitForThePoolsReturnsOnlyOnceATasksCapturesAreGone)
{
    const struct {
        const char *name;
        void (*dispatch)(std::function<void()>);
        bool (*wait)();
    } cases[] = {
        {"a save waited for by a quit", QVDispatchUtility, [] { return QVWaitForWorkToFinish(60000); }},
        {"a release waited for with all background work", QVDispatchRelease,
         [] { return QVWaitForBackgroundWork(60000); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Work other tests left would make the pools look busy whatever
        // the task's count.
        ASSERT_TRUE(qvtest::spinUntil([] { return QVBackgroundWorkIsIdle(); }, std::chrono::seconds(60)));
        const auto release = std::make_shared<Release>();
        c.dispatch([held = std::make_shared<RecordsRelease>(release)] { (void)held; });
        ASSERT_TRUE(c.wait());
        EXPECT_TRUE(release->done) << "the wait returned before the task's capture went";
        EXPECT_FALSE(release->poolsWereIdle) << "the task counted as ended while its capture was still there";
    }
}

} // namespace
