#pragma once
// Writes a file piece by piece without ever leaving a broken one: the bytes
// go to a temporary file beside the target, every write is checked, and
// only a complete file, flushed to the disk, is renamed over the target,
// whose permissions it takes over. Until then the target keeps what it
// held; a writer that is abandoned, fails or is destroyed before
// committing removes its temporary file.
//
// The temporary file has no name while it is written (O_TMPFILE), so a
// process killed meanwhile leaves nothing behind; it takes its hidden
// temporary name (".NAME-UUID.pending") only for the moment between the
// flush and the rename. Where the file system has no unnamed files, it is
// written under that name from the start.
//
// Writes are buffered: a failure may surface at a later write() or at
// commit(). Once anything failed, every later call fails with the same
// error. One thread at a time.

#include "platform/QVError.h"

#include <string>
#include <string_view>

class QVDurableFileWriter {
public:
    explicit QVDurableFileWriter(std::string target);
    ~QVDurableFileWriter();
    QVDurableFileWriter(const QVDurableFileWriter &) = delete;
    QVDurableFileWriter &operator=(const QVDurableFileWriter &) = delete;

    // Creates the temporary file (unnamed, or a new name; never an existing
    // file or a link). The target's folder must exist.
    bool open(QVError *error);
    // Appends `bytes`.
    bool write(std::string_view bytes, QVError *error);
    // Writes what is buffered, flushes the file to the disk, closes it and
    // renames it over the target. On failure the temporary file is gone and
    // the target is as it was.
    bool commit(QVError *error);
    // Removes the temporary file; the target stays as it was.
    void abandon();

    const std::string &targetPath() const { return target_; }
    // The name the temporary file has, or takes before the rename; empty
    // until open() succeeded.
    const std::string &temporaryPath() const { return temporary_; }
    bool isCommitted() const { return committed_; }

private:
    bool flushBuffer();
    bool nameUnnamedFile();
    bool writeAll(std::string_view bytes);
    bool fail(int errnoValue);
    bool reportFailure(QVError *error) const;

    std::string target_;
    std::string temporary_;
    std::string buffer_;
    int fd_ = -1;
    bool named_ = false; // the temporary file exists under temporary_
    bool committed_ = false;
    QVError failure_;
};
