/*
 * Wraps one shared atomic bool; the release store pairs with the acquire load, so work done before
 * cancel() is visible afterward.
 */
#include "platform/QVCancellationFlag.h"

QVCancellationFlag::QVCancellationFlag() : cancelled_(std::make_shared<std::atomic<bool>>(false)) {}

void QVCancellationFlag::cancel() const
{
    cancelled_->store(true, std::memory_order_release);
}

bool QVCancellationFlag::isCancelled() const
{
    return cancelled_->load(std::memory_order_acquire);
}
