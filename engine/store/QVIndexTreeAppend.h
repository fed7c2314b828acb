#pragma once
// Moves finished index B-trees from one SQLite database file into another,
// page by page, so that indexes built in separate files on separate threads
// end up in the scan database as if SQLite had built them there.
//
// Both files must be closed by SQLite (no connection has them open) and of
// the same format (page size, reserved bytes, text encoding). The pages of
// each tree are appended after the target's last page, numbered anew, with
// every page number inside them (children, overflow chains) rewritten; the
// page SQLite keeps free for its file locks (the one holding the byte at
// 1 GiB) is skipped as SQLite skips it. The target's header then counts
// the new pages. Nothing refers to the appended trees until the caller
// enters them into the target's schema (see QVScanStoreWriter.cpp).
//
// Every page read is checked against the B-tree format before it is
// written; a page that does not fit it fails the copy, and restore() puts
// the target back as it was opened.

#include <cstdint>
#include <sys/types.h>
#include <string>
#include <vector>

class QVIndexTreeAppend {
public:
    QVIndexTreeAppend() = default;
    ~QVIndexTreeAppend();
    QVIndexTreeAppend(const QVIndexTreeAppend &) = delete;
    QVIndexTreeAppend &operator=(const QVIndexTreeAppend &) = delete;

    // Opens the target database file for appending. False (errno set) when
    // it cannot be opened or is no SQLite database.
    bool open(const std::string &target);
    // Appends the index tree whose root is page `root` of the database
    // file `source`; its root's page number in the target, or 0 when the
    // source cannot be read, differs in format, or holds no index tree
    // there (errno says why where a call failed, else EINVAL).
    uint32_t append(const std::string &source, uint32_t root);
    // Writes the target's new page count into its header. False (errno
    // set) on failure.
    bool finish();
    // Truncates the target to its pages when opened and writes its first
    // page (the header and the schema) back as it was; with no target
    // open, nothing was changed. False when that failed too.
    bool restore();
    // Closes the target (without restoring it).
    void close();

    // The page SQLite never uses: the one holding the byte at 1 GiB.
    static uint32_t lockBytePage(uint32_t pageSize);

private:
    bool readHeader();
    uint32_t allocatePage();
    bool writePage(uint32_t page, const unsigned char *bytes);
    bool flushWrites();
    void startWriteBack(off_t offset, off_t length);

    int fd_ = -1;
    std::vector<unsigned char> originalFirstPage_;
    uint32_t pageSize_ = 0;
    uint32_t usableSize_ = 0;
    uint32_t originalPageCount_ = 0;
    uint32_t pageCount_ = 0;
    // Pages waiting to be written, numbered from pendingFirst_ on.
    std::vector<unsigned char> pending_;
    uint32_t pendingFirst_ = 0;
};
