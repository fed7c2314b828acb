#pragma once
// Letting go of the last reference to a scan tree frees every node of it
// that nothing else holds: for a large scan that is millions of nodes and
// tens of milliseconds, which the main thread must not spend. These let go
// of such references on the utility pool instead; a tree some of whose
// nodes are still held elsewhere comes back to the main thread to be taken
// apart (see QVScanTreeHandBack).

#include "engine/QVScanTreeHandBack.h"
#include "platform/QVDispatch.h"

#include <QCoreApplication>

#include <utility>

// Lets go of `value` on the utility pool; here, once the application
// object is going (its pending callbacks are dropped then): the program
// waited for its pools before that, and nothing may run on them while it
// is taken apart.
template <class T>
void QVReleaseElsewhere(T value)
{
    if (!QCoreApplication::instance() || QCoreApplication::closingDown())
        return;
    QVDispatchUtility([doomed = std::move(value)]() mutable {
        QVScanTreeHandBack handBack;
        const T gone = std::move(doomed);
        (void)gone;
    });
}

// A value carried by work that comes back to the main thread. By the time
// the work runs (or is dropped unrun), the window that asked for it may
// have let go of its scan, leaving this the last reference to the tree:
// the holder lets go of it on the utility pool.
template <class T>
class QVReleasedElsewhere {
public:
    explicit QVReleasedElsewhere(T value) : value_(std::move(value)) {}
    QVReleasedElsewhere(const QVReleasedElsewhere &) = default;
    QVReleasedElsewhere(QVReleasedElsewhere &&other) noexcept
        : value_(std::move(other.value_)), held_(std::exchange(other.held_, false))
    {
    }
    QVReleasedElsewhere &operator=(const QVReleasedElsewhere &) = delete;
    QVReleasedElsewhere &operator=(QVReleasedElsewhere &&) = delete;
    ~QVReleasedElsewhere()
    {
        if (held_)
            QVReleaseElsewhere(std::move(value_));
    }

    const T &operator*() const { return value_; }
    const T *operator->() const { return &value_; }

private:
    T value_;
    bool held_ = true; // false once moved from
};
