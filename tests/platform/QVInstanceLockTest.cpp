#include "platform/QVInstanceLock.h"

#include "support/QVTestSupport.h"
#include "support/QVTestSystem.h"

#include <gtest/gtest.h>

#include <csignal>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace qvtest {
namespace {

TEST(QVInstanceLockTest, OneHolderAtATimeAndTheFileStays)
{
    TempTree tree;
    const std::string path = tree.pathOf("Quorvane/Instance.lock");
    int first = -1;
    ASSERT_EQ(QVTakeInstanceLock(path, &first, nullptr), QVInstanceLockResult::Acquired);
    EXPECT_GE(first, 0);
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat(tree.pathOf("Quorvane").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);

    // flock belongs to the open file: a second open meets the lock even in
    // this process, exactly as another process would.
    int second = 123;
    QVError error;
    EXPECT_EQ(QVTakeInstanceLock(path, &second, &error), QVInstanceLockResult::HeldByAnotherProcess);
    EXPECT_EQ(second, -1);
    EXPECT_TRUE(error.isNull()) << "a held lock is no error";

    QVReleaseInstanceLock(&first);
    EXPECT_EQ(first, -1);
    QVReleaseInstanceLock(&first); // harmless twice
    EXPECT_TRUE(::access(path.c_str(), F_OK) == 0);
    ASSERT_EQ(QVTakeInstanceLock(path, &second, nullptr), QVInstanceLockResult::Acquired);
    QVReleaseInstanceLock(&second);
}

TEST(QVInstanceLockTest, FailuresNameThePathAndTheReason)
{
    TempTree tree;
    const std::string file = tree.makeFile("plain-file", 4);
    const std::string target = tree.makeFile("target", 4);
    ASSERT_EQ(::symlink(target.c_str(), tree.pathOf("link.lock").c_str()), 0);
    const struct {
        std::string path;
        const char *reason;
    } cases[] = {
        {file + "/Quorvane/Instance.lock", "Not a directory"},
        {tree.pathOf("link.lock"), "Too many levels of symbolic links"},
        {tree.makeDir("a-folder"), "Is a directory"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path);
        int fd = 7;
        QVError error;
        EXPECT_EQ(QVTakeInstanceLock(c.path, &fd, &error), QVInstanceLockResult::Failed);
        EXPECT_EQ(fd, -1);
        EXPECT_TRUE(error.localizedDescription.contains(QString::fromStdString(c.path))) << error.localizedDescription.toStdString();
        EXPECT_TRUE(error.localizedDescription.contains(QLatin1String(c.reason))) << error.localizedDescription.toStdString();
    }
}

// A program started by the holder (a terminal, a file manager) must not
// inherit the lock: once the holder's descriptor is closed, the lock is free
// even though the child still runs. The holder closes without unlocking, as
// a process that ends does: an explicit unlock would free the lock for an
// inherited copy of the descriptor as well and hide the inheritance.
TEST(QVInstanceLockTest, ChildProcessesDoNotKeepTheLock)
{
    TempTree tree;
    const std::string path = tree.pathOf("Instance.lock");
    int fd = -1;
    ASSERT_EQ(QVTakeInstanceLock(path, &fd, nullptr), QVInstanceLockResult::Acquired);
    pid_t child = 0;
    char sleepName[] = "sleep";
    char seconds[] = "30";
    char *arguments[] = {sleepName, seconds, nullptr};
    ASSERT_EQ(::posix_spawnp(&child, "sleep", nullptr, nullptr, arguments, environ), 0);
    ASSERT_EQ(::close(fd), 0);

    // The kernel lets the spawning parent run on a moment before the child's
    // close-on-exec descriptors are closed, so the lock is asked for once the
    // child sleeps in the program it started; a child that inherited the
    // lock holds it then, for its whole 30 seconds.
    EXPECT_TRUE(spinUntil([child] {
        const std::optional<SleepingCall> call = callSleptIn(child);
        return call && (call->number == SYS_clock_nanosleep || call->number == SYS_nanosleep);
    }));
    int again = -1;
    EXPECT_EQ(QVTakeInstanceLock(path, &again, nullptr), QVInstanceLockResult::Acquired);
    QVReleaseInstanceLock(&again);
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
}

} // namespace
} // namespace qvtest
