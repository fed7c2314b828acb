#pragma once
// File operations every saved file of the program goes through: making a
// folder with its parents, and replacing a file durably, so that a crash or
// a power loss leaves either the earlier file or the complete new one.

#include "platform/QVError.h"

#include <functional>
#include <string>
#include <sys/types.h>

// Like `mkdir -p`: makes `path` and any missing folder above it with
// `mode` (less the umask). 0 when the folder exists afterwards, else the
// errno of the failure (ENOTDIR when something else holds the name).
int QVCreateDirectories(const std::string &path, mode_t mode);

// A name for a temporary file beside `target`, in the same folder, unique
// to this call and never longer than a file name may be (255 bytes): a long
// target name is shortened in it.
std::string QVTemporaryPathBeside(const std::string &target);

// Writes the file at `target` anew: `write` fills the temporary file at the
// path it is given (beside the target; it does not exist yet) and answers
// whether it succeeded, filling `error` when not; the file is then flushed
// to the disk, renamed over the target and the folder flushed. On any
// failure the temporary file is removed, the target is left as it was and
// `error` says why. The folder must exist.
bool QVReplaceFileDurably(const std::string &target,
                          const std::function<bool(const std::string &temporaryPath, QVError *error)> &write,
                          QVError *error);

// Puts a complete temporary file, already flushed to the disk, in place of
// `target` (beside which it lies): renames it over the target and flushes
// the folder. When the rename fails, the temporary file is removed, the
// target is left as it was and `error` says why.
bool QVMoveFlushedFileIntoPlace(const std::string &temporary, const std::string &target, QVError *error);

// Flushes the entries of the folder at `path` (a rename or removal in it)
// to the disk. 0, also where the file system cannot flush folders, or the
// errno of the failure.
int QVSyncFolder(const std::string &path);

// Whether files in the folder at `path` can be copied as clones that share
// their blocks (FICLONE: btrfs, XFS made with reflink...), so that a copy
// takes no space of its own. Tries it on two empty files of its own.
bool QVFolderCanCloneFiles(const std::string &path);

// Makes the new file `target` a clone of the open file `sourceFd` that
// shares its blocks; false, changing nothing, where the file system cannot.
bool QVCloneFile(int sourceFd, int targetFd);

// The path with every symbolic link in it resolved, standardized; empty
// when it cannot be resolved (a missing item, a loop of links). Blocks on
// a mount that does not answer.
std::string QVResolveSymlinks(const std::string &path);
// The same, with the errno value of a failure in `failure` (0 on success;
// ENAMETOOLONG when the path, or the one it leads to, is longer than a
// path given by name may be).
std::string QVResolveSymlinks(const std::string &path, int &failure);
