// The freshness checker on its own: callers that ask while a check of the
// same folder runs wait for it, and only those asking about the same result
// take its answer.

#include "engine/QVDirectoryScanner.h"
#include "overview/QVFolderFreshnessChecker.h"
#include "settings/QVStoredScanSettings.h"
#include "settings/QVSettingsFile.h"
#include "support/QVTestSupport.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <utility>
#include <vector>

using qvtest::spinUntil;
using Checker = QVFolderFreshnessChecker;

namespace {

QVScanNodePtr scanNow(const std::string &path, const QVSettingsFile &defaults)
{
    QVDirectoryScanner scanner;
    QVScanNodePtr result;
    bool done = false;
    scanner.scanURL(path, QVReadScanSettings(defaults), 0, nullptr,
                    [&](QVScanNodePtr root, std::optional<QVError>, bool) {
                        result = root;
                        done = true;
                    });
    spinUntil([&] { return done; });
    return result;
}

} // namespace

// An older result of the folder is checked while the newer one, shown in
// its row, is asked about: the newer one waits, and then gets a check of its
// own instead of the older one's answer. Only the shown result marks the
// folder.
TEST(OverviewFreshness, ACallerWaitingWithAnotherResultOfTheFolderGetsACheckOfItsOwn)
{
    qvtest::TempTree tree;
    const std::string folder = tree.makeDir("docs");
    tree.makeFile("docs/a.txt", 100);
    QVSettingsFile defaults(QString::fromStdString(tree.pathOf("defaults.conf")));
    const QVScanNodePtr older = scanNow(folder, defaults);
    tree.makeFile("docs/b.txt", 100);
    const QVScanNodePtr newer = scanNow(folder, defaults);
    ASSERT_TRUE(older && newer);

    std::map<std::string, QVScanNodePtr> shown{{folder, newer}};
    Checker checker(defaults, {[&](const std::string &path, const QVScanNodePtr &root) { return shown[path] == root; },
                               [](const std::string &) {}});
    std::vector<std::pair<std::string, Checker::SnapshotHandler>> snapshots;
    checker.setSnapshotCapturer([&](const std::string &url, Checker::SnapshotHandler handler) {
        snapshots.emplace_back(url, std::move(handler));
    });
    const auto takeSnapshot = [&](size_t index) {
        QVDirectoryScanner::captureSourceSnapshotAtURL(snapshots[index].first, QVReadScanSettings(defaults),
                                                       snapshots[index].second);
    };
    std::optional<std::pair<bool, bool>> olderAnswer;
    std::optional<std::pair<bool, bool>> newerAnswer;
    checker.validate(older, [&](bool changed, bool examined) { olderAnswer = {changed, examined}; });
    checker.validate(newer, [&](bool changed, bool examined) { newerAnswer = {changed, examined}; });
    ASSERT_EQ(snapshots.size(), 1u);
    EXPECT_TRUE(checker.isChecking(folder));

    takeSnapshot(0);
    ASSERT_TRUE(spinUntil([&] { return olderAnswer.has_value(); }));
    EXPECT_EQ(*olderAnswer, std::make_pair(true, true));
    EXPECT_FALSE(checker.isStale(folder)) << "a result no row shows marked the folder";
    EXPECT_FALSE(newerAnswer.has_value());
    ASSERT_EQ(snapshots.size(), 2u);
    EXPECT_TRUE(checker.isChecking(folder));

    tree.makeFile("docs/c.txt", 100);
    takeSnapshot(1);
    ASSERT_TRUE(spinUntil([&] { return newerAnswer.has_value(); }));
    EXPECT_EQ(*newerAnswer, std::make_pair(true, true));
    EXPECT_TRUE(checker.isStale(folder));
    EXPECT_FALSE(checker.isChecking(folder));
}
