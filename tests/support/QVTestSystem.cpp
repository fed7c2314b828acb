/*
 * Test helpers that act on the real system: they make and undo mounts, run programs and whole
 * tests in child processes, and read /proc to see where threads sleep. Each ScopedMount factory
 * either returns an owner, whose destructor aborts any FUSE connection, detaches the mount and
 * deletes its image, or returns null with a reason in `whyNot`. Image-backed file systems go
 * through mountImage, which formats a sparse file with an external mkfs and loop-mounts it via
 * runProgram. DeadMountWatchdog and abortConnection share the FUSE descriptor atomically, so a
 * watchdog thread and the destructor can both close it while only one really does.
 */
#include "support/QVTestSystem.h"

#include "platform/QVMountTable.h"
#include "platform/QVPath.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <dirent.h>
#include <fstream>
#include <csignal>
#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <grp.h>
#include <sched.h>
#include <stdexcept>
#include <linux/fs.h>
#include <linux/futex.h>
#include <pthread.h>
#include <sys/ioctl.h>
#include <poll.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace qvtest {

namespace {

constexpr const char *nobodyVariable = "QV_TEST_AS_NOBODY";
constexpr const char *childVariable = "QV_TEST_CHILD";
constexpr uid_t nobody = 65534;

// The test process leaves the system's mount namespace while it is still
// single-threaded: a process with threads (the application object, the
// pools, a D-Bus connection) cannot get a namespace of its own, and a test
// that then mounted into the shared namespace would change the disks every
// other test process counts. Done during static initialisation, before any
// test main runs. Where it is not allowed, mounts are still undone by their
// ScopedMount.
const bool privateMounts = [] {
    // Both checks must pass: without root, or where unshare fails, the process stays in the shared
    // namespace and the flag is false.
    if (::geteuid() != 0 || ::unshare(CLONE_NEWNS) != 0)
        return false;
    ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr);
    // After unshare the copied mounts still share propagation with the system's, so everything is
    // made private recursively; otherwise a mount made here would still spread back out.
    return true;
}();

// Runs a program and waits; returns its exit code (-1 when it could not run).
int runProgram(const std::vector<std::string> &arguments, std::string &output)
{
    // O_CLOEXEC keeps the pipe out of any program the child starts; dup2 gives the child's stdout
    // and stderr copies without that flag.
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0)
        return -1;
    const pid_t child = ::fork();
    // In the child, stdout and stderr both go into the pipe so failures can be reported; 127 marks
    // an exec that failed.
    if (child == 0) {
        ::dup2(pipeFds[1], 1);
        ::dup2(pipeFds[1], 2);
        std::vector<char *> argv;
        for (const std::string &argument : arguments)
            argv.push_back(const_cast<char *>(argument.c_str()));
        argv.push_back(nullptr);
        ::execvp(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(pipeFds[1]);
    char buffer[4096];
    ssize_t got;
    // The parent closed its write end first, so read reaches end-of-file once the program and
    // every copy of the pipe are gone. A failed fork leaves no writer, so the loop ends at once
    // and -1 is returned.
    while ((got = ::read(pipeFds[0], buffer, sizeof buffer)) > 0)
        output.append(buffer, size_t(got));
    ::close(pipeFds[0]);
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) < 0)
        return -1;
    // A program killed by a signal also gives -1, so callers treat it as a failure.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace

// mkdir's result is ignored: an existing folder is fine, and a real failure shows up as the mount
// failing.
std::unique_ptr<ScopedMount> ScopedMount::mountTmpfs(const std::string &target, const std::string &options,
                                                     std::string &whyNot)
{
    (void)privateMounts;
    ::mkdir(target.c_str(), 0755);
    if (::mount("tmpfs", target.c_str(), "tmpfs", 0, options.c_str()) != 0) {
        whyNot = "cannot mount a tmpfs at " + target + ": " + std::strerror(errno);
        return nullptr;
    }
    return std::unique_ptr<ScopedMount>(new ScopedMount(target, std::string()));
}

// f_bavail counts the blocks left to unprivileged users, in units of f_frsize: 1000 blocks of 4096
// bytes give 4,096,000. A failed statvfs reports 0.
uint64_t ScopedMount::availableBytes() const
{
    struct statvfs fs {};
    if (::statvfs(path_.c_str(), &fs) != 0)
        return 0;
    return uint64_t(fs.f_bavail) * fs.f_frsize;
}

// syncfs writes back the whole file system that holds the open folder, not just that folder. The
// ASSERT only returns from this function, so the caller's test carries on.
void ScopedMount::commit() const
{
    const int folder = ::open(path_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(folder, 0) << path_ << ": " << std::strerror(errno);
    EXPECT_EQ(::syncfs(folder), 0) << path_ << ": " << std::strerror(errno);
    ::close(folder);
}

// A fresh file system made by `format` (the image path is appended) in a
// sparse image file, loop-mounted at `target`.
std::unique_ptr<ScopedMount> ScopedMount::mountImage(const std::string &target, const std::string &type,
                                                     std::vector<std::string> format, std::string &whyNot,
                                                     off_t imageBytes)
{
    // The image goes under /var/tmp, not into the test's tree. ftruncate makes it sparse, so its
    // size costs no disk until the file system writes to it.
    char imageTemplate[] = "/var/tmp/qv-image-XXXXXX";
    const int fd = ::mkstemp(imageTemplate);
    if (fd < 0) {
        whyNot = std::string("cannot make a file system image: ") + std::strerror(errno);
        return nullptr;
    }
    const std::string image = imageTemplate;
    const bool sized = ::ftruncate(fd, imageBytes) == 0;
    ::close(fd);
    std::string output;
    format.push_back(image);
    // On any failure the image is deleted before returning, so nothing stays behind in /var/tmp.
    if (!sized || runProgram(format, output) != 0) {
        ::unlink(image.c_str());
        whyNot = format.front() + " failed: " + output;
        return nullptr;
    }
    ::mkdir(target.c_str(), 0755);
    if (runProgram({"mount", "-o", "loop", "-t", type, image, target}, output) != 0) {
        ::unlink(image.c_str());
        whyNot = "cannot loop-mount " + type + ": " + output;
        return nullptr;
    }
    // The image path is kept so the destructor can delete it and mountAgain can mount it again.
    return std::unique_ptr<ScopedMount>(new ScopedMount(target, image));
}

std::unique_ptr<ScopedMount> ScopedMount::mountBtrfs(const std::string &target, const std::string &label,
                                                     std::string &whyNot)
{
    return mountImage(target, "btrfs", {"mkfs.btrfs", "-q", "-f", "-L", label}, whyNot);
}

std::unique_ptr<ScopedMount> ScopedMount::mountExt4(const std::string &target, const std::string &options,
                                                    std::string &whyNot, off_t imageBytes)
{
    std::vector<std::string> format{"mkfs.ext4", "-q", "-F"};
    // Splits `options` on single spaces and skips empty pieces: "-b  4096" gives "-b" and "4096",
    // and "" adds nothing.
    for (size_t start = 0; start < options.size();) {
        size_t space = options.find(' ', start);
        if (space == std::string::npos)
            space = options.size();
        if (space > start)
            format.push_back(options.substr(start, space - start));
        start = space + 1;
    }
    return mountImage(target, "ext4", std::move(format), whyNot, imageBytes);
}

std::unique_ptr<ScopedMount> ScopedMount::mountUnansweredFuse(const std::string &target, std::string &whyNot)
{
    (void)privateMounts;
    if (!hasPrivateMountNamespace()) {
        whyNot = "no mount namespace of its own: a dead mount would be seen by every process on the machine";
        return nullptr;
    }
    // The process keeps the server end of /dev/fuse open and never reads it, so each request the
    // kernel sends waits for ever. The descriptor is passed to the kernel in the mount options.
    const int fd = ::open("/dev/fuse", O_RDWR | O_CLOEXEC);
    if (fd < 0) {
        whyNot = std::string("cannot open /dev/fuse: ") + std::strerror(errno);
        return nullptr;
    }
    ::mkdir(target.c_str(), 0755);
    const std::string options = "fd=" + std::to_string(fd) + ",rootmode=40000,user_id=0,group_id=0,allow_other";
    if (::mount("qv-unanswered", target.c_str(), "fuse", 0, options.c_str()) != 0) {
        whyNot = std::string("cannot mount a FUSE file system: ") + std::strerror(errno);
        ::close(fd);
        return nullptr;
    }
    auto mount = std::unique_ptr<ScopedMount>(new ScopedMount(target, std::string()));
    // The descriptor is kept, not closed, so the mount stays unanswered; abortConnection or the
    // destructor closes it later.
    mount->fuseFd_ = fd;
    return mount;
}

// This is the kernel's thread id, not pthread_self, and it is the id that /proc/<id>/syscall and
// glibc's mutex owner field use.
pid_t currentThreadId()
{
    return pid_t(::syscall(SYS_gettid));
}

std::optional<SleepingCall> callSleptIn(pid_t thread)
{
    // "<number> 0x<argument> 0x<argument> …" while the thread sleeps in a
    // system call, "running" (or "-1 …" outside one) otherwise.
    std::ifstream file("/proc/" + std::to_string(thread) + "/syscall");
    SleepingCall call;
    std::string first, second;
    // "running" does not parse as a number and "-1 …" gives a negative number; both mean no
    // sleeping call. std::stoull with base 16 accepts the "0x" prefix.
    if (!(file >> call.number >> first >> second) || call.number < 0)
        return std::nullopt;
    call.arguments[0] = std::stoull(first, nullptr, 16);
    call.arguments[1] = std::stoull(second, nullptr, 16);
    return call;
}

const void *mutexAwaitedBy(pid_t thread)
{
    const std::optional<SleepingCall> call = callSleptIn(thread);
    if (!call || call->number != SYS_futex)
        return nullptr;
    // FUTEX_CMD_MASK strips the private and clock flags, so FUTEX_WAIT_PRIVATE counts as
    // FUTEX_WAIT. Wakes and other commands give null.
    const uint64_t command = call->arguments[1] & FUTEX_CMD_MASK;
    if (command != FUTEX_WAIT && command != FUTEX_WAIT_BITSET)
        return nullptr;
    return reinterpret_cast<const void *>(call->arguments[0]);
}

pid_t holderOfMutex(const void *mutex)
{
    if (!mutex)
        return 0;
    const auto *handle = static_cast<const pthread_mutex_t *>(mutex);
    // The owner field is read atomically because the holder changes it at the same time; an
    // unlocked mutex reads 0.
    return pid_t(__atomic_load_n(&handle->__data.__owner, __ATOMIC_ACQUIRE));
}

ScopedSoftLimit::ScopedSoftLimit(int resource, rlim_t soft) : resource_(resource)
{
    ::getrlimit(resource_, &before_);
    rlimit limit = before_;
    // The soft limit is capped at the hard limit, because setrlimit refuses a soft value above it;
    // the old pair is restored in the destructor.
    limit.rlim_cur = std::min(soft, before_.rlim_max);
    EXPECT_EQ(::setrlimit(resource_, &limit), 0) << std::strerror(errno);
}

ScopedSoftLimit::~ScopedSoftLimit()
{
    ::setrlimit(resource_, &before_);
}

int openDetachedMountCopy(const std::string &path, std::string &whyNot)
{
    // OPEN_TREE_CLONE with AT_RECURSIVE copies the mount at `path` and every mount below it into a
    // tree that no mount table lists.
    const int fd = ::open_tree(AT_FDCWD, path.c_str(), OPEN_TREE_CLONE | OPEN_TREE_CLOEXEC | AT_RECURSIVE);
    if (fd < 0)
        whyNot = "cannot copy the mounts at " + path + ": " + std::strerror(errno);
    return fd;
}

int threadsWaitingOnFuse()
{
    int waiting = 0;
    DIR *tasks = ::opendir("/proc/self/task");
    if (!tasks)
        return 0;
    while (const dirent *task = ::readdir(tasks)) {
        // Skips "." and "..", which are the only entries starting with a dot.
        if (task->d_name[0] == '.')
            continue;
        const std::string folder = std::string("/proc/self/task/") + task->d_name;
        std::string wchan, stat;
        std::getline(std::ifstream(folder + "/wchan"), wchan);
        std::getline(std::ifstream(folder + "/stat"), stat);
        // The kernel names where the thread sleeps; where it keeps that to
        // itself ("0"), a thread that cannot be woken stands for one.
        const size_t afterName = stat.rfind(") ");
        // The command name in stat may hold spaces and parentheses, so the state letter is found
        // after the last ") ". A short or missing line gives '?'.
        const char state = afterName == std::string::npos || afterName + 2 >= stat.size() ? '?' : stat[afterName + 2];
        if (wchan.rfind("fuse", 0) == 0 || wchan == "request_wait_answer" || ((wchan.empty() || wchan == "0") && state == 'D'))
            ++waiting;
    }
    ::closedir(tasks);
    return waiting;
}

bool hasPrivateMountNamespace()
{
    char own[64] = {}, parent[64] = {};
    const std::string parentLink = "/proc/" + std::to_string(::getppid()) + "/ns/mnt";
    // readlink does not add a terminating zero, hence the zeroed buffers and the size minus one.
    // The namespaces differ only when this process left its parent's.
    return ::readlink("/proc/self/ns/mnt", own, sizeof own - 1) > 0
        && ::readlink(parentLink.c_str(), parent, sizeof parent - 1) > 0 && std::strcmp(own, parent) != 0;
}

std::unique_ptr<ScopedMount> ScopedMount::mountXfs(const std::string &target, std::string &whyNot)
{
    // mkfs.xfs refuses file systems below 300 MB.
    return mountImage(target, "xfs", {"mkfs.xfs", "-q", "-f", "-m", "reflink=1"}, whyNot, off_t(512) << 20);
}

std::unique_ptr<ScopedMount> ScopedMount::mountFresh(const std::string &type, const std::string &target,
                                                     std::string &whyNot)
{
    // Any type outside these three returns null with a reason, so OnFreshFileSystem skips the
    // test.
    if (type == "btrfs")
        return mountBtrfs(target, "Fresh " + type, whyNot);
    if (type == "xfs")
        return mountXfs(target, whyNot);
    if (type == "ext4")
        return mountExt4(target, "", whyNot);
    whyNot = "no helper makes a " + type;
    return nullptr;
}

std::unique_ptr<ScopedMount> ScopedMount::mountBind(const std::string &source, const std::string &target,
                                                    std::string &whyNot)
{
    ::mkdir(target.c_str(), 0755);
    if (::mount(source.c_str(), target.c_str(), nullptr, MS_BIND, nullptr) != 0) {
        whyNot = "cannot bind-mount " + source + " at " + target + ": " + std::strerror(errno);
        return nullptr;
    }
    return std::unique_ptr<ScopedMount>(new ScopedMount(target, std::string()));
}

std::unique_ptr<ScopedMount> ScopedMount::mountBtrfsSubvolume(const ScopedMount &pool, const std::string &subvolume,
                                                              const std::string &target, std::string &whyNot)
{
    std::string device;
    const QVMountTable table = QVMountTable::read();
    // The loop device is looked up from the mount table by the pool's mount point; if several
    // entries match, the last one wins.
    for (const QVMountEntry &entry : table.entries())
        if (entry.mountPoint == pool.path())
            device = entry.source;
    ::mkdir(target.c_str(), 0755);
    const std::string options = "subvol=" + subvolume;
    if (device.empty() || ::mount(device.c_str(), target.c_str(), "btrfs", 0, options.c_str()) != 0) {
        whyNot = "cannot mount the subvolume " + subvolume + " of " + pool.path() + ": " + std::strerror(errno);
        return nullptr;
    }
    return std::unique_ptr<ScopedMount>(new ScopedMount(target, std::string()));
}

void ScopedMount::abortConnection()
{
    // Closing the server's end aborts the connection: calls blocked on the
    // mount fail instead of waiting for ever.
    const int fd = fuseFd_.exchange(-1);
    if (fd >= 0)
        ::close(fd);
}

// watcher_ is declared after mutex_, releasedChanged_, released_ and fired_, so those exist before
// the thread starts. The predicate form also covers a release that happens before the wait begins,
// and spurious wakeups.
DeadMountWatchdog::DeadMountWatchdog(ScopedMount &mount, std::chrono::milliseconds limit)
    : watcher_([this, &mount, limit] {
          std::unique_lock lock(mutex_);
          if (releasedChanged_.wait_for(lock, limit, [this] { return released_; }))
              return;
          fired_ = true;
          // The connection is aborted while mutex_ is held, so the destructor cannot finish before
          // the abort does.
          mount.abortConnection();
      })
{
}

DeadMountWatchdog::~DeadMountWatchdog()
{
    {
        std::lock_guard lock(mutex_);
        // released_ is set under the mutex, so the watcher either sees it before waiting or is
        // woken by the notify.
        released_ = true;
    }
    releasedChanged_.notify_all();
    watcher_.join();
}

bool ScopedMount::mountAgain(std::string &whyNot)
{
    if (image_.empty()) {
        whyNot = "not a loop-mounted image";
        return false;
    }
    // A plain umount2 fails while the mount is busy, so the caller learns that files are still
    // open instead of getting a detached mount.
    if (::umount2(path_.c_str(), 0) != 0) {
        whyNot = "cannot unmount " + path_ + ": " + std::strerror(errno);
        return false;
    }
    std::string output;
    // No -t is given, so mount detects the type from the image.
    if (runProgram({"mount", "-o", "loop", image_, path_}, output) != 0) {
        whyNot = "cannot loop-mount " + image_ + " again: " + output;
        return false;
    }
    return true;
}

ScopedMount::~ScopedMount()
{
    // The connection is aborted first, so threads blocked on a FUSE mount fail instead of holding
    // it. MNT_DETACH then unmounts even a busy mount, and only after that is the image deleted.
    abortConnection();
    ::umount2(path_.c_str(), MNT_DETACH);
    if (!image_.empty())
        ::unlink(image_.c_str());
}

bool shareExtents(const std::string &source, const std::string &target, std::string &whyNot, uint64_t offset,
                  uint64_t length, uint64_t targetOffset)
{
    const int from = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
    // O_CREAT without O_TRUNC keeps any bytes the target already has outside the cloned range.
    const int into = ::open(target.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    file_clone_range range {};
    range.src_fd = from;
    range.src_offset = offset;
    range.src_length = length;
    range.dest_offset = targetOffset;
    // FICLONERANGE with a length of 0 clones to the end of the source. On failure the reason comes
    // from errno.
    const bool shared = from >= 0 && into >= 0 && ::ioctl(into, FICLONERANGE, &range) == 0;
    if (!shared)
        whyNot = "cannot share the extents of " + source + " with " + target + ": " + std::strerror(errno);
    ::close(from);
    ::close(into);
    return shared;
}

bool isNobodyChild()
{
    return ::getenv(nobodyVariable) != nullptr;
}

bool isTestChild()
{
    return ::getenv(childVariable) != nullptr;
}

namespace {

ChildResult runCurrentTest(const std::vector<std::pair<std::string, std::string>> &environment, bool asNobody)
{
    ChildResult result;
    const ::testing::TestInfo *test = ::testing::UnitTest::GetInstance()->current_test_info();
    // The filter names exactly this suite and test, so the child runs only the current test.
    const std::string filter = std::string("--gtest_filter=") + test->test_suite_name() + "." + test->name();
    char self[4096] = {};
    if (::readlink("/proc/self/exe", self, sizeof self - 1) <= 0)
        return result;
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0)
        return result;
    const pid_t child = ::fork();
    if (child == 0) {
        ::dup2(pipeFds[1], 1);
        ::dup2(pipeFds[1], 2);
        ::setenv(childVariable, "1", 1);
        for (const auto &[name, value] : environment)
            ::setenv(name.c_str(), value.c_str(), 1);
        if (asNobody) {
            ::setenv(nobodyVariable, "1", 1);
            // Groups and gid are dropped before uid, because after setuid the process could no
            // longer change them; 126 marks that step failing.
            if (::setgroups(0, nullptr) != 0 || ::setgid(nobody) != 0 || ::setuid(nobody) != 0)
                ::_exit(126);
            ::prctl(PR_SET_DUMPABLE, 1);
        }
        ::execl(self, self, filter.c_str(), static_cast<char *>(nullptr));
        ::_exit(127);
    }
    ::close(pipeFds[1]);
    // Read until the child has ended, not until the pipe closes: a process
    // the child started (a session bus, a settings reader) may inherit the
    // pipe and outlive it. A child that runs past the limit is killed.
    int status = 0;
    bool ended = child <= 0;
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(240);
    char buffer[4096];
    for (;;) {
        pollfd readable{pipeFds[0], POLLIN, 0};
        // Polls every 100 ms while the child runs; once it has ended, polls with no wait only to
        // drain what is left in the pipe.
        const int ready = ::poll(&readable, 1, ended ? 0 : 100);
        ssize_t got = 0;
        if (ready > 0 && (got = ::read(pipeFds[0], buffer, sizeof buffer)) > 0) {
            result.output.append(buffer, size_t(got));
            continue;
        }
        // End-of-file means every writer has gone, so the blocking waitpid collects the child's
        // status before leaving the loop.
        if (ended || (ready > 0 && got == 0 && ::waitpid(child, &status, 0) == child))
            break;
        if (::waitpid(child, &status, WNOHANG) == child) {
            ended = true; // take what is still in the pipe, then stop
            continue;
        }
        // After 240 seconds the child is killed; its status then shows a signal, so exitCode stays
        // -1.
        if (std::chrono::steady_clock::now() > limit) {
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
            result.output.append("\n[the child ran past its time and was killed]\n");
            break;
        }
    }
    ::close(pipeFds[0]);
    // A child that ended by a signal keeps exitCode -1.
    if (child > 0 && WIFEXITED(status))
        result.exitCode = WEXITSTATUS(status);
    // A filter that matched nothing would pass without running anything.
    if (result.exitCode == 0 && result.output.find("[  PASSED  ] 1 test.") == std::string::npos)
        result.exitCode = -1;
    return result;
}

} // namespace

ChildResult runCurrentTestAsNobody(const std::vector<std::pair<std::string, std::string>> &environment)
{
    return runCurrentTest(environment, true);
}

void expectPassesAsNobody(const std::vector<std::pair<std::string, std::string>> &environment)
{
    // Without root, setuid in the child could not become the unprivileged user, so the test is
    // skipped instead of failed.
    if (::geteuid() != 0)
        QV_SKIP_WITHOUT_FACILITY() << "only root can run the test again as an unprivileged user";
    const ChildResult child = runCurrentTestAsNobody(environment);
    EXPECT_EQ(child.exitCode, 0) << child.output;
}

void openToEveryone(const TempTree &tree)
{
    ASSERT_EQ(::chmod(tree.path().c_str(), 0755), 0) << tree.path() << ": " << std::strerror(errno);
    // Checks each folder above the tree up to, but not including, "/". For a tree at /tmp/qv-abc,
    // only /tmp is checked, and it must let other users enter.
    for (std::string folder = QVDeletingLastPathComponent(tree.path()); folder != "/";
         folder = QVDeletingLastPathComponent(folder)) {
        struct stat info {};
        ASSERT_EQ(::stat(folder.c_str(), &info), 0) << folder << ": " << std::strerror(errno);
        ASSERT_TRUE(info.st_mode & S_IXOTH)
            << folder << " lets no other user in: point TMPDIR at a folder every user may enter";
    }
}

ChildResult runCurrentTestInChild(const std::vector<std::pair<std::string, std::string>> &environment)
{
    return runCurrentTest(environment, false);
}

int makeFolderChain(const std::string &root, size_t depth, const char *name)
{
    int fd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // Each step works relative to the previous folder's descriptor, so no path longer than one
    // name is ever formed, and at most one descriptor is open at a time. EEXIST is tolerated so an
    // existing chain is walked again.
    for (size_t i = 0; i < depth && fd >= 0; ++i) {
        if (::mkdirat(fd, name, 0755) != 0 && errno != EEXIST) {
            ::close(fd);
            throw std::runtime_error(std::string("mkdirat: ") + std::strerror(errno));
        }
        const int next = ::openat(fd, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ::close(fd);
        fd = next;
    }
    // A root that cannot be opened, or a step that cannot be opened, ends up here with fd at -1
    // and throws.
    if (fd < 0)
        throw std::runtime_error(std::string("openat: ") + std::strerror(errno));
    return fd;
}

} // namespace qvtest
