#pragma once
// The source snapshot of a folder: the fingerprint and item count that a
// folder scan stores on its root, computed by a quick pass that builds no
// tree. The same items are hashed as in the walk: everything below the
// root whose facts can be read and that the scan scope counts.

#include "engine/QVScanScope.h"
#include "platform/QVDirectoryWalker.h"
#include "platform/QVError.h"

#include <optional>
#include <string>

class QVSourceSnapshot final : public QVDirectoryWalker::Visitor {
public:
    QVSourceSnapshot(std::string rootPath, const QVScanSettings &settings);

    // Runs the pass (on the caller's thread).
    void run();

    uint64_t fingerprint() const { return fingerprint_; }
    uint64_t itemCount() const { return itemCount_; }
    // Why the folder itself could not be read, if so: then the figures say
    // nothing. A folder or item below it that cannot be read is no
    // failure: the scan could not read it either, and the figures cover
    // what can be read, as the scan's do.
    const std::optional<QVError> &error() const { return error_; }

    Action visit(const QVDirectoryWalker::Entry &entry) override;
    Action failed(std::string_view path, size_t depth, int errorNumber) override;
    bool mayEnter(const QVDirectoryWalker::Entry &entry) const override;

private:
    std::string rootPath_;
    const QVScanSettings &settings_;
    std::optional<QVScanScope> scope_; // once the root's facts are read
    uint64_t fingerprint_ = 0;
    uint64_t itemCount_ = 0;
    std::optional<QVError> error_;
};
