/*
 * The move operations and the destructor keep a single owner for each descriptor.
 */
#include "platform/QVFileDescriptor.h"

#include <unistd.h>
#include <utility>

QVFileDescriptor::QVFileDescriptor(QVFileDescriptor &&other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

QVFileDescriptor &QVFileDescriptor::operator=(QVFileDescriptor &&other) noexcept
{
    // Without this check, a self-move would close the descriptor it is meant to keep.
    if (this != &other) {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

QVFileDescriptor::~QVFileDescriptor()
{
    if (fd_ >= 0)
        ::close(fd_);
}
