#pragma once
// What the directory scanner's tests share: a fixture that scans and
// snapshots a folder as the application does, and what the file system
// itself says the tree holds, to compare with.

#include "engine/QVDirectoryScanner.h"
#include "engine/QVScanSettings.h"
#include "platform/QVError.h"
#include "support/QVTestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

namespace scannertest {

struct ScanOutcome {
    QVScanNodePtr root;
    bool cancelled = false;
    bool errorGiven = false;
    int completions = 0;
    // (bytes, items, fraction), in arrival order; a progress report after
    // the completion is a fault.
    std::vector<std::tuple<uint64_t, uint64_t, double>> progress;
    bool progressAfterCompletion = false;
    uint64_t items() const { return progress.empty() ? 0 : std::get<1>(progress.back()); }
};

struct SnapshotOutcome {
    uint64_t fingerprint = 0;
    uint64_t count = 0;
    std::optional<QVError> error;
};

// Σ blocks × 512 of the root and every item below it, each inode once,
// symbolic links counted by their own blocks and not followed, other
// mounts not entered (what `du -sx` counts); and the number of items below
// the root that are not symbolic links.
struct Oracle {
    uint64_t allocated = 0;
    uint64_t items = 0;
};
Oracle oracleOf(const std::string &root);

// The node named `name` among the children of `node`, also inside a
// "smaller objects…" group the sort made there.
const QVScanNode *child(const QVScanNode *node, std::string_view name);
// The node at the path `relative` below `root`, or nullptr.
const QVScanNode *find(const QVScanNodePtr &root, const std::string &relative);
// The blocks a folder holds that belong to no node: its own and those of
// the symbolic links directly in it.
uint64_t blocksWithoutNode(const std::string &folder);
// Every folder's size is the sum of its children's plus the blocks it
// holds without a node (no recursion). A volume root's children include
// its hidden space.
void expectConsistentSizes(const QVScanNodePtr &root);
double modificationDateOf(const std::string &path);
// A btrfs subvolume `name` in the folder `parent`.
bool makeSubvolume(const std::string &parent, const char *name);
// A snapshot of the subvolume `source`, named `name` in the folder `parent`.
bool snapshotSubvolume(const std::string &source, const std::string &parent, const char *name);
bool onMainThread();
// A new file of `bytes` bytes at `path` (fails the test if it exists).
void writeNewFile(const std::string &path, size_t bytes);

class QVDirectoryScannerTest : public ::testing::Test {
protected:
    QVScanSettings settings;

    void setSkipPackages(bool on) { settings.skipPackages = on; }
    void setExcluded(const std::vector<std::string> &paths, const std::vector<std::string> &patterns)
    {
        settings.excludedPaths = paths;
        settings.excludedPatterns = patterns;
    }

    ScanOutcome scan(const std::string &path, uint64_t estimate = 1)
    {
        auto outcome = std::make_shared<ScanOutcome>();
        QVDirectoryScanner scanner;
        scanner.scanURL(
            path, settings, estimate,
            [outcome](uint64_t bytes, uint64_t items, double fraction) {
                EXPECT_TRUE(onMainThread());
                outcome->progress.emplace_back(bytes, items, fraction);
                outcome->progressAfterCompletion = outcome->completions > 0;
            },
            [outcome, &scanner](QVScanNodePtr root, std::optional<QVError> error, bool cancelled) {
                // On the main thread, and the scanner is idle again by then.
                EXPECT_TRUE(onMainThread());
                EXPECT_FALSE(scanner.isScanning());
                ++outcome->completions;
                outcome->root = std::move(root);
                outcome->errorGiven = error.has_value();
                outcome->cancelled = cancelled;
            });
        EXPECT_TRUE(scanner.isScanning());
        EXPECT_TRUE(qvtest::spinUntil([&] { return outcome->completions > 0; }, std::chrono::minutes(5)));
        EXPECT_FALSE(scanner.isScanning());
        EXPECT_FALSE(outcome->errorGiven);
        return *outcome;
    }

    SnapshotOutcome snapshot(const std::string &path)
    {
        auto outcome = std::make_shared<SnapshotOutcome>();
        auto done = std::make_shared<bool>(false);
        QVDirectoryScanner::captureSourceSnapshotAtURL(
            path, settings, [outcome, done](uint64_t fingerprint, uint64_t count, std::optional<QVError> error) {
                EXPECT_TRUE(onMainThread());
                *outcome = SnapshotOutcome{fingerprint, count, std::move(error)};
                *done = true;
            });
        EXPECT_TRUE(qvtest::spinUntil([&] { return *done; }, std::chrono::minutes(5)));
        return *outcome;
    }

    void expectSnapshotMatches(const std::string &path, const QVScanNodePtr &root)
    {
        const SnapshotOutcome snap = snapshot(path);
        EXPECT_EQ(snap.fingerprint, root->sourceFingerprint());
        EXPECT_EQ(snap.count, root->sourceItemCount());
        EXPECT_FALSE(snap.error.has_value());
    }
};

} // namespace scannertest
