#pragma once
// The single-instance lock: an exclusive `flock` on a lock file, taken
// without waiting. The descriptor is close-on-exec, so programs started by
// the holder (a terminal, a file manager) never keep the lock alive after
// the holder quits.

#include "platform/QVError.h"

#include <string>

enum class QVInstanceLockResult {
    Acquired,             // this process holds the lock
    HeldByAnotherProcess, // another process holds it: this one is a duplicate
    Failed,               // the file could not be opened or locked; see the error
};

// Creates the lock file's folder (mode 0700) and the file (mode 0600) when
// missing, opens it and locks it. On success `*fd` is the locked descriptor;
// otherwise it is -1 and, for Failed, `error` names the path and the reason.
QVInstanceLockResult QVTakeInstanceLock(const std::string &path, int *fd, QVError *error);

// Unlocks and closes `*fd` when it is 0 or more, then sets it to -1. The
// file itself stays on disk.
void QVReleaseInstanceLock(int *fd);
