#pragma once
// A scan never crosses into another mount: an item on a different mount
// than the scanned root is left out like an excluded one. Mounts are told
// apart by their mount id, or by device where the kernel reports no id.

#include "platform/QVFileFacts.h"

class QVMountBoundary {
public:
    explicit QVMountBoundary(const QVFileFacts &root);
    bool isOutside(const QVFileFacts &item) const
    {
        if (useMountId_ && item.hasMountId)
            return item.mountId != mountId_;
        return item.device() != device_;
    }

private:
    bool useMountId_;
    uint64_t mountId_;
    uint64_t device_;
};
