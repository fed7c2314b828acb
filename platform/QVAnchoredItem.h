#pragma once
// Reaching an item below a folder through descriptors instead of by its
// path string, so that an action on it (a rename relative to its folder's
// descriptor) acts on that item and on nothing else.
//
// The walk starts at a trusted folder above the item, the anchor (the
// scanned folder), opened as it is named but never through a symbolic link
// at its end. Every folder below it on the way is opened by its name in the
// folder above (O_NOFOLLOW | O_DIRECTORY): a folder on the way that was
// swapped for a symbolic link, or for anything but a folder, ends the walk
// instead of leading elsewhere. Each folder opened is compared with what
// was seen of it before (device and inode, where known), and none may be
// the root of another mount than the anchor's: a folder swapped for another
// real folder, or a disk mounted on the way, ends the walk too. Once a
// folder is open, moving or renaming it (or the folders above it) no longer
// changes what the walk acts on.
//
// These calls touch the disk and may block: call them off the main thread.

#include "platform/QVFileFacts.h"

#include <optional>
#include <string>
#include <vector>

// What was seen of an item when it was chosen, to tell later whether what
// bears its name is still that item: its kind, its identity, its allocated
// size and its modification date, each where it was known.
struct QVSeenItem {
    std::optional<bool> directory;
    std::optional<QVFileIdentity> identity;
    std::optional<uint64_t> allocatedBytes;
    std::optional<double> modificationDate;

    // Whether the item whose facts are `facts` is the one seen, as it was
    // seen. A symbolic link is never the file or folder seen; a known
    // identity must be the same item's, and a known size and date the same
    // (dates compared bit for bit, as the file system gives them): a file
    // replaced by another, or written to, is not the one seen.
    bool matches(const QVFileFacts &facts) const;
};

class QVAnchoredItem {
public:
    enum class Outcome {
        Reached,        // the item's folder is open (the item itself may be missing)
        OutsideAnchor,  // the path does not lie below the anchor
        FolderChanged,  // a folder on the way is a link, not a folder, not the one seen, or another disk
        FolderMissing,  // a folder on the way is gone
        FolderUnusable, // a folder on the way could not be opened (errorNumber() says why)
    };

    // Opens the folder that holds `path` (standardized, below `anchorPath`),
    // walking down from the anchor. `seenFolders` holds what was seen of the
    // anchor and of each folder below it down to the item's own folder, in
    // that order; an empty entry, or one the list is too short for, is not
    // compared.
    static QVAnchoredItem reach(const std::string &anchorPath, const std::string &path,
                                const std::vector<std::optional<QVFileIdentity>> &seenFolders);

    QVAnchoredItem(QVAnchoredItem &&other) noexcept;
    QVAnchoredItem &operator=(QVAnchoredItem &&other) noexcept;
    QVAnchoredItem(const QVAnchoredItem &) = delete;
    QVAnchoredItem &operator=(const QVAnchoredItem &) = delete;
    ~QVAnchoredItem();

    Outcome outcome() const { return outcome_; }
    bool isReached() const { return outcome_ == Outcome::Reached; }
    // The errno value behind FolderUnusable (and FolderMissing: ENOENT).
    int errorNumber() const { return errorNumber_; }
    // The path of the folder that ended the walk; empty when it was reached.
    const std::string &failedFolder() const { return failedFolder_; }

    // Once reached: the descriptor of the item's folder, the item's name in
    // it, and the identities of the anchor and of every folder below it
    // down to that one, as the walk met them.
    int folderFd() const { return folderFd_; }
    const std::string &name() const { return name_; }
    const std::vector<QVFileIdentity> &folders() const { return folders_; }

    // The facts of the item in its folder now, not following a link; 0 or
    // the errno value (ENOENT: nothing bears the name).
    int readItemFacts(QVFileFacts &facts) const;
    // Whether an item with `facts` lies on the same mount as its folder
    // (is not the root of a disk mounted on it).
    bool isOnFolderMount(const QVFileFacts &facts) const;

private:
    QVAnchoredItem() = default;
    bool fail(Outcome outcome, std::string folder, int errorNumber);
    bool enter(int fd, const std::string &folderPath, const std::optional<QVFileIdentity> &seen);

    Outcome outcome_ = Outcome::FolderUnusable;
    int errorNumber_ = 0;
    std::string failedFolder_;
    int folderFd_ = -1;
    std::string name_;
    std::vector<QVFileIdentity> folders_;
    QVFileFacts anchorFacts_;
};
