#pragma once
// System-level helpers for tests that need real mounts (a tmpfs, a
// loop-mounted btrfs, ext4 or XFS, a bind mount), an unprivileged process, or trees too deep for path
// names. Tests run as root; every mount a test makes is undone when its
// ScopedMount goes, and the test process keeps its mounts in a mount
// namespace of its own, so even a crashed test leaves none behind.

#include "support/QVMissingFacility.h"
#include "support/QVTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <sys/resource.h>
#include <sys/types.h>
#include <string>
#include <utility>
#include <vector>

namespace qvtest {

class ScopedMount {
public:
    // A tmpfs at `target` (made when missing). Null, with the reason in
    // `whyNot`, when it cannot be mounted.
    static std::unique_ptr<ScopedMount> mountTmpfs(const std::string &target, const std::string &options,
                                                   std::string &whyNot);
    // A fresh btrfs in a sparse image file, loop-mounted at `target`.
    static std::unique_ptr<ScopedMount> mountBtrfs(const std::string &target, const std::string &label,
                                                   std::string &whyNot);
    // A fresh ext4 made with mkfs.ext4 and `options` (blank-separated), in
    // a sparse image file of `imageBytes`, loop-mounted at `target`.
    static std::unique_ptr<ScopedMount> mountExt4(const std::string &target, const std::string &options,
                                                  std::string &whyNot, off_t imageBytes = off_t(256) << 20);
    // A FUSE file system whose server never answers, as a dead network
    // mount behaves: every look at it blocks until the mount goes (which
    // fails the blocked calls). Made only inside this process's own mount
    // namespace, so that no other process on the machine can meet it.
    static std::unique_ptr<ScopedMount> mountUnansweredFuse(const std::string &target, std::string &whyNot);
    // A fresh XFS that can share extents (reflink=1), in a sparse image
    // file, loop-mounted at `target`.
    static std::unique_ptr<ScopedMount> mountXfs(const std::string &target, std::string &whyNot);
    // A fresh file system of `type` ("btrfs", "xfs" or "ext4"), made with
    // the helpers above, for tests that run on each of several.
    static std::unique_ptr<ScopedMount> mountFresh(const std::string &type, const std::string &target,
                                                   std::string &whyNot);
    // The folder `source` mounted again at `target` (made when missing).
    static std::unique_ptr<ScopedMount> mountBind(const std::string &source, const std::string &target,
                                                  std::string &whyNot);
    // The btrfs subvolume `subvolume` of the mounted btrfs `pool` mounted
    // on its own at `target` (made when missing), as subvol= does.
    static std::unique_ptr<ScopedMount> mountBtrfsSubvolume(const ScopedMount &pool, const std::string &subvolume,
                                                            const std::string &target, std::string &whyNot);
    ~ScopedMount();
    ScopedMount(const ScopedMount &) = delete;
    ScopedMount &operator=(const ScopedMount &) = delete;
    const std::string &path() const { return path_; }
    // Bytes still free for files on the mounted file system.
    uint64_t availableBytes() const;
    // Writes back and commits everything written to the mounted file
    // system (a btrfs transaction, the journal), as a test that looks at
    // extents or at the file system's own figures needs. The file system is
    // the test's own, so this waits for no other test's writes.
    void commit() const;
    // For a FUSE mount that never answers: aborts its connection, so every
    // call blocked on it fails at once and later calls fail too. Any thread.
    void abortConnection();
    // For a loop-mounted image: unmounts it and mounts it again, so that
    // nothing of it stays in memory and the next reads come from the image.
    bool mountAgain(std::string &whyNot);

private:
    static std::unique_ptr<ScopedMount> mountImage(const std::string &target, const std::string &type,
                                                   std::vector<std::string> format, std::string &whyNot,
                                                   off_t imageBytes = off_t(256) << 20);
    ScopedMount(std::string path, std::string image) : path_(std::move(path)), image_(std::move(image)) {}
    std::string path_;
    std::string image_;
    std::atomic<int> fuseFd_{-1};
};

// Watches a test that meets a mount that never answers: when the test has
// not let the watchdog go within `limit`, the mount's connection is aborted,
// so code that blocks on the mount (where it should not) gets its call
// failed and the test ends with a failure instead of hanging.
class DeadMountWatchdog {
public:
    DeadMountWatchdog(ScopedMount &mount, std::chrono::milliseconds limit);
    ~DeadMountWatchdog();
    DeadMountWatchdog(const DeadMountWatchdog &) = delete;
    DeadMountWatchdog &operator=(const DeadMountWatchdog &) = delete;
    // Whether the limit passed and the connection had to be aborted.
    bool fired() const { return fired_.load(); }

private:
    std::mutex mutex_;
    std::condition_variable releasedChanged_;
    bool released_ = false;
    std::atomic<bool> fired_{false};
    std::thread watcher_;
};

// Mixes into the test fixture `Fixture` a fresh loop-mounted file system
// of the type the test is instantiated with (see mountFresh), mounted at
// "pool" in the test's own `tree`. A test is skipped where the machine
// cannot make that file system.
template <class Fixture = ::testing::Test>
class OnFreshFileSystem : public Fixture, public ::testing::WithParamInterface<std::string> {
protected:
    void SetUp() override
    {
        Fixture::SetUp();
        std::string whyNot;
        mount = ScopedMount::mountFresh(this->GetParam(), tree.pathOf("pool"), whyNot);
        if (!mount)
            QV_SKIP_WITHOUT_FACILITY() << whyNot;
    }

    TempTree tree;
    std::unique_ptr<ScopedMount> mount;
};

// Where threads are held up, for tests that must know two threads overlap
// (or a process got somewhere) before they go on, rather than hope a pause
// was long enough. The kernel's id of the calling thread:
pid_t currentThreadId();
// The system call the thread `thread` (of any process) sleeps in, with its
// first two arguments, as the kernel shows it; nothing while it runs.
struct SleepingCall {
    long number = -1;
    uint64_t arguments[2] = {};
};
std::optional<SleepingCall> callSleptIn(pid_t thread);
// The mutex thread `thread` of this process sleeps waiting for (its futex
// word, the mutex's first member, so the address of the mutex), or null
// while it runs or waits for anything else.
const void *mutexAwaitedBy(pid_t thread);
// The thread holding the mutex at `mutex` (a pthread mutex: std::mutex and
// std::recursive_mutex keep one as their first member), as glibc records it
// in the mutex; 0 when none does.
pid_t holderOfMutex(const void *mutex);
// Sets this process's soft limit on `resource` (RLIMIT_AS, RLIMIT_NOFILE…)
// to `soft` while it lives, as a shell's `ulimit` would.
class ScopedSoftLimit {
public:
    ScopedSoftLimit(int resource, rlim_t soft);
    ~ScopedSoftLimit();
    ScopedSoftLimit(const ScopedSoftLimit &) = delete;
    ScopedSoftLimit &operator=(const ScopedSoftLimit &) = delete;

private:
    int resource_;
    rlimit before_{};
};

// A copy of the mounts at and below the folder `path`, detached from every
// mount table: a mount in it is unknown to whoever reads the table, as is
// one mounted once a walk has read it. Reached through the descriptor
// returned ("/proc/self/fd/N/..."), which the caller closes; -1, with the
// reason in `whyNot`, where the kernel cannot make one.
int openDetachedMountCopy(const std::string &path, std::string &whyNot);

// How many threads of this process wait in the kernel for a FUSE server
// that never answers (see mountUnansweredFuse): a sign that a walk reached
// such a mount and is stuck there, so that no later result can come from it.
int threadsWaitingOnFuse();

// Whether this process has left the system's mount namespace (see
// QVTestSystem.cpp), so that its mounts are seen by it and its children only.
bool hasPrivateMountNamespace();
// Makes `target` (created when missing) share `length` bytes of `source`
// from `offset` on, placed at `targetOffset`, as a reflink copy does; a
// length of 0 runs to the end of `source`. False, with the reason in
// `whyNot`, where the file system cannot share extents.
bool shareExtents(const std::string &source, const std::string &target, std::string &whyNot, uint64_t offset = 0,
                  uint64_t length = 0, uint64_t targetOffset = 0);

// Whether this process is the unprivileged run made by runCurrentTestAsNobody.
bool isNobodyChild();
// Whether this process is a run made by runCurrentTestInChild or
// runCurrentTestAsNobody.
bool isTestChild();

struct ChildResult {
    int exitCode = -1;
    std::string output;
};

// Runs the current test again in a child process whose user and group are
// 65534, with `environment` added (read it with getenv in the child). The
// test tells the two runs apart with isNobodyChild(). The exit code is 0
// only when the child ran that one test and it passed.
ChildResult runCurrentTestAsNobody(const std::vector<std::pair<std::string, std::string>> &environment);
// The frame of a test whose body runs as the unprivileged user:
//
//     if (!qvtest::isNobodyChild()) {
//         qvtest::TempTree tree;
//         qvtest::openToEveryone(tree);
//         ...make what the body needs in the tree...
//         qvtest::expectPassesAsNobody({{"QV_TEST_ROOT", tree.path()}});
//         return;
//     }
//     ...the body, as that user, finding its tree with getenv...
//
// expectPassesAsNobody runs the test again as that user and fails the test,
// with the child's output, unless that run passed; where this process is
// not root, and so cannot become another user, the test is skipped.
void expectPassesAsNobody(const std::vector<std::pair<std::string, std::string>> &environment);
// Lets every user list and enter the top folder of `tree` (a temporary
// folder is made for its owner alone). Fails the test where a folder above
// it keeps other users out, which no test can mend.
void openToEveryone(const TempTree &tree);
// The same as the current user: for tests that watch a whole process,
// from its start to its end.
ChildResult runCurrentTestInChild(const std::vector<std::pair<std::string, std::string>> &environment);

// Makes `depth` nested folders named `name` below `root`, one inside the
// other, without ever naming the whole path (which outgrows PATH_MAX).
// Returns the descriptor of the deepest one (the caller closes it).
int makeFolderChain(const std::string &root, size_t depth, const char *name);

} // namespace qvtest
