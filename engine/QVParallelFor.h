#pragma once
// Runs work over a range of indices on the user-initiated pool, the
// calling thread taking part.
//
// The caller claims indices like the pool's threads do and waits only for
// indices a pool thread has already claimed, so it never waits for a task
// that has not started: calling this from a pool thread, even with the pool
// full, cannot deadlock.

#include <cstddef>
#include <functional>

// Calls `work(i)` once for every i in [0, count), on up to `maxThreads`
// threads (the caller's included), and returns when every call is done.
void QVParallelFor(size_t count, size_t maxThreads, const std::function<void(size_t index)> &work);
