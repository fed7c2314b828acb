#pragma once
// The mount table of this process kept current while a run of moves goes
// on: /proc/self/mountinfo is held open, and read again only when poll()
// says a disk was mounted or unmounted since it was last read. So each
// look tells what is mounted as of that moment, at the cost of one poll()
// when nothing changed.
//
// One thread at a time; the calls touch /proc only.

#include "platform/QVFileDescriptor.h"
#include "platform/QVMountTable.h"

#include <functional>
#include <string>

class QVMountWatch {
public:
    QVMountWatch();

    // Whether a disk is mounted on the item `name` of the open folder
    // `folderFd` or anywhere below it, as of now. Also true when that
    // cannot be told (the mount table or the folder's place unreadable).
    bool holdsMount(int folderFd, const std::string &name);
    // The mount table as of now.
    const QVMountTable &current();

    // For tests: runs after each look of holdsMount(), so a test can mount
    // a disk between a look and what follows it.
    void setAfterLook(std::function<void()> afterLook) { afterLook_ = std::move(afterLook); }

private:
    bool reread();

    QVFileDescriptor table_;
    QVMountTable mounts_;
    bool readable_ = false;
    std::function<void()> afterLook_;
};
