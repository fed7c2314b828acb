#include "platform/QVDirectoryWalker.h"

#include "platform/QVDirectoryListing.h"

#include "platform/QVDispatch.h"
#include "platform/QVMountPointsBelow.h"
#include "platform/QVPath.h"
#include "platform/QVSanitizedBuild.h"
#include "support/QVMissingFacility.h"
#include "support/QVTestSupport.h"
#include "support/QVTestSystem.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

// Records what the walk reports, in order, as lines of text.
class RecordingVisitor : public QVDirectoryWalker::Visitor {
public:
    std::vector<std::string> events;
    // Answers for visit(); the default enters everything.
    std::function<Action(const QVDirectoryWalker::Entry &)> decide;
    // Answers for mayEnter(); the default is the base class's (no read-ahead).
    std::function<bool(const QVDirectoryWalker::Entry &)> guess;
    std::function<void(const QVDirectoryWalker::Entry &)> onVisit;
    std::string root;
    bool everyFact = false; // record all the facts of each entry, not only its size

    std::string relative(std::string_view path) const { return std::string(path.substr(root.size())); }

    Action visit(const QVDirectoryWalker::Entry &entry) override
    {
        events.push_back("visit " + relative(entry.path) + (entry.facts.isDirectory() ? "/" : "") + " @"
                         + std::to_string(entry.depth) + " " + std::to_string(entry.facts.allocatedBytes));
        if (everyFact) {
            const QVFileFacts &f = entry.facts;
            events.back() += " mode " + std::to_string(f.mode) + " links " + std::to_string(f.linkCount) + " inode "
                + std::to_string(f.inode) + " device " + std::to_string(f.device()) + " mount "
                + std::to_string(f.mountId) + " " + std::to_string(f.hasMountId) + std::to_string(f.isMountRoot)
                + std::to_string(f.knowsMountRoot) + " size " + std::to_string(f.fileSize) + " date "
                + std::to_string(f.modificationDate);
        }
        if (onVisit)
            onVisit(entry);
        return decide ? decide(entry) : Action::Continue;
    }
    Action failed(std::string_view path, size_t depth, int error) override
    {
        events.push_back("failed " + relative(path) + " @" + std::to_string(depth) + " " + std::to_string(error));
        return Action::Continue;
    }
    bool mayEnter(const QVDirectoryWalker::Entry &entry) const override
    {
        return guess ? guess(entry) : Visitor::mayEnter(entry);
    }
};

std::vector<std::string> walk(const std::string &root, RecordingVisitor &visitor, bool readAhead = false,
                              bool *completed = nullptr, const QVMountPointsBelow *mountPoints = nullptr)
{
    visitor.root = root;
    visitor.events.clear();
    QVDirectoryWalker walker(visitor, readAhead ? QVDispatchUserInitiated : nullptr, readAhead ? 4 : 0);
    if (mountPoints)
        walker.leaveMountPointsAlone(*mountPoints);
    const bool result = walker.walk(root);
    if (completed)
        *completed = result;
    return visitor.events;
}

// Descriptors of this process open on `root` or anything below it.
size_t descriptorsBelow(const std::string &root)
{
    size_t count = 0;
    DIR *folder = ::opendir("/proc/self/fd");
    while (const dirent *entry = ::readdir(folder)) {
        char target[4096];
        const std::string link = std::string("/proc/self/fd/") + entry->d_name;
        const ssize_t length = ::readlink(link.c_str(), target, sizeof target);
        if (length > 0 && QVPathIsEqualOrBelow(std::string(target, size_t(length)), root))
            ++count;
    }
    ::closedir(folder);
    return count;
}

// A pool too busy to start anything: read-ahead tasks wait here.
std::vector<std::function<void()>> heldTasks;
void holdTask(std::function<void()> task)
{
    heldTasks.push_back(std::move(task));
}

// Writes `bytes` bytes to a new file, making its folder when missing.
void writeFile(const std::string &path, size_t bytes)
{
    ::mkdir(path.substr(0, path.rfind('/')).c_str(), 0755);
    qvtest::writeBytesAt(path, 0, bytes, 'w');
}

// Two walks are the same; a difference is shown as the first event that
// differs, since a whole walk is too long to read.
void expectSameWalk(const std::vector<std::string> &walked, const std::vector<std::string> &expected)
{
    EXPECT_EQ(walked.size(), expected.size());
    const auto difference = std::mismatch(walked.begin(), walked.end(), expected.begin(), expected.end());
    if (difference.first != walked.end() || difference.second != expected.end())
        ADD_FAILURE() << "the walks differ at event " << (difference.first - walked.begin()) << ": walked \""
                      << (difference.first != walked.end() ? *difference.first : "(end)") << "\", expected \""
                      << (difference.second != expected.end() ? *difference.second : "(end)") << "\"";
}

// Marks the block device the file system mounted at `mountPath` lives on
// as a hard disk (1) or not (0), through sysfs. True when it then reads so.
bool markRotational(const std::string &mountPath, int value)
{
    struct stat info {};
    if (::stat(mountPath.c_str(), &info) != 0)
        return false;
    const std::string path = "/sys/dev/block/" + std::to_string(major(info.st_dev)) + ":"
        + std::to_string(minor(info.st_dev)) + "/queue/rotational";
    std::ofstream(path) << value;
    std::ifstream file(path);
    int read = -1;
    return file >> read && read == value;
}


// The descriptors this process has open.
rlim_t openDescriptors()
{
    rlim_t count = 0;
    DIR *folder = ::opendir("/proc/self/fd");
    while (const dirent *entry = ::readdir(folder))
        count += entry->d_name[0] != '.' ? 1 : 0;
    ::closedir(folder);
    return count;
}

// The entry names of every folder below `root` and of the root itself, by
// the folder's path relative to the root ("" for the root, "/a/b" below).
std::map<std::string, std::vector<std::string>> entriesByFolder(const std::string &root)
{
    std::map<std::string, std::vector<std::string>> entries;
    std::vector<std::string> folders{""};
    while (!folders.empty()) {
        const std::string folder = std::move(folders.back());
        folders.pop_back();
        std::vector<std::string> &names = entries[folder];
        DIR *listing = ::opendir((root + folder).c_str());
        while (const dirent *entry = listing ? ::readdir(listing) : nullptr) {
            const std::string name = entry->d_name;
            if (name == "." || name == "..")
                continue;
            names.push_back(name);
            if (entry->d_type == DT_DIR)
                folders.push_back(folder + "/" + name);
        }
        if (listing)
            ::closedir(listing);
    }
    return entries;
}

// The folders the walk met (the root and every folder it visited) with an
// entry it neither visited nor reported, that it did not report either.
std::vector<std::string> foldersLeftUnsaid(const std::string &root, const std::vector<std::string> &events)
{
    std::set<std::string> told{""}; // the root, and entries visited or reported
    std::set<std::string> failed;   // items reported
    for (const std::string &event : events) {
        const size_t space = event.find(' ');
        std::string path = event.substr(space + 1, event.rfind(" @") - space - 1);
        if (!path.empty() && path.back() == '/')
            path.pop_back();
        told.insert(path);
        if (event.starts_with("failed "))
            failed.insert(path);
    }
    std::vector<std::string> unsaid;
    for (const auto &[folder, names] : entriesByFolder(root)) {
        const bool complete = std::all_of(names.begin(), names.end(),
                                          [&](const std::string &name) { return told.count(folder + "/" + name) != 0; });
        if (told.count(folder) != 0 && !complete && failed.count(folder) == 0)
            unsaid.push_back(folder);
    }
    return unsaid;
}

} // namespace

TEST(QVDirectoryWalker, VisitsInPreOrderWithNamesInByteOrder)
{
    qvtest::TempTree tree;
    tree.makeFile("b", 10);
    tree.makeFile("a0", 0);
    tree.makeFile("A", 1);
    tree.makeFile("\xff" "bin", 1);
    tree.makeFile("a/z", 1);
    tree.makeFile("a/m/deep", 1);
    tree.makeDir("skip/inner");
    tree.makeFile("skip/inner/never", 1);
    ::symlink("a", tree.pathOf("link").c_str());

    RecordingVisitor visitor;
    visitor.decide = [](const QVDirectoryWalker::Entry &entry) {
        return entry.name == "skip" ? QVDirectoryWalker::Action::SkipDescendants : QVDirectoryWalker::Action::Continue;
    };
    // Each entry's name is the last part of its path, NUL-terminated.
    std::vector<std::string> badNames;
    visitor.onVisit = [&badNames](const QVDirectoryWalker::Entry &entry) {
        if (entry.name != entry.path.substr(entry.path.rfind('/') + 1) || entry.name.data()[entry.name.size()] != '\0')
            badNames.emplace_back(entry.name);
    };
    const std::vector<std::string> events = walk(tree.path(), visitor);
    EXPECT_TRUE(badNames.empty()) << badNames.front();
    std::vector<std::string> paths;
    for (const std::string &event : events)
        paths.push_back(event.substr(0, event.find(" @")));
    EXPECT_EQ(paths, (std::vector<std::string>{
                         "visit /A", "visit /a/", "visit /a/m/", "visit /a/m/deep", "visit /a/z", "visit /a0",
                         "visit /b", "visit /link", "visit /skip/", "visit /\xff" "bin"}));
    // The link was not followed: its entry is a symbolic link with the
    // blocks of its own (none on ext4 and XFS, which keep a short target in
    // the inode; one on btrfs), not the folder it points at.
    EXPECT_EQ(events[7], "visit /link @1 " + std::to_string(qvtest::allocatedBytes(tree.pathOf("link"))));
    EXPECT_EQ(events[2].substr(events[2].find('@'), 3), "@2 ");
}

TEST(QVDirectoryWalker, StopEndsTheWalkAndAMissingRootIsReported)
{
    qvtest::TempTree tree;
    for (const char *name : {"a", "b", "c"})
        tree.makeFile(name, 1);
    RecordingVisitor visitor;
    visitor.decide = [](const QVDirectoryWalker::Entry &entry) {
        return entry.name == "b" ? QVDirectoryWalker::Action::Stop : QVDirectoryWalker::Action::Continue;
    };
    bool completed = true;
    EXPECT_EQ(walk(tree.path(), visitor, false, &completed).size(), 2u);
    EXPECT_FALSE(completed);

    RecordingVisitor missing;
    missing.root = tree.pathOf("gone");
    QVDirectoryWalker walker(missing);
    EXPECT_TRUE(walker.walk(missing.root));
    EXPECT_EQ(missing.events, (std::vector<std::string>{"failed  @0 " + std::to_string(ENOENT)}));
}

// Read-ahead must never change what the visitor sees: the same entries, in
// the same order, with the same facts and failures, even when its guesses
// about which folders will be entered are wrong either way.
TEST(QVDirectoryWalker, ReadAheadGivesTheSameWalk)
{
    qvtest::TempTree tree;
    std::mt19937 random(7);
    std::vector<std::string> folders{""};
    for (int i = 0; i < 400; ++i) {
        const std::string parent = folders[random() % folders.size()];
        const std::string name = (parent.empty() ? "" : parent + "/") + "d" + std::to_string(i);
        tree.makeDir(name);
        folders.push_back(name);
        for (int f = 0; f < int(random() % 6); ++f)
            tree.makeFile(name + "/f" + std::to_string(f), random() % 9000);
    }
    RecordingVisitor visitor;
    // Folders whose name ends in 3 are skipped; the guesses are wrong for
    // those ending in 3 (said to be entered) and in 5 (said not to be).
    visitor.decide = [](const QVDirectoryWalker::Entry &entry) {
        return entry.name.back() == '3' ? QVDirectoryWalker::Action::SkipDescendants
                                        : QVDirectoryWalker::Action::Continue;
    };
    visitor.guess = [](const QVDirectoryWalker::Entry &entry) { return entry.name.back() != '5'; };
    const std::vector<std::string> serial = walk(tree.path(), visitor, false);
    for (int round = 0; round < 3; ++round)
        expectSameWalk(walk(tree.path(), visitor, true), serial);
    EXPECT_GT(serial.size(), 600u);
}

// Deeper than the folders the walk keeps open: a folder of the chain that
// moves away (or is replaced) while the walk is below it costs only the
// entries still left in it, reported once at its path; every other entry,
// in the folders above it and beside the chain, is still visited, in the
// same order. A folder still open when it moves is simply walked on.
TEST(QVDirectoryWalker, AFolderMovedAwayDuringTheWalkCostsOnlyItsOwnEntries)
{
    const size_t chainDepth = 8 * QVDirectoryWalker::openWindow;
    struct Case {
        const char *what;
        size_t movedLevel;   // levels of "d" below "chain"
        bool replaced;       // another folder takes its name
        int failure;         // errno reported at the moved folder, 0 for none
    };
    const Case cases[] = {
        {"closed folder moved out of the tree", 5, false, ENOENT},
        {"closed folder replaced by another of its name", 9, true, ESTALE},
        {"folder of the open window moved out", chainDepth - 3, false, 0},
    };
    for (const Case &c : cases) {
        for (const bool readAhead : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (readAhead ? ", read ahead" : ""));
            qvtest::TempTree tree;
            qvtest::TempTree outside;
            const std::string root = tree.path();
            tree.makeDir("chain");
            ::close(qvtest::makeFolderChain(tree.pathOf("chain"), chainDepth, "d"));
            std::string moved = "chain";
            for (size_t level = 0; level < c.movedLevel; ++level) {
                moved += "/d";
                // Entries after "d" in each folder down to the moved one:
                // the walk needs their folder again on its way back.
                tree.makeFile(moved.substr(0, moved.size() - 2) + "/zz", 10);
            }
            tree.makeFile(moved + "/zz", 10);
            for (int i = 0; i < 1000; ++i)
                tree.makeFile("files/f" + std::to_string(i), 100);
            tree.makeFile("zbig", 10 << 20);

            RecordingVisitor visitor;
            if (readAhead)
                visitor.guess = [](const QVDirectoryWalker::Entry &entry) { return entry.facts.isDirectory(); };
            const std::vector<std::string> before = walk(root, visitor, readAhead);

            visitor.onVisit = [&](const QVDirectoryWalker::Entry &entry) {
                if (entry.depth != chainDepth + 1)
                    return;
                ASSERT_EQ(::rename(tree.pathOf(moved).c_str(), (outside.path() + "/moved").c_str()), 0);
                if (c.replaced)
                    tree.makeDir(moved);
            };
            std::vector<std::string> during = walk(root, visitor, readAhead);
            if (readAhead) {
                // The walk keeps no descriptor of a folder read ahead: when
                // a subfolder below the moved one had not been read by a
                // worker yet (on a busy machine, the deepest ones), the walk
                // cannot reach it any more. It is reported as not listed, at
                // its own path, and the moved folder is reported rather
                // than read from where it went (what the walk already holds
                // of it is still visited).
                std::erase_if(during, [&](const std::string &event) {
                    return event.starts_with("failed /" + moved + "/");
                });
                if (c.failure == 0) {
                    std::erase_if(during, [&](const std::string &event) {
                        return event == "failed /" + moved + " @" + std::to_string(c.movedLevel + 1) + " "
                            + std::to_string(ENOENT);
                    });
                }
            }

            std::vector<std::string> expected = before;
            if (c.failure != 0) {
                const auto lostEntry = std::find_if(expected.begin(), expected.end(), [&](const std::string &event) {
                    return event.starts_with("visit /" + moved + "/zz ");
                });
                ASSERT_NE(lostEntry, expected.end());
                *lostEntry = "failed /" + moved + " @" + std::to_string(c.movedLevel + 1) + " "
                    + std::to_string(c.failure);
            }
            EXPECT_EQ(during, expected);
        }
    }
}

// Mounts below the root whose server never answers (a network file system
// gone away): known from the mount table before the walk, they are passed
// by without a look, in the root and deeper, read ahead or not, and
// everything else is visited as it was before they were mounted.
TEST(QVDirectoryWalker, PassesTheMountPointsItKnowsWithoutALook)
{
    qvtest::TempTree tree;
    const std::string root = tree.path();
    tree.makeFile("a/file", 100);
    tree.makeFile("b/c/file", 100);
    tree.makeFile("b/z", 10);
    tree.makeDir("dead");
    tree.makeDir("b/dead");
    tree.makeFile("z", 10);
    RecordingVisitor visitor;
    visitor.guess = [](const QVDirectoryWalker::Entry &entry) { return entry.facts.isDirectory(); };
    std::vector<std::string> expected = walk(root, visitor);
    std::erase_if(expected, [](const std::string &event) { return event.starts_with("visit /dead/ ") || event.starts_with("visit /b/dead/ "); });

    std::vector<std::unique_ptr<qvtest::ScopedMount>> mounts;
    std::vector<std::unique_ptr<qvtest::DeadMountWatchdog>> watchdogs;
    for (const char *mountPoint : {"dead", "b/dead"}) {
        std::string whyNot;
        mounts.push_back(qvtest::ScopedMount::mountUnansweredFuse(tree.pathOf(mountPoint), whyNot));
        if (!mounts.back())
            QV_SKIP_WITHOUT_FACILITY() << whyNot;
        // A walk that looked at the mount would wait until this fails its call.
        watchdogs.push_back(std::make_unique<qvtest::DeadMountWatchdog>(*mounts.back(), std::chrono::seconds(30)));
    }
    QVFileFacts rootFacts;
    ASSERT_EQ(QVReadFileFacts(AT_FDCWD, root.c_str(), rootFacts), 0);
    const QVMountPointsBelow mountPoints = QVMountPointsBelow::read(root, rootFacts);
    for (const bool readAhead : {false, true}) {
        SCOPED_TRACE(readAhead ? "read ahead" : "read by the walk");
        EXPECT_EQ(walk(root, visitor, readAhead, nullptr, &mountPoints), expected);
    }
    for (const auto &watchdog : watchdogs)
        EXPECT_FALSE(watchdog->fired()) << "the walk waited on a mount";
}

// Starts every thread `pool` may run (each holds its task until all have
// started), so that work handed to it later starts none. A Qt thread makes
// its event dispatcher as it starts, and GLib ends the process when that
// finds no descriptor left.
bool startEveryThreadOf(QThreadPool *pool)
{
    const int threads = pool->maxThreadCount();
    auto started = std::make_shared<std::atomic<int>>(0);
    auto ended = std::make_shared<std::atomic<int>>(0);
    for (int i = 0; i < threads; ++i) {
        QVDispatchUserInitiated([started, ended, threads] {
            ++*started;
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
            while (started->load() < threads && std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            ++*ended;
        });
    }
    const bool allStarted = qvtest::spinUntil([&] { return ended->load() == threads; }, std::chrono::seconds(60));
    return allStarted && started->load() == threads;
}

// A walk that runs out of descriptors (a low open-file limit, or other
// threads holding many) lists what it can and names every folder it could
// not list in full: those it could not open, those above which it could
// not open a folder again to go on below it, and those it could not come
// back to on its way up, however many levels of them at once. Nothing is
// left out unsaid, read ahead or not.
TEST(QVDirectoryWalker, AWalkOutOfDescriptorsNamesEveryFolderItCouldNotList)
{
    // The sanitizers check memory through descriptors of their own (a
    // pipe, to tell whether a range can be read), which a process out of
    // descriptors cannot make: they would report what they cannot check.
    if (QV_SANITIZED_ALLOCATOR)
        GTEST_SKIP() << "the sanitizers' own checks need descriptors this test takes away";
    qvtest::TempTree tree;
    const std::string root = tree.path();
    // Deep enough for the walk to close many folders above it on the way
    // down (see openWindow), each with entries after the one it goes down
    // into: a folder "e" and a file "zz" after "d".
    constexpr size_t depth = 100;
    tree.makeDir("chain");
    ::close(qvtest::makeFolderChain(tree.pathOf("chain"), depth, "d"));
    std::string level = "chain";
    for (size_t i = 0; i <= depth; ++i, level += "/d") {
        tree.makeFile(level + "/e/file", 10);
        tree.makeFile(level + "/zz", 10);
    }
    ASSERT_TRUE(startEveryThreadOf(QVUserInitiatedPool()));
    for (const bool readAhead : {false, true}) {
        SCOPED_TRACE(readAhead ? "read ahead" : "read by the walk");
        RecordingVisitor visitor;
        // The chain is read ahead; each "e" the walk reads itself, from
        // the folder it lies in.
        visitor.guess = [](const QVDirectoryWalker::Entry &entry) {
            return entry.facts.isDirectory() && entry.name != "e";
        };
        std::vector<int> held;
        // From the bottom of the chain on, every descriptor the limit leaves
        // is taken as soon as it is free, as other threads might take them.
        visitor.onVisit = [&](const QVDirectoryWalker::Entry &entry) {
            if (entry.depth < depth && held.empty())
                return;
            for (int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC); fd >= 0; fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC))
                held.push_back(fd);
        };
        std::vector<std::string> events;
        {
            const qvtest::ScopedSoftLimit limit(RLIMIT_NOFILE, openDescriptors() + 64);
            events = walk(root, visitor, readAhead);
        }
        for (const int fd : held)
            ::close(fd);
        ASSERT_FALSE(held.empty());
        const auto failedForWantOfDescriptors = std::count_if(events.begin(), events.end(), [](const std::string &event) {
            return event.starts_with("failed ") && event.ends_with(" " + std::to_string(EMFILE));
        });
        EXPECT_GT(failedForWantOfDescriptors, 10);
        EXPECT_EQ(foldersLeftUnsaid(root, events), std::vector<std::string>());
    }
}

// A folder of many entries has its facts read on several threads and the
// memory of the entries passed given back while the walk goes on: the walk
// must stay exactly the single-threaded one, facts and all, with hard
// links, symbolic links, subfolders and a mount point among the entries.
TEST(QVDirectoryWalker, LargeFoldersReadOnSeveralThreadsGiveTheSameWalk)
{
    // On a tmpfs: no disk that could be taken for a hard disk and read by
    // one thread.
    qvtest::TempTree scratch;
    std::string whyNot;
    const auto disk = qvtest::ScopedMount::mountTmpfs(scratch.pathOf("disk"), "size=256m", whyNot);
    if (!disk)
        QV_SKIP_WITHOUT_FACILITY() << whyNot;
    const std::string root = disk->path();
    const auto pathOf = [&root](const std::string &relative) { return root + "/" + relative; };
    const size_t entries = 3 * QVDirectoryListing::parallelFactsThreshold + 123;
    ASSERT_EQ(::mkdir(pathOf("big").c_str(), 0755), 0);
    size_t folders = 0;
    for (size_t i = 0; i < entries; ++i) {
        const std::string name = "big/e" + std::to_string(i * 7919 % entries);
        if (i % 50 == 49) {
            ASSERT_EQ(::link(pathOf("big/e0").c_str(), pathOf(name).c_str()), 0);
        } else if (i % 70 == 69) {
            ASSERT_EQ(::symlink("e1", pathOf(name).c_str()), 0);
        } else if (i % 500 == 250) {
            ++folders;
            ASSERT_EQ(::mkdir(pathOf(name).c_str(), 0755), 0);
            writeFile(pathOf(name + "/inner"), i);
        } else {
            writeFile(pathOf(name), (i % 7) * 1000);
        }
    }
    const auto mount = qvtest::ScopedMount::mountTmpfs(pathOf("big/mnt"), "size=1m", whyNot);
    if (mount)
        writeFile(mount->path() + "/inside", 10);

    RecordingVisitor visitor;
    visitor.everyFact = true;
    visitor.guess = [](const QVDirectoryWalker::Entry &entry) { return entry.facts.isDirectory(); };
    const std::vector<std::string> serial = walk(root, visitor, false);
    ASSERT_EQ(serial.size(), 1 + entries + folders + (mount ? 2 : 0));
    for (int round = 0; round < 3; ++round)
        expectSameWalk(walk(root, visitor, true), serial);
    if (!mount)
        QV_SKIP_WITHOUT_FACILITY() << "walked without a mount point among the entries: " << whyNot;
}

// A hard disk is read by one worker ahead of the walk and nobody helps with
// a large folder's facts; a solid-state disk gets several of each. The
// disk is a loop device whose queue is marked one way, then the other; the
// pool holds every task, so what the walk asked of it can be counted (the
// walk never waits for a task that has not started).
TEST(QVDirectoryWalker, ReadsARotationalDiskWithOneReader)
{
    qvtest::TempTree scratch;
    std::string whyNot;
    const auto disk = qvtest::ScopedMount::mountExt4(scratch.pathOf("disk"), "", whyNot);
    if (!disk)
        QV_SKIP_WITHOUT_FACILITY() << whyNot;
    for (int i = 0; i < 40; ++i)
        writeFile(disk->path() + "/d" + std::to_string(i) + "/f", 100);
    for (size_t i = 0; i < QVDirectoryListing::parallelFactsThreshold; ++i)
        writeFile(disk->path() + "/big/f" + std::to_string(i), 0);

    const int workers = 4;
    std::vector<std::string> walks[2];
    size_t tasks[2] = {};
    for (const int rotational : {1, 0}) {
        if (!markRotational(disk->path(), rotational))
            QV_SKIP_WITHOUT_FACILITY() << "cannot mark the loop device of " << disk->path() << " as rotational or not";
        RecordingVisitor visitor;
        visitor.root = disk->path();
        visitor.guess = [](const QVDirectoryWalker::Entry &entry) { return entry.facts.isDirectory(); };
        {
            QVDirectoryWalker walker(visitor, holdTask, workers);
            EXPECT_TRUE(walker.walk(disk->path()));
        }
        walks[rotational] = visitor.events;
        tasks[rotational] = heldTasks.size();
        for (const auto &task : heldTasks)
            task();
        heldTasks.clear();
    }
    EXPECT_EQ(tasks[1], 1u);
    EXPECT_GT(tasks[0], size_t(workers));
    EXPECT_EQ(walks[1], walks[0]);
}

// Readers added while listings wait for the disk, counted as they start.
std::atomic<int> waitingReaderStarts{0};
void countWaitingReader(std::function<void()> work)
{
    ++waitingReaderStarts;
    QVDispatchWaitingReader(std::move(work));
}

// A walk whose listings read from the disk (the file system was just
// mounted, so nothing of it is in memory) adds readers to keep more
// requests in flight; once the tree is in memory, a walk adds none. Both
// are the walk without read-ahead.
TEST(QVDirectoryWalker, ReadersAreAddedOnlyWhileListingsReadFromTheDisk)
{
    qvtest::TempTree scratch;
    std::string whyNot;
    const auto disk = qvtest::ScopedMount::mountExt4(scratch.pathOf("disk"), "", whyNot);
    if (!disk)
        QV_SKIP_WITHOUT_FACILITY() << whyNot;
    for (int i = 0; i < 300; ++i) {
        const std::string folder = disk->path() + "/d" + std::to_string(i);
        ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
        writeFile(folder + "/e/f", 100);
    }
    RecordingVisitor visitor;
    visitor.guess = [](const QVDirectoryWalker::Entry &entry) { return entry.facts.isDirectory(); };
    const std::vector<std::string> serial = walk(disk->path(), visitor, false);
    ASSERT_TRUE(disk->mountAgain(whyNot)) << whyNot;
    // A loop device says it is a hard disk, where no reader is added.
    if (!markRotational(disk->path(), 0))
        QV_SKIP_WITHOUT_FACILITY() << "cannot mark the loop device of " << disk->path() << " as not rotational";

    for (const bool cold : {true, false}) {
        SCOPED_TRACE(cold ? "cold" : "warm");
        waitingReaderStarts = 0;
        visitor.events.clear();
        {
            QVDirectoryWalker walker(visitor, QVDispatchUserInitiated, 2);
            walker.addReadersWhileWaiting(countWaitingReader, 4);
            EXPECT_TRUE(walker.walk(disk->path()));
        }
        expectSameWalk(visitor.events, serial);
        if (cold)
            EXPECT_GT(waitingReaderStarts.load(), 0);
        else
            EXPECT_EQ(waitingReaderStarts.load(), 0);
    }
}

// Once walk() returns, nothing of the walk holds the tree open (an open
// descriptor would keep a scanned disk from being unmounted): not when the
// pool has not yet started the read-ahead tasks it was given, and not when
// the walk was stopped while workers were reading ahead.
TEST(QVDirectoryWalker, LeavesNoDescriptorOpenOnceTheWalkReturns)
{
    qvtest::TempTree tree;
    for (int i = 0; i < 300; ++i)
        tree.makeFile("d" + std::to_string(i % 30) + "/e" + std::to_string(i % 7) + "/f" + std::to_string(i), 10);
    RecordingVisitor visitor;
    visitor.guess = [](const QVDirectoryWalker::Entry &entry) { return entry.facts.isDirectory(); };
    {
        QVDirectoryWalker walker(visitor, holdTask, 4);
        EXPECT_TRUE(walker.walk(tree.path()));
        EXPECT_EQ(descriptorsBelow(tree.path()), 0u);
    }
    EXPECT_FALSE(heldTasks.empty());
    for (const auto &task : heldTasks)
        task();
    heldTasks.clear();

    for (const size_t stopAfter : {1, 40, 200}) {
        size_t visits = 0;
        visitor.decide = [&](const QVDirectoryWalker::Entry &) {
            return ++visits == stopAfter ? QVDirectoryWalker::Action::Stop : QVDirectoryWalker::Action::Continue;
        };
        bool completed = true;
        walk(tree.path(), visitor, true, &completed);
        EXPECT_FALSE(completed);
        EXPECT_EQ(descriptorsBelow(tree.path()), 0u) << stopAfter;
    }
}

// Folders read ahead wait for the walk as listings, without descriptors:
// however far ahead the workers get, the walk holds a few folders open
// (those it is in, those being read and the root), not one per listing.
TEST(QVDirectoryWalker, ReadingAheadHoldsFewDescriptors)
{
    qvtest::TempTree tree;
    for (int i = 0; i < 2000; ++i)
        tree.makeFile("d" + std::to_string(i % 40) + "/e" + std::to_string(i) + "/f", 10);
    const int workers = 4;
    RecordingVisitor visitor;
    visitor.guess = [](const QVDirectoryWalker::Entry &entry) { return entry.facts.isDirectory(); };
    size_t visits = 0, mostOpen = 0;
    visitor.onVisit = [&](const QVDirectoryWalker::Entry &) {
        if (++visits % 50 == 0)
            mostOpen = std::max(mostOpen, descriptorsBelow(tree.path()));
    };
    visitor.root = tree.path();
    QVDirectoryWalker walker(visitor, QVDispatchUserInitiated, workers);
    EXPECT_TRUE(walker.walk(tree.path()));
    EXPECT_EQ(visits, 2000u * 2 + 40);
    // The root twice (the walk's and the read-ahead's), the folders the
    // walk is in, and one per worker reading.
    EXPECT_LE(mostOpen, 2u + 3u + size_t(workers));
    EXPECT_GE(mostOpen, 2u);
}

// A folder with thousands of subfolders must not take up every job the
// read-ahead may hold with folders the walk reaches last: the subfolders
// of the first one, which the walk reaches next, are still read ahead.
// The walk waits at the first subfolder until a worker has listed the
// folder below it; were that never offered ahead, it would wait in vain.
TEST(QVDirectoryWalker, AWideFolderLeavesRoomToReadAheadBelowItsFirstSubfolder)
{
    qvtest::TempTree tree;
    constexpr int wide = 3000; // more than the read-ahead holds at once
    for (int i = 0; i < wide; ++i)
        tree.makeDir("a" + std::to_string(10000 + i) + "/inner");
    tree.makeDir("a10000/inner/deep");
    const std::thread::id walkThread = std::this_thread::get_id();
    std::mutex mutex;
    std::condition_variable listed;
    bool innerListedAhead = false;
    RecordingVisitor visitor;
    visitor.guess = [&](const QVDirectoryWalker::Entry &entry) {
        if (entry.name == "deep" && std::this_thread::get_id() != walkThread) {
            std::lock_guard guard(mutex);
            innerListedAhead = true;
            listed.notify_all();
        }
        return entry.facts.isDirectory();
    };
    bool waitedInVain = false;
    visitor.onVisit = [&](const QVDirectoryWalker::Entry &entry) {
        if (entry.name != "a10000")
            return;
        std::unique_lock lock(mutex);
        waitedInVain = !listed.wait_for(lock, std::chrono::seconds(60), [&] { return innerListedAhead; });
    };
    visitor.root = tree.path();
    QVDirectoryWalker walker(visitor, QVDispatchUserInitiated, 4);
    EXPECT_TRUE(walker.walk(tree.path()));
    EXPECT_FALSE(waitedInVain);
    EXPECT_EQ(visitor.events.size(), size_t(wide) * 2 + 1);
}

TEST(QVDirectoryWalker, WalksAHundredThousandLevels)
{
    qvtest::TempTree tree;
    std::string whyNot;
    const auto scratch = qvtest::ScopedMount::mountTmpfs(tree.pathOf("deep"), "size=64m,nr_inodes=200000", whyNot);
    if (!scratch)
        QV_SKIP_WITHOUT_FACILITY() << whyNot;
    const size_t depth = 100000;
    const int bottom = qvtest::makeFolderChain(scratch->path(), depth, "d");
    ASSERT_GE(bottom, 0);
    const int file = ::openat(bottom, "end", O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_EQ(::write(file, "x", 1), 1);
    ::close(file);
    ::close(bottom);

    class Counter : public QVDirectoryWalker::Visitor {
    public:
        size_t visits = 0, deepest = 0, failures = 0;
        Action visit(const QVDirectoryWalker::Entry &entry) override
        {
            ++visits;
            deepest = std::max(deepest, entry.depth);
            return Action::Continue;
        }
        Action failed(std::string_view, size_t, int) override
        {
            ++failures;
            return Action::Continue;
        }
        bool mayEnter(const QVDirectoryWalker::Entry &) const override { return true; }
    } counter;
    QVDirectoryWalker walker(counter, QVDispatchUserInitiated, 2);
    EXPECT_TRUE(walker.walk(scratch->path()));
    EXPECT_EQ(counter.visits, depth + 1);
    EXPECT_EQ(counter.deepest, depth + 1);
    EXPECT_EQ(counter.failures, 0u);
}

// Runs as an unprivileged user: a folder it may not open, and one it may
// list but not search (so none of its entries can be read, and a folder
// among them is never entered).
TEST(QVDirectoryWalker, ReportsWhatCannotBeReadAndGoesOn)
{
    if (!qvtest::isNobodyChild()) {
        qvtest::TempTree tree;
        qvtest::openToEveryone(tree);
        const std::string root = tree.path();
        tree.makeFile("closed/secret", 1);
        tree.makeFile("listonly/inner/file", 1);
        tree.makeFile("listonly/plain", 1);
        tree.makeFile("open/file", 1);
        ::chmod(tree.pathOf("closed").c_str(), 0);
        ::chmod(tree.pathOf("listonly").c_str(), 0444);
        qvtest::expectPassesAsNobody({{"QV_TEST_ROOT", root}});
        return;
    }
    RecordingVisitor visitor;
    std::vector<std::string> events = walk(::getenv("QV_TEST_ROOT"), visitor);
    for (std::string &event : events)
        if (event.rfind("visit", 0) == 0)
            event = event.substr(0, event.rfind(' '));
    const std::string denied = " " + std::to_string(EACCES);
    EXPECT_EQ(events, (std::vector<std::string>{"visit /closed/ @1", "failed /closed @1" + denied,
                                                "visit /listonly/ @1", "failed /listonly/inner @2" + denied,
                                                "failed /listonly/plain @2" + denied, "visit /open/ @1",
                                                "visit /open/file @2"}));
}

// A walk asked to stop does not first read a large folder to its end: the
// entries not read yet fail with ECANCELED (the visitor then stops the walk).
TEST(QVDirectoryWalker, StopFlagCutsShortTheReadingOfALargeFolder)
{
    qvtest::TempTree tree;
    tree.makeFile("a-marker", 1);
    for (int i = 0; i < 1000; ++i)
        tree.makeFile("big/f" + std::to_string(i), 1);

    for (const bool readAhead : {false, true}) {
        std::atomic<bool> stop{false};
        RecordingVisitor visitor;
        visitor.root = tree.path();
        visitor.onVisit = [&stop](const QVDirectoryWalker::Entry &entry) {
            if (std::string_view(entry.path).ends_with("/a-marker"))
                stop = true;
        };
        if (readAhead)
            visitor.guess = [](const QVDirectoryWalker::Entry &entry) { return entry.facts.isDirectory(); };
        QVDirectoryWalker walker(visitor, readAhead ? QVDispatchUserInitiated : nullptr, readAhead ? 4 : 0);
        walker.setStopFlag(&stop);
        ASSERT_TRUE(walker.walk(tree.path()));

        size_t visited = 0, cancelled = 0;
        for (const std::string &event : visitor.events) {
            if (event.starts_with("visit /big/f"))
                ++visited;
            if (event.starts_with("failed /big/f") && event.ends_with(" " + std::to_string(ECANCELED)))
                ++cancelled;
        }
        // Every entry of the folder is accounted for, read or cut short.
        EXPECT_EQ(visited + cancelled, 1000u) << "read-ahead " << readAhead;
        if (!readAhead) {
            // The walk read the folder itself after the flag was set.
            EXPECT_LT(visited, 256u);
            EXPECT_GT(cancelled, 700u);
        }
    }
}

// getdents64 hands a large folder over in parts, each as much as the
// buffer holds: read through a small buffer, every name is listed once, in
// byte order, with its length and facts.
TEST(QVDirectoryListing, AFolderReadInManyPartsListsEveryNameOnce)
{
    qvtest::TempTree tree;
    std::vector<std::string> names;
    for (int i = 0; i < 700; ++i) {
        names.push_back(std::string(size_t(i % 40) + 1, char('a' + i % 26)) + std::to_string(i));
        tree.makeFile(names.back(), size_t(i % 3));
    }
    std::sort(names.begin(), names.end());

    for (const size_t bufferSize : {size_t(512), size_t(4096), size_t(1) << 20}) {
        QVListingBuffer buffer(bufferSize);
        QVDirectoryListing listing;
        listing.read(::open(tree.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC), buffer);
        ASSERT_EQ(listing.listError(), 0);
        std::vector<std::string> listed;
        for (size_t i = 0; i < listing.size(); ++i) {
            EXPECT_EQ(listing.nameView(i), std::string_view(listing.name(i)));
            EXPECT_EQ(listing.error(i), 0);
            listed.emplace_back(listing.nameView(i));
        }
        EXPECT_EQ(listed, names) << "buffer of " << bufferSize << " bytes";
    }
}
