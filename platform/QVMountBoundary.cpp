/*
 * Records the root's mount id, whether it has one, and its device.
 */
#include "platform/QVMountBoundary.h"

QVMountBoundary::QVMountBoundary(const QVFileFacts &root)
    : useMountId_(root.hasMountId), mountId_(root.mountId), device_(root.device())
{
}
