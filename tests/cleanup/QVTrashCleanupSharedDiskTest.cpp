// A cleanup run by root on a disk another user can write to: that user
// swaps the trash folder root would use for a symbolic link to a folder of
// their own, over and over, while thousands of root's files move. Nothing
// of root's may land in that user's folder, and the cleanup's account may
// call moved only what is in root's own trash.
//
// A tmpfs mounted for the test, the real scanner, a real scan database,
// the real queue and cleanup, and a second process that has become another
// user.

#include "cleanup/QVDeleteQueueController.h"
#include "support/QVCollectNow.h"
#include "cleanup/QVTrashCleanup.h"
#include "engine/store/QVScanStore.h"
#include "platform/QVPath.h"
#include "platform/QVTrash.h"
#include "store/QVScanStoreTestSupport.h"
#include "support/QVMissingFacility.h"
#include "support/QVTestSystem.h"

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <grp.h>
#include <map>
#include <sched.h>
#include <set>
#include <stdio.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using qvtest::inodeOf;
using qvtest::itemExists;

constexpr uid_t otherUser = 65534;

void makeFolder(const std::string &path, mode_t mode, uid_t owner)
{
    ASSERT_EQ(::mkdir(path.c_str(), mode), 0) << path;
    ASSERT_EQ(::chmod(path.c_str(), mode), 0) << path;
    ASSERT_EQ(::lchown(path.c_str(), owner, owner), 0) << path;
}

// A process of the other user that swaps two entries of one folder (the
// trash folder and a symbolic link to the user's own folder) with one
// atomic exchange and back, again and again, each way as long, until it
// is stopped; it leaves them as they were. Its loop makes only system calls: it runs in a
// child forked from a process with many threads.
class Swapper {
public:
    Swapper(const std::string &a, const std::string &b) : a_(a), b_(b)
    {
        void *shared = ::mmap(nullptr, sizeof(State), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
        if (shared == MAP_FAILED)
            return;
        state_ = new (shared) State;
        child_ = ::fork();
        if (child_ == 0)
            swapUntilStopped();
    }
    ~Swapper()
    {
        stop();
        if (state_)
            ::munmap(state_, sizeof(State));
    }
    // Whether the process runs and has made its first swap.
    bool isSwapping() const
    {
        return child_ > 0 && qvtest::spinUntil([this] { return state_->swaps.load() > 0 || exited(); })
            && !exited();
    }
    // Stops the swaps and waits for the process; how many it made (none
    // when it could not swap).
    long stop()
    {
        if (child_ > 0) {
            state_->stop.store(true);
            ::waitpid(child_, &status_, 0);
            child_ = -1;
        }
        return state_ && WIFEXITED(status_) && WEXITSTATUS(status_) == 0 ? state_->swaps.load() : 0;
    }

private:
    struct State {
        std::atomic<bool> stop{false};
        std::atomic<long> swaps{0};
    };

    bool exited() const
    {
        return ::waitpid(child_, &status_, WNOHANG) == child_ && (child_ = -1, true);
    }

    [[noreturn]] void swapUntilStopped()
    {
        if (::setgroups(0, nullptr) != 0 || ::setresgid(otherUser, otherUser, otherUser) != 0
            || ::setresuid(otherUser, otherUser, otherUser) != 0)
            ::_exit(2);
        while (!state_->stop.load()) {
            if (::renameat2(AT_FDCWD, a_.c_str(), AT_FDCWD, b_.c_str(), RENAME_EXCHANGE) != 0)
                ::_exit(3);
            ::sched_yield();
            if (::renameat2(AT_FDCWD, a_.c_str(), AT_FDCWD, b_.c_str(), RENAME_EXCHANGE) != 0)
                ::_exit(3);
            state_->swaps.fetch_add(1);
            ::sched_yield();
        }
        ::_exit(0);
    }

    std::string a_;
    std::string b_;
    State *state_ = nullptr;
    mutable pid_t child_ = -1;
    mutable int status_ = 0;
};

// A tmpfs mounted at "disk", holding the folder "scan" of files root owns
// (mode 0600), and a folder "mine" of the other user's with its own
// "files" and "info".
class SharedDiskTest : public ::testing::Test {
protected:
    static constexpr int fileCount = 2000;

    void SetUp() override
    {
        if (::geteuid() != 0)
            QV_SKIP_WITHOUT_FACILITY() << "only root can act as another user";
        std::string whyNot;
        disk = qvtest::ScopedMount::mountTmpfs(tree.pathOf("disk"), "size=64m,mode=0755", whyNot);
        if (!disk)
            QV_SKIP_WITHOUT_FACILITY() << whyNot;
        qvtest::openToEveryone(tree);
        scan = tree.makeDir("disk/scan");
        for (int index = 0; index < fileCount; ++index) {
            const std::string path = tree.makeFileWithContent("disk/scan/f" + std::to_string(index), "root's");
            ASSERT_EQ(::chmod(path.c_str(), 0600), 0);
            chosen.insert(inodeOf(path));
        }
        mine = disk->path() + "/mine";
        for (const std::string &folder : {mine, mine + "/files", mine + "/info"})
            makeFolder(folder, 0777, otherUser);
    }

    void TearDown() override
    {
        std::error_code ignored;
        std::filesystem::remove_all(QVTrash::homeTrashPath(), ignored);
    }

    // A folder of root's, as root's cleanup makes a trash folder: its own
    // "files" and "info" inside.
    void makeRootsTrashFolder(const std::string &path)
    {
        for (const std::string &folder : {path, path + "/files", path + "/info"})
            makeFolder(folder, 0700, 0);
    }

    // A symbolic link of the other user's at `path` to their folder.
    void makeDecoy(const std::string &path)
    {
        ASSERT_EQ(::symlink(mine.c_str(), path.c_str()), 0);
        ASSERT_EQ(::lchown(path.c_str(), otherUser, otherUser), 0);
    }

    // Queues every file of "scan" and runs the cleanup to its end while
    // `swapped` and `decoy` trade places.
    void cleanUpWhileSwapping(const std::string &swapped, const std::string &decoy)
    {
        const QVScanNodePtr root = qvtest::scannedTree(scan);
        ASSERT_TRUE(root);
        QVError error;
        ASSERT_TRUE(QVScanStore::writeRootNode(root, tree.pathOf("scan.sqlite"), &error));
        const std::shared_ptr<QVScanStore> store = QVScanStore::storeWithURL(tree.pathOf("scan.sqlite"), &error);
        ASSERT_TRUE(store);
        root->tree().setStore(store);
        queue = std::make_unique<QVDeleteQueueController>(QVDeleteQueueController::BrowserHooks{});
        queue->setScanRoot(root);
        std::vector<std::string> queued;
        for (int index = 0; index < fileCount; ++index)
            queued.push_back(scan + "/f" + std::to_string(index));
        const std::vector<bool> accepted = qvtest::collectNow(*queue, queued);
        ASSERT_EQ(std::count(accepted.begin(), accepted.end(), true), fileCount);
        QVTrashCleanup::BrowserHooks hooks;
        hooks.scanStore = [store] { return store; };
        hooks.scanRootPath = [this] { return scan; };
        cleanup = std::make_unique<QVTrashCleanup>(*queue, hooks);

        Swapper swapper(swapped, decoy);
        ASSERT_TRUE(swapper.isSwapping());
        cleanup->moveCollectedItemsToTrash();
        const bool ended = qvtest::spinUntil([&] { return !cleanup->isBusy(); });
        const long swaps = swapper.stop();
        ASSERT_TRUE(ended);
        EXPECT_GT(swaps, 0) << "the folders were swapped while the files moved";
    }

    // Nothing reached the other user's folder; every item the cleanup
    // calls moved is one of root's files in the trash folder `trash` of
    // root's (its record beside it), and every other one is where it was
    // and still queued.
    void expectOnlyRootsTrashHoldsRootsFiles(const std::string &trash)
    {
        EXPECT_TRUE(std::filesystem::is_empty(mine + "/files"));
        EXPECT_TRUE(std::filesystem::is_empty(mine + "/info"));
        struct stat info {};
        ASSERT_EQ(::lstat(trash.c_str(), &info), 0);
        EXPECT_TRUE(S_ISDIR(info.st_mode));
        EXPECT_EQ(info.st_uid, 0u);
        std::set<uint64_t> moved;
        std::vector<std::string> elsewhere;
        for (const QVTrashedItem &item : cleanup->lastTrashMapping()) {
            const bool inTrash = QVDeletingLastPathComponent(item.trashedPath) == trash + "/files"
                && QVDeletingLastPathComponent(item.infoPath) == trash + "/info"
                && chosen.count(inodeOf(item.trashedPath)) && itemExists(item.infoPath);
            if (inTrash)
                moved.insert(inodeOf(item.trashedPath));
            else
                elsewhere.push_back(item.trashedPath);
        }
        EXPECT_TRUE(elsewhere.empty()) << elsewhere.size() << " items called moved are not in root's trash, such as "
                                       << elsewhere.front();
        EXPECT_FALSE(moved.empty());
        size_t left = 0;
        for (int index = 0; index < fileCount; ++index)
            left += itemExists(scan + "/f" + std::to_string(index)) ? 1 : 0;
        EXPECT_EQ(moved.size() + left, size_t(fileCount));
        EXPECT_EQ(queue->queue().count(), left);
    }

    qvtest::TempTree tree;
    std::unique_ptr<qvtest::ScopedMount> disk;
    std::string scan;
    std::string mine;
    std::set<uint64_t> chosen;
    std::unique_ptr<QVDeleteQueueController> queue;
    std::unique_ptr<QVTrashCleanup> cleanup;
};

// The disk's shared ".Trash" is the other user's (sticky, open to all):
// as its owner they may rename what root has in it.
TEST_F(SharedDiskTest, AnotherUsersSharedTrashNeverReceivesRootsFiles)
{
    const std::string shared = disk->path() + "/.Trash";
    makeFolder(shared, 01777, otherUser);
    makeRootsTrashFolder(shared + "/0");
    makeDecoy(shared + "/decoy");

    cleanUpWhileSwapping(shared + "/0", shared + "/decoy");
    expectOnlyRootsTrashHoldsRootsFiles(disk->path() + "/.Trash-0");
    EXPECT_EQ(cleanup->lastTrashMapping().size(), size_t(fileCount)) << "root's own trash takes every file";
    EXPECT_TRUE(std::filesystem::is_empty(shared + "/0/files"));
}

// The disk's top is the other user's: they may rename root's ".Trash-0".
TEST_F(SharedDiskTest, ADiskTopOfAnotherUsersNeverLetsRootsTrashLeadThere)
{
    ASSERT_EQ(::chown(disk->path().c_str(), otherUser, otherUser), 0);
    const std::string trash = disk->path() + "/.Trash-0";
    makeRootsTrashFolder(trash);
    makeDecoy(disk->path() + "/decoy");

    cleanUpWhileSwapping(trash, disk->path() + "/decoy");
    expectOnlyRootsTrashHoldsRootsFiles(trash);
}

} // namespace
