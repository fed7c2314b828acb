#include "QVDirectoryScannerTestSupport.h"

#include "engine/QVScanSettings.h"
#include "platform/QVDispatch.h"
#include "support/QVMissingFacility.h"
#include "support/QVTestSupport.h"
#include "support/QVTestSystem.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

using namespace scannertest;


// Hard links in two folders, a symbolic link to a big file, empty and
// sparse files, a pipe and names that are not UTF-8: a folder's size is
// its own blocks, its symbolic links' blocks and its items' sizes.
TEST_F(QVDirectoryScannerTest, FolderSizeIsTheAllocatedBytesOfItsItemsCountedOnce)
{
    qvtest::TempTree outside;
    const std::string big = outside.makeFile("big.dat", 8 << 20);
    qvtest::TempTree tree;
    const std::string shared = tree.makeFile("docs/a.txt", 5000);
    tree.makeFile("docs/b.bin", 100000);
    tree.makeDir("later");
    ASSERT_EQ(::link(shared.c_str(), tree.pathOf("later/a-link.txt").c_str()), 0);
    ASSERT_EQ(::symlink(big.c_str(), tree.pathOf("big-link").c_str()), 0);
    tree.makeFile("empty", 0);
    ASSERT_EQ(::truncate(tree.makeFile("sparse", 0).c_str(), 10 << 20), 0);
    ASSERT_EQ(::mkfifo(tree.pathOf("pipe").c_str(), 0644), 0);
    tree.makeFile("caf\xe9.txt", 3000);
    tree.makeFile("caf\xc3\xa9.txt", 7000);

    const ScanOutcome outcome = scan(tree.path());
    ASSERT_TRUE(outcome.root);
    const QVScanNodePtr &root = outcome.root;
    const Oracle oracle = oracleOf(tree.path());
    EXPECT_EQ(root->size(), oracle.allocated);
    uint64_t expected = qvtest::allocatedBytes(shared) + qvtest::allocatedBytes(tree.pathOf("docs/b.bin"))
        + qvtest::allocatedBytes(tree.pathOf("caf\xe9.txt")) + qvtest::allocatedBytes(tree.pathOf("caf\xc3\xa9.txt"))
        + qvtest::allocatedBytes(tree.pathOf("big-link"));
    for (const std::string folder : {"", "/docs", "/later"})
        expected += qvtest::allocatedBytes(tree.path() + folder);
    EXPECT_EQ(root->size(), expected);
    expectConsistentSizes(root);

    EXPECT_EQ(root->url(), tree.path());
    EXPECT_TRUE(root->isDirectory());
    EXPECT_FALSE(root->isVolumeRoot());
    EXPECT_TRUE(root->scanDate().has_value());
    EXPECT_TRUE(root->scanIssues().empty());
    // The hard link is counted where the walk meets it first.
    ASSERT_NE(find(root, "docs/a.txt"), nullptr);
    EXPECT_EQ(find(root, "docs/a.txt")->size(), qvtest::allocatedBytes(shared));
    EXPECT_EQ(find(root, "docs/a.txt")->modificationDate(), modificationDateOf(shared));
    ASSERT_NE(find(root, "later"), nullptr);
    EXPECT_EQ(find(root, "later/a-link.txt"), nullptr);
    EXPECT_EQ(find(root, "big-link"), nullptr);
    ASSERT_NE(find(root, "sparse"), nullptr);
    EXPECT_EQ(find(root, "sparse")->size(), 0u);
    ASSERT_NE(find(root, "pipe"), nullptr);
    ASSERT_NE(find(root, "caf\xe9.txt"), nullptr);
    EXPECT_EQ(find(root, "caf\xe9.txt")->url(), tree.path() + "/caf\xe9.txt");
    ASSERT_NE(find(root, "caf\xc3\xa9.txt"), nullptr);
    EXPECT_NE(find(root, "caf\xe9.txt")->size(), find(root, "caf\xc3\xa9.txt")->size());

    // Every item but the link and the second name of the hard link is
    // counted; every item but the link is hashed.
    EXPECT_EQ(outcome.items(), oracle.items - 1);
    EXPECT_EQ(root->sourceItemCount(), oracle.items);
    EXPECT_NE(root->sourceFingerprint(), 0u);
    expectSnapshotMatches(tree.path(), root);
}

namespace {

// What `du -sx --block-size=1` reports for `path`; nothing when du fails.
std::optional<uint64_t> duBytes(const std::string &path)
{
    const std::string command = "du -sx --block-size=1 '" + path + "' 2>/dev/null";
    FILE *output = ::popen(command.c_str(), "r");
    if (!output)
        return std::nullopt;
    unsigned long long bytes = 0;
    const int read = ::fscanf(output, "%llu", &bytes);
    if (::pclose(output) != 0 || read != 1)
        return std::nullopt;
    return bytes;
}

void makeEmptyFolders(const std::string &folder)
{
    for (const char *name : {"a", "a/b", "a/b/c", "a/b/c/d"})
        ASSERT_EQ(::mkdir((folder + "/" + name).c_str(), 0755), 0) << name;
    for (int i = 0; i < 20; ++i)
        ASSERT_EQ(::mkdir((folder + "/e" + std::to_string(i)).c_str(), 0755), 0);
}

void makeNestedFolders(const std::string &folder)
{
    const int bottom = qvtest::makeFolderChain(folder, 10000, "n");
    ASSERT_GE(bottom, 0);
    ::close(bottom);
}

// A million empty files in one folder, whose own blocks are then tens of
// megabytes.
void makeMillionEmptyFiles(const std::string &folder)
{
    const std::string many = folder + "/many";
    ASSERT_EQ(::mkdir(many.c_str(), 0755), 0);
    const int fd = ::open(many.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    char name[32];
    for (unsigned i = 0; i < 1000000; ++i) {
        std::snprintf(name, sizeof name, "%x", i);
        const int file = ::openat(fd, name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        ASSERT_GE(file, 0) << name << ": " << std::strerror(errno);
        ::close(file);
    }
    ::close(fd);
}

// Short targets live in the link's inode; long ones take a block of their
// own. None is followed: not to a folder, not to a big file, not dangling.
void makeSymbolicLinks(const std::string &folder)
{
    ASSERT_EQ(::mkdir((folder + "/sub").c_str(), 0755), 0);
    writeNewFile(folder + "/big", 1 << 20);
    const std::pair<std::string, std::string> links[] = {
        {"short", "big"},
        {"to-folder", "sub"},
        {"dangling", "nowhere"},
        {"long", std::string(200, 'x')},
        {"longest", std::string(4000, 'y')},
        {"sub/long-to-big", "../" + std::string(100, '.') + "/../big"},
        {"sub/short-up", ".."},
    };
    for (const auto &[name, target] : links)
        ASSERT_EQ(::symlink(target.c_str(), (folder + "/" + name).c_str()), 0) << name;
}

// Hard links within the folder count once; a file whose other name lies
// outside still counts once inside.
void makeHardLinks(const std::string &folder)
{
    for (const char *name : {"a", "b", "c"})
        ASSERT_EQ(::mkdir((folder + "/" + name).c_str(), 0755), 0);
    writeNewFile(folder + "/a/data", 300000);
    writeNewFile(folder + "/a/empty", 0);
    for (const char *name : {"b/data", "c/data", "c/data-again"})
        ASSERT_EQ(::link((folder + "/a/data").c_str(), (folder + "/" + name).c_str()), 0) << name;
    ASSERT_EQ(::link((folder + "/a/empty").c_str(), (folder + "/b/empty").c_str()), 0);
    ASSERT_EQ(::link((folder + "/a/data").c_str(), (folder + "/../outside-link").c_str()), 0);
}

struct DuCase {
    const char *name;
    void (*make)(const std::string &folder);
    // Whether every folder's own size is checked too (paths deeper than
    // PATH_MAX cannot be looked at by name).
    bool checkEveryFolder;
};

} // namespace

// A folder's size is what du counts: its own blocks and those of every
// folder and symbolic link below it, files' blocks with hard links once.
// On a real disk file system (ext4, where folders and long links take
// blocks); each tree is scanned as a folder, and the whole disk as a
// volume, whose hidden space is then the used space du does not find.
TEST_F(QVDirectoryScannerTest, FolderSizesEqualDu)
{
    qvtest::TempTree tree;
    std::string whyNot;
    // Room for a million inodes; no journal, which only slows making them.
    const auto disk = qvtest::ScopedMount::mountExt4(
        tree.pathOf("disk"), "-T default -N 1100000 -O ^has_journal", whyNot, off_t(1) << 30);
    if (!disk)
        QV_SKIP_WITHOUT_FACILITY() << whyNot;
    const DuCase cases[] = {
        {"empty folders", makeEmptyFolders, true},
        {"10,000 nested folders", makeNestedFolders, false},
        {"a folder of 1,000,000 empty files", makeMillionEmptyFiles, true},
        {"long and short symbolic links", makeSymbolicLinks, true},
        {"hard links", makeHardLinks, true},
    };
    for (const DuCase &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string folder = disk->path() + "/" + c.name;
        ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
        c.make(folder);
        const std::optional<uint64_t> du = duBytes(folder);
        ASSERT_TRUE(du.has_value());
        const ScanOutcome outcome = scan(folder);
        ASSERT_TRUE(outcome.root);
        EXPECT_EQ(outcome.root->size(), *du);
        EXPECT_GT(outcome.root->size(), 0u);
        EXPECT_TRUE(outcome.root->scanIssues().empty());
        if (c.checkEveryFolder)
            expectConsistentSizes(outcome.root);
        expectSnapshotMatches(folder, outcome.root);
    }

    const std::optional<uint64_t> du = duBytes(disk->path());
    ASSERT_TRUE(du.has_value());
    const ScanOutcome volume = scan(disk->path());
    ASSERT_TRUE(volume.root);
    ASSERT_TRUE(volume.root->isVolumeRoot());
    const uint64_t used = volume.root->volumeCapacity() - volume.root->volumeFreeSpace();
    ASSERT_GT(used, *du);
    EXPECT_EQ(volume.root->size(), used);
    const QVScanNode *hidden = child(volume.root.get(), QVHiddenSpaceName);
    ASSERT_NE(hidden, nullptr);
    EXPECT_EQ(hidden->size(), used - *du);
}

TEST_F(QVDirectoryScannerTest, PackagesFollowTheSettingAndSnapshotsAgree)
{
    qvtest::TempTree tree;
    tree.makeFile("Tool.app/Contents/bin", 20000);
    tree.makeFile("Build.XCARCHIVE/Info.plist", 3000);
    tree.makeFile("notes.txt", 1000);
    // A package that is not entered is not counted at all.
    uint64_t packageBytes = 0;
    for (const char *item : {"Tool.app", "Tool.app/Contents", "Tool.app/Contents/bin"})
        packageBytes += qvtest::allocatedBytes(tree.pathOf(item));

    setSkipPackages(true);
    const ScanOutcome skipping = scan(tree.path());
    ASSERT_TRUE(skipping.root);
    EXPECT_EQ(find(skipping.root, "Tool.app"), nullptr);
    ASSERT_NE(find(skipping.root, "Build.XCARCHIVE/Info.plist"), nullptr);
    EXPECT_TRUE(find(skipping.root, "Build.XCARCHIVE")->isPackage());
    EXPECT_EQ(skipping.root->size(), oracleOf(tree.path()).allocated - packageBytes);
    // The skipped package is still an item of its folder: Tool.app,
    // Build.XCARCHIVE, its Info.plist and notes.txt.
    EXPECT_EQ(skipping.root->sourceItemCount(), 4u);
    EXPECT_EQ(skipping.items(), 4u);
    expectSnapshotMatches(tree.path(), skipping.root);

    setSkipPackages(false);
    const ScanOutcome entering = scan(tree.path());
    ASSERT_TRUE(entering.root);
    ASSERT_NE(find(entering.root, "Tool.app/Contents/bin"), nullptr);
    EXPECT_TRUE(find(entering.root, "Tool.app")->isPackage());
    EXPECT_FALSE(find(entering.root, "Tool.app/Contents")->isPackage());
    EXPECT_EQ(entering.root->size(), oracleOf(tree.path()).allocated);
    EXPECT_EQ(entering.root->sourceItemCount(), 6u);
    expectSnapshotMatches(tree.path(), entering.root);
    EXPECT_NE(entering.root->sourceFingerprint(), skipping.root->sourceFingerprint());
}

TEST_F(QVDirectoryScannerTest, ExcludedPathsAndPatternsAreLeftOut)
{
    qvtest::TempTree tree;
    tree.makeFile("skipme/x", 9000);
    tree.makeFile("skipmeNot/y", 1000);
    tree.makeFile("a.log", 5000);
    tree.makeFile("sub/b.LOG", 5000);
    tree.makeFile("Projects/app/build/out.o", 5000);
    tree.makeFile("Projects/app/src/main.c", 2000);
    setExcluded({tree.pathOf("skipme")}, {"*.log", "  Projects/*/build ", "   "});

    const ScanOutcome outcome = scan(tree.path());
    ASSERT_TRUE(outcome.root);
    EXPECT_EQ(find(outcome.root, "skipme"), nullptr);
    EXPECT_EQ(find(outcome.root, "a.log"), nullptr);
    EXPECT_EQ(find(outcome.root, "sub/b.LOG"), nullptr);
    EXPECT_EQ(find(outcome.root, "Projects/app/build"), nullptr);
    ASSERT_NE(find(outcome.root, "Projects/app/src/main.c"), nullptr);
    ASSERT_NE(find(outcome.root, "skipmeNot/y"), nullptr);
    uint64_t kept = 0;
    for (const char *item : {"", "skipmeNot", "skipmeNot/y", "sub", "Projects", "Projects/app", "Projects/app/src",
                             "Projects/app/src/main.c"})
        kept += qvtest::allocatedBytes(tree.pathOf(item));
    EXPECT_EQ(outcome.root->size(), kept);
    // skipmeNot, y, sub, Projects, app, src, main.c
    EXPECT_EQ(outcome.root->sourceItemCount(), 7u);
    expectSnapshotMatches(tree.path(), outcome.root);

    // Touching a kept file changes the fingerprint but not the count.
    const QVScanNodePtr before = outcome.root;
    const struct timespec times[2] = {{0, UTIME_OMIT}, {1000000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, tree.pathOf("skipmeNot/y").c_str(), times, 0), 0);
    const SnapshotOutcome touched = snapshot(tree.path());
    EXPECT_NE(touched.fingerprint, before->sourceFingerprint());
    EXPECT_EQ(touched.count, before->sourceItemCount());
}

TEST_F(QVDirectoryScannerTest, NeverEntersAnotherMount)
{
    qvtest::TempTree tree;
    tree.makeFile("kept/file", 4000);
    std::string whyNot;
    const auto mount = qvtest::ScopedMount::mountTmpfs(tree.pathOf("kept/mnt"), "size=4m", whyNot);
    if (!mount)
        QV_SKIP_WITHOUT_FACILITY() << whyNot;
    tree.makeFile("kept/mnt/inside", 1 << 20);

    const ScanOutcome outcome = scan(tree.path());
    ASSERT_TRUE(outcome.root);
    EXPECT_EQ(find(outcome.root, "kept/mnt"), nullptr);
    EXPECT_EQ(outcome.root->size(), qvtest::allocatedBytes(tree.path()) + qvtest::allocatedBytes(tree.pathOf("kept"))
                                        + qvtest::allocatedBytes(tree.pathOf("kept/file")));
    EXPECT_EQ(outcome.root->size(), oracleOf(tree.path()).allocated);
    EXPECT_EQ(outcome.root->sourceItemCount(), 2u);
    expectSnapshotMatches(tree.path(), outcome.root);
}

// A mount below the scanned folder whose server never answers (a network
// file system gone away, a FUSE daemon that hangs): the scan passes it by
// without a look and ends with the folder's own size, and so does the
// snapshot; a scan cancelled as it starts ends as well.
TEST_F(QVDirectoryScannerTest, AMountThatNeverAnswersBelowTheFolderHoldsNothingUp)
{
    qvtest::TempTree tree;
    const std::string outer = tree.makeDir("outer");
    const std::string notes = tree.makeFile("outer/notes.txt", 40000);
    const std::string file = tree.makeFile("outer/inner/file", 9000);
    std::string whyNot;
    const auto dead = qvtest::ScopedMount::mountUnansweredFuse(tree.pathOf("outer/inner/archive"), whyNot);
    if (!dead)
        QV_SKIP_WITHOUT_FACILITY() << whyNot;
    // A walk that looked at the mount would wait until this fails its call.
    qvtest::DeadMountWatchdog watchdog(*dead, std::chrono::seconds(30));

    const ScanOutcome outcome = scan(outer);
    ASSERT_TRUE(outcome.root);
    EXPECT_EQ(find(outcome.root, "inner/archive"), nullptr);
    EXPECT_TRUE(outcome.root->scanIssues().empty());
    uint64_t own = 0;
    for (const std::string &item : {outer, notes, tree.pathOf("outer/inner"), file})
        own += qvtest::allocatedBytes(item);
    EXPECT_EQ(outcome.root->size(), own);
    EXPECT_EQ(outcome.root->sourceItemCount(), 3u);
    expectSnapshotMatches(outer, outcome.root);

    QVDirectoryScanner scanner;
    bool ended = false;
    scanner.scanURL(outer, settings, 0, nullptr, [&](QVScanNodePtr, std::optional<QVError>, bool) { ended = true; });
    scanner.cancel();
    EXPECT_TRUE(qvtest::spinUntil([&] { return ended; }, std::chrono::seconds(60)));
    EXPECT_FALSE(watchdog.fired()) << "the walk waited on the mount";
}

// A scan and a snapshot of one tree count the same items when every rule
// of the scope is at work at once: an excluded folder, an excluded pattern,
// a skipped package, an entered archive, a symbolic link and an inner mount.
TEST_F(QVDirectoryScannerTest, ScanAndSnapshotCountTheSameItemsWithinTheScope)
{
    qvtest::TempTree tree;
    const std::string kept = tree.makeFile("keep/a.txt", 3000);
    tree.makeFile("Tool.app/Contents/bin", 20000);
    const std::string plist = tree.makeFile("Build.xcarchive/Info.plist", 2000);
    tree.makeFile("skipme/x", 9000);
    tree.makeFile("logs/b.log", 5000);
    ASSERT_EQ(::symlink("keep", tree.pathOf("link").c_str()), 0);
    std::string whyNot;
    const auto mount = qvtest::ScopedMount::mountTmpfs(tree.pathOf("keep/inner"), "size=4m", whyNot);
    if (!mount)
        QV_SKIP_WITHOUT_FACILITY() << whyNot;
    tree.makeFile("keep/inner/file", 1 << 20);
    setExcluded({tree.pathOf("skipme")}, {"*.log"});

    const ScanOutcome outcome = scan(tree.path(), 0);
    ASSERT_TRUE(outcome.root);
    // keep, keep/a.txt, Tool.app (not entered), Build.xcarchive, its
    // Info.plist and logs.
    EXPECT_EQ(outcome.root->sourceItemCount(), 6u);
    EXPECT_EQ(outcome.items(), 6u);
    uint64_t counted = qvtest::allocatedBytes(kept) + qvtest::allocatedBytes(plist);
    for (const char *item : {"", "keep", "Build.xcarchive", "logs", "link"})
        counted += qvtest::allocatedBytes(tree.pathOf(item));
    EXPECT_EQ(outcome.root->size(), counted);
    expectSnapshotMatches(tree.path(), outcome.root);
}

// As an unprivileged user: a folder that cannot be opened becomes an
// issue and stays as an empty node; a folder that can be listed but not
// searched gives an issue per entry, and a folder among them is never
// entered (its files must not turn up elsewhere in the tree).
TEST_F(QVDirectoryScannerTest, UnreadableFoldersBecomeIssues)
{
    if (!qvtest::isNobodyChild()) {
        qvtest::TempTree tree;
        qvtest::openToEveryone(tree);
        tree.makeFile("closed/secret", 5000);
        tree.makeFile("listonly/inner/file", 5000);
        tree.makeFile("listonly/plain", 5000);
        tree.makeFile("open/file", 5000);
        ::chmod(tree.pathOf("closed").c_str(), 0);
        ::chmod(tree.pathOf("listonly").c_str(), 0444);
        qvtest::expectPassesAsNobody({{"QV_TEST_ROOT", tree.path()}});
        return;
    }
    const std::string root = ::getenv("QV_TEST_ROOT");
    const ScanOutcome outcome = scan(root);
    ASSERT_TRUE(outcome.root);
    const QString denied = QVErrnoDescription(EACCES);
    EXPECT_EQ(outcome.root->scanIssues(),
              (std::vector<QVScanIssue>{{root + "/closed", denied}, {root + "/listonly/inner", denied},
                                        {root + "/listonly/plain", denied}}));
    ASSERT_NE(find(outcome.root, "closed"), nullptr);
    EXPECT_EQ(find(outcome.root, "closed")->size(), qvtest::allocatedBytes(root + "/closed"));
    ASSERT_NE(find(outcome.root, "listonly"), nullptr);
    EXPECT_TRUE(find(outcome.root, "listonly")->children().empty());
    EXPECT_EQ(find(outcome.root, "inner"), nullptr);
    EXPECT_EQ(find(outcome.root, "file"), nullptr);
    uint64_t counted = 0;
    for (const char *item : {"", "/closed", "/listonly", "/open", "/open/file"})
        counted += qvtest::allocatedBytes(root + item);
    EXPECT_EQ(outcome.root->size(), counted);
    expectConsistentSizes(outcome.root);

    // The snapshot covers what can be read, as the scan does: what cannot
    // be read below the folder is no failure of it (the folder would look
    // changed at every check). A folder that cannot be read at all fails.
    const SnapshotOutcome snap = snapshot(root);
    EXPECT_FALSE(snap.error.has_value()) << snap.error->localizedDescription.toStdString();
    EXPECT_EQ(snap.fingerprint, outcome.root->sourceFingerprint());
    EXPECT_EQ(snap.count, outcome.root->sourceItemCount());
    EXPECT_TRUE(snapshot(root + "/closed").error.has_value());
}

TEST_F(QVDirectoryScannerTest, KeepsAtMostFiveHundredIssues)
{
    constexpr int folders = 600;
    const auto folderName = [](int i) {
        char name[16];
        std::snprintf(name, sizeof name, "d%03d", i);
        return std::string(name);
    };
    if (!qvtest::isNobodyChild()) {
        qvtest::TempTree tree;
        qvtest::openToEveryone(tree);
        for (int i = 0; i < folders; ++i)
            ::chmod(tree.makeDir(folderName(i)).c_str(), 0);
        qvtest::expectPassesAsNobody({{"QV_TEST_ROOT", tree.path()}});
        return;
    }
    const std::string root = ::getenv("QV_TEST_ROOT");
    const ScanOutcome outcome = scan(root);
    ASSERT_TRUE(outcome.root);
    const std::vector<QVScanIssue> issues = outcome.root->scanIssues();
    ASSERT_EQ(issues.size(), 500u);
    EXPECT_EQ(issues.front().path, root + "/d000");
    EXPECT_EQ(issues.back().path, root + "/d499");
    // Every folder has a node. All are of one size, each far below the
    // share of the root that stays in view, so the sort puts them in one
    // group where they hold blocks (ext4); where an empty folder holds none
    // (XFS, btrfs) a group would be of nothing, and they stay as they are.
    const uint64_t folderBytes = qvtest::allocatedBytes(root + "/" + folderName(0));
    for (int i = 1; i < folders; ++i)
        ASSERT_EQ(qvtest::allocatedBytes(root + "/" + folderName(i)), folderBytes) << folderName(i);
    EXPECT_EQ(QVScanNodeCountStored(*outcome.root), 1 + folders + (folderBytes != 0 ? 1 : 0));
    EXPECT_NE(find(outcome.root, "d599"), nullptr);
}

TEST_F(QVDirectoryScannerTest, CancellationCompletesOnceWithoutARoot)
{
    qvtest::TempTree tree;
    for (int i = 0; i < 2000; ++i)
        tree.makeFile("f/" + std::to_string(i % 40) + "/" + std::to_string(i), 10);
    QVDirectoryScanner scanner;
    int completions = 0, ignoredCalls = 0;
    bool cancelled = false, walkDone = false;
    QVScanNodePtr root;
    std::vector<double> fractions;
    scanner.scanURL(
        tree.path(), settings, 1 << 20, [&](uint64_t, uint64_t, double fraction) { fractions.push_back(fraction); },
        [&](QVScanNodePtr node, std::optional<QVError>, bool wasCancelled) {
            ++completions;
            root = node;
            cancelled = wasCancelled;
        });
    // A second scan while one runs does nothing and never reports.
    scanner.scanURL(
        tree.path(), settings, 0, [&](uint64_t, uint64_t, double) { ++ignoredCalls; },
        [&](QVScanNodePtr, std::optional<QVError>, bool) { ++ignoredCalls; });
    scanner.cancel();
    EXPECT_TRUE(scanner.cancellationRequested());
    ASSERT_TRUE(qvtest::spinUntil([&] { return completions > 0; }));
    // Whatever the walk's pool still had to report has reached the main
    // thread and run: a second completion, or a call for the ignored scan,
    // would have been seen.
    ASSERT_TRUE(qvtest::waitUntilSettled(QVUserInitiatedPool()));
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(ignoredCalls, 0);
    EXPECT_TRUE(cancelled);
    EXPECT_FALSE(root);
    EXPECT_FALSE(scanner.isScanning());
    for (double fraction : fractions)
        EXPECT_LT(fraction, QVDirectoryScanner::walkDoneFraction);

    // The scanner starts afresh afterwards.
    scanner.scanURL(tree.path(), settings, 0, nullptr, [&](QVScanNodePtr node, std::optional<QVError>, bool wasCancelled) {
        root = node;
        cancelled = wasCancelled;
        walkDone = true;
    });
    EXPECT_FALSE(scanner.cancellationRequested());
    ASSERT_TRUE(qvtest::spinUntil([&] { return walkDone; }));
    EXPECT_FALSE(cancelled);
    ASSERT_TRUE(root);
    EXPECT_EQ(root->size(), oracleOf(tree.path()).allocated);
}

TEST_F(QVDirectoryScannerTest, ReportsProgressFractionsInOrderBeforeTheCompletion)
{
    qvtest::TempTree tree;
    for (int i = 0; i < 1100; ++i)
        tree.makeFile("many/" + std::to_string(i), 100);

    const ScanOutcome plain = scan(tree.path(), 0);
    ASSERT_GE(plain.progress.size(), 3u);
    for (const auto &[bytes, items, fraction] : plain.progress)
        EXPECT_EQ(fraction, -1);
    EXPECT_EQ(std::get<1>(plain.progress.front()), 512u);
    EXPECT_EQ(plain.items(), 1101u);
    EXPECT_FALSE(plain.progressAfterCompletion);

    const uint64_t total = oracleOf(tree.path()).allocated;
    const ScanOutcome estimated = scan(tree.path(), total / 2);
    const auto &reports = estimated.progress;
    ASSERT_GE(reports.size(), 5u);
    const size_t finishing = reports.size() - 3;
    EXPECT_EQ(std::get<2>(reports[finishing]), 0.92);
    EXPECT_EQ(std::get<2>(reports[finishing + 1]), 0.97);
    EXPECT_EQ(std::get<2>(reports[finishing + 2]), 0.995);
    for (size_t i = 0; i < finishing; ++i) {
        EXPECT_GT(std::get<2>(reports[i]), 0.0);
        EXPECT_LE(std::get<2>(reports[i]), 0.915);
        if (i > 0) {
            EXPECT_GE(std::get<2>(reports[i]), std::get<2>(reports[i - 1]));
        }
    }
    EXPECT_EQ(std::get<0>(reports.back()), total);
    EXPECT_FALSE(estimated.progressAfterCompletion);
    EXPECT_DOUBLE_EQ(QVDirectoryScanner::walkProgressFraction(total, total), 0.92 * (1 - std::exp(-2.0)));
    EXPECT_EQ(QVDirectoryScanner::walkProgressFraction(100 * total, total), 0.915);
}

// A whole volume (a tmpfs): named after its mount point, small files
// grouped per folder, and the space used that the walk did not find (an
// excluded file here) shown as hidden space.
TEST_F(QVDirectoryScannerTest, VolumeRootGroupsSmallFilesAndShowsHiddenSpace)
{
    qvtest::TempTree tree;
    std::string whyNot;
    const auto mount = qvtest::ScopedMount::mountTmpfs(tree.pathOf("Scratch Disk"), "size=64m", whyNot);
    if (!mount)
        QV_SKIP_WITHOUT_FACILITY() << whyNot;
    const std::string four = tree.makeFile("Scratch Disk/dir/four", 4 << 20);
    const std::string one = tree.makeFile("Scratch Disk/dir/one", 1024);
    const std::string five = tree.makeFile("Scratch Disk/dir/five", 5242880);
    tree.makeFile("Scratch Disk/dir/empty", 0);
    const std::string dsStore = tree.makeFile("Scratch Disk/dir/.DS_Store", 1024);
    const std::string hidden = tree.makeFile("Scratch Disk/excluded.bin", 2 << 20);
    setExcluded({hidden}, {});

    const ScanOutcome outcome = scan(mount->path());
    ASSERT_TRUE(outcome.root);
    const QVScanNodePtr &root = outcome.root;
    EXPECT_TRUE(root->isVolumeRoot());
    EXPECT_EQ(root->name(), "Scratch Disk");
    EXPECT_EQ(root->url(), mount->path());
    EXPECT_EQ(root->volumeCapacity(), 64u << 20);
    EXPECT_EQ(root->volumeFreeSpace(), root->volumeAvailableSpace());
    EXPECT_EQ(root->size(), root->volumeCapacity() - root->volumeFreeSpace());
    EXPECT_EQ(root->sourceFingerprint(), 0u);
    EXPECT_EQ(root->sourceItemCount(), 0u);

    const QVScanNode *space = child(root.get(), QVHiddenSpaceName);
    ASSERT_NE(space, nullptr);
    EXPECT_TRUE(space->isVirtualNode());
    EXPECT_EQ(space->size(), qvtest::allocatedBytes(hidden));

    const QVScanNode *dir = find(root, "dir");
    ASSERT_NE(dir, nullptr);
    std::vector<std::string> names;
    for (const QVScanNodePtr &each : dir->children())
        names.push_back(each->name());
    EXPECT_EQ(names, (std::vector<std::string>{"five", ".DS_Store", QVSmallerObjectsName}));
    const QVScanNode *group = child(dir, QVSmallerObjectsName);
    EXPECT_TRUE(group->isAggregate());
    EXPECT_TRUE(group->isDirectory());
    EXPECT_EQ(group->url(), tree.pathOf("Scratch Disk/dir"));
    EXPECT_TRUE(group->children().empty());
    EXPECT_EQ(group->size(), qvtest::allocatedBytes(four) + qvtest::allocatedBytes(one));
    EXPECT_EQ(dir->size(), group->size() + qvtest::allocatedBytes(five) + qvtest::allocatedBytes(dsStore));
    // dir and its five files, the empty one included.
    EXPECT_EQ(outcome.items(), 6u);
}

// Reflinked copies on a loop-mounted btrfs: a folder scan gives each its
// full size; a scan of the whole volume counts the shared blocks once, on
// the copy met first.
TEST_F(QVDirectoryScannerTest, ClonesCountOnceOnlyOnAWholeVolume)
{
    qvtest::TempTree tree;
    std::string whyNot;
    const auto mount = qvtest::ScopedMount::mountBtrfs(tree.pathOf("pool"), "Clone Pool", whyNot);
    if (!mount)
        QV_SKIP_WITHOUT_FACILITY() << whyNot;
    const std::string original = tree.makeFile("pool/folder/b-original", 6 << 20, 'c');
    mount->commit();
    const std::string copy =
        "cp --reflink=always '" + original + "' '" + tree.pathOf("pool/folder/a-clone") + "'";
    if (std::system(copy.c_str()) != 0)
        QV_SKIP_WITHOUT_FACILITY() << "reflink copies are not possible here";
    mount->commit();
    const uint64_t full = qvtest::allocatedBytes(original);

    const ScanOutcome folder = scan(tree.pathOf("pool/folder"));
    ASSERT_TRUE(folder.root);
    for (const char *name : {"a-clone", "b-original"}) {
        const QVScanNode *node = find(folder.root, name);
        ASSERT_NE(node, nullptr) << name;
        EXPECT_TRUE(node->isAPFSClone());
        EXPECT_FALSE(node->cloneAllocationElsewhere());
        EXPECT_EQ(node->size(), full);
        EXPECT_EQ(node->cloneSharedSize(), full);
    }
    EXPECT_EQ(folder.root->size(), 2 * full);

    const ScanOutcome volume = scan(mount->path());
    ASSERT_TRUE(volume.root);
    EXPECT_EQ(volume.root->name(), "Clone Pool");
    const QVScanNode *first = find(volume.root, "folder/a-clone");
    const QVScanNode *second = find(volume.root, "folder/b-original");
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(first->size(), full);
    EXPECT_FALSE(first->cloneAllocationElsewhere());
    EXPECT_EQ(second->size(), 0u);
    EXPECT_TRUE(second->cloneAllocationElsewhere());
    EXPECT_TRUE(second->isAPFSClone());
    EXPECT_EQ(second->cloneSharedSize(), full);
    EXPECT_EQ(find(volume.root, "folder")->size(), full);

    // A snapshot of a subvolume shares its extents with it, though btrfs
    // gives each subvolume a device number of its own: the whole volume
    // still counts them once, on the subvolume met first.
    ASSERT_TRUE(makeSubvolume(mount->path(), "vol"));
    const std::string data = tree.makeFile("pool/vol/data", 3 << 20, 'd');
    mount->commit();
    ASSERT_TRUE(snapshotSubvolume(tree.pathOf("pool/vol"), mount->path(), "vol-snapshot"));
    mount->commit();
    const uint64_t dataBytes = qvtest::allocatedBytes(data);
    const ScanOutcome snapshots = scan(mount->path());
    ASSERT_TRUE(snapshots.root);
    const QVScanNode *kept = find(snapshots.root, "vol/data");
    const QVScanNode *copied = find(snapshots.root, "vol-snapshot/data");
    ASSERT_NE(kept, nullptr);
    ASSERT_NE(copied, nullptr);
    EXPECT_TRUE(kept->isAPFSClone());
    EXPECT_EQ(kept->size(), dataBytes);
    EXPECT_TRUE(copied->isAPFSClone());
    EXPECT_TRUE(copied->cloneAllocationElsewhere());
    EXPECT_EQ(copied->size(), 0u);
    EXPECT_EQ(find(snapshots.root, "vol-snapshot")->size(), 0u);
}

TEST_F(QVDirectoryScannerTest, ScansAFolderAHundredThousandLevelsDeep)
{
    qvtest::TempTree tree;
    std::string whyNot;
    const auto mount = qvtest::ScopedMount::mountTmpfs(tree.pathOf("deep"), "size=64m,nr_inodes=200000", whyNot);
    if (!mount)
        QV_SKIP_WITHOUT_FACILITY() << whyNot;
    const size_t depth = 100000;
    const int bottom = qvtest::makeFolderChain(mount->path(), depth, "d");
    ASSERT_GE(bottom, 0);
    const int file = ::openat(bottom, "end", O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_EQ(::write(file, "x", 1), 1);
    struct stat info {};
    ASSERT_EQ(::fstat(file, &info), 0);
    ::close(file);
    ::close(bottom);

    // A folder scan (the mount point itself would be a volume scan).
    const std::string top = mount->path() + "/d";
    ScanOutcome outcome = scan(top);
    ASSERT_TRUE(outcome.root);
    EXPECT_FALSE(outcome.root->isVolumeRoot());
    EXPECT_EQ(outcome.root->size(), uint64_t(info.st_blocks) * 512);
    EXPECT_EQ(QVScanNodeCountStored(*outcome.root), depth + 1);
    const QVScanNode *node = outcome.root.get();
    while (!node->storedChildren().empty())
        node = node->storedChildren().front();
    EXPECT_EQ(node->name(), "end");
    EXPECT_EQ(node->url().size(), top.size() + 2 * (depth - 1) + 4);
    outcome.root = nullptr; // destroyed here, without recursion
}
