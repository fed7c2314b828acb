#pragma once
// Runs work that may open a FIFO, with a deadline: a regression that makes
// it wait in open() for a writer then fails the test instead of hanging
// it. Once the deadline has passed, the FIFO is opened for writing and
// closed again until the work ends (a reader waiting in open() goes on and
// reads an empty file), so the thread always ends before the answer.

#include <chrono>
#include <condition_variable>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unistd.h>

namespace qvtest {

// Whether `work` ended within `limit`.
inline bool endsWithoutWaitingOnFifo(const std::string &fifo, const std::function<void()> &work,
                                     std::chrono::seconds limit = std::chrono::seconds(30))
{
    struct State {
        std::mutex mutex;
        std::condition_variable changed;
        bool done = false;
    };
    auto state = std::make_shared<State>();
    std::thread worker([state, &work] {
        work();
        std::lock_guard lock(state->mutex);
        state->done = true;
        state->changed.notify_all();
    });
    std::unique_lock lock(state->mutex);
    const bool inTime = state->changed.wait_until(lock, std::chrono::steady_clock::now() + limit,
                                                  [&] { return state->done; });
    while (!state->done) {
        const int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (writer >= 0)
            ::close(writer);
        state->changed.wait_for(lock, std::chrono::milliseconds(100), [&] { return state->done; });
    }
    lock.unlock();
    worker.join();
    return inTime;
}

} // namespace qvtest
