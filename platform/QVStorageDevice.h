#pragma once
// What the kernel says about the disk behind a file system: whether it is
// rotational (a hard disk, whose throughput parallel readers cut several
// times over with their seeks).

#include <cstdint>

class QVStorageDevice {
public:
    // `device` as QVFileFacts::device() gives it. The answer of the block
    // device's queue in sysfs, or of the disk that holds it for a
    // partition. False when there is no block device to ask (tmpfs, the
    // anonymous devices of btrfs subvolumes), and for a paravirtual disk
    // (virtio, Xen): its drivers call every disk rotational, whatever the
    // host keeps it on, so the flag says nothing there.
    static bool isRotational(uint64_t device);
};
