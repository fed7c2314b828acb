#pragma once
// A flag that work running on a pool polls to learn that nobody wants its
// result any more (the window it was for has closed). Copies share one
// flag, so the side that hands the work out keeps a copy and raises it.

#include <atomic>
#include <memory>

class QVCancellationFlag {
public:
    QVCancellationFlag();

    // Raises the flag for every copy. Thread-safe.
    void cancel() const;
    // Whether some copy raised it. Thread-safe.
    bool isCancelled() const;

private:
    std::shared_ptr<std::atomic<bool>> cancelled_;
};
