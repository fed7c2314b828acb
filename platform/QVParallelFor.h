#pragma once
// Runs work over a range of indices on the user-initiated pool (or on the
// pool a dispatch function feeds).
//
// Work starts on pool threads when the object is made; wait() makes the
// calling thread take part until every index is done. The caller claims
// indices like the pool's threads do and waits only for indices a pool
// thread has already claimed, so it never waits for a task that has not
// started: using this from a pool thread, even with the pool full, cannot
// deadlock. Meanwhile the caller may do other work (the pool threads go
// on), which lets it overlap its own work with the range.

#include <cstddef>
#include <functional>
#include <memory>

class QVParallelFor {
public:
    using Dispatch = void (*)(std::function<void()>);

    // Starts `work(i)` for every i in [0, count) on up to `maxThreads`
    // pool threads, through `dispatch` when given. `work` must stay valid
    // until wait() returns.
    QVParallelFor(size_t count, size_t maxThreads, std::function<void(size_t index)> work,
                  Dispatch dispatch = nullptr);
    // Waits as wait() does, without throwing; left by an exception, it
    // gives up the indices not yet claimed.
    ~QVParallelFor();
    QVParallelFor(const QVParallelFor &) = delete;
    QVParallelFor &operator=(const QVParallelFor &) = delete;

    // Takes part until every index has been done. When an index failed
    // (threw, on whichever thread), the indices not yet claimed are given
    // up and its exception is thrown here once the others have ended.
    void wait();
    // Indices not claimed yet are never done; waits for those claimed.
    void cancel();
    // Lets any other thread take part: the function does indices until
    // none is left unclaimed, then returns. It may be called at any time,
    // also once the range is done and this object is gone (it then does
    // nothing), so it can be handed to threads that only look in now and
    // then.
    std::function<void()> participant() const;

    // Does every index, the caller included, and returns when all are done.
    static void run(size_t count, size_t maxThreads, const std::function<void(size_t index)> &work,
                    Dispatch dispatch = nullptr);

    struct Range;

private:
    std::shared_ptr<Range> range_;
};
