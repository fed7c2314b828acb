// The real application binary, started as separate processes with their own
// home and data folders: one instance per data folder, decided by the lock.

#include "platform/QVInstanceLock.h"
#include "platform/gui/QVInstanceChannel.h"
#include "support/QVTestSupport.h"

#include <QLocalSocket>
#include <QProcess>
#include <QSignalSpy>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace qvtest {
namespace {

// One limit serves starting a process, waiting for it to exit, waiting for its channel to listen,
// and waiting for it to finish after terminate.
constexpr int launchTimeoutMs = 60000;

class InstanceProcessTest : public ::testing::Test {
protected:
    // Every launched process inherits this environment, so its home, data and config folders all
    // lie inside a temporary folder of its own. The offscreen platform lets the binary run without
    // a display.
    void SetUp() override
    {
        ASSERT_TRUE(home_.isValid());
        dataFolder_ = home_.path() + QStringLiteral("/data");
        environment_ = QProcessEnvironment::systemEnvironment();
        environment_.insert(QStringLiteral("HOME"), home_.path());
        environment_.insert(QStringLiteral("XDG_DATA_HOME"), dataFolder_);
        environment_.insert(QStringLiteral("XDG_CONFIG_HOME"), home_.path() + QStringLiteral("/config"));
        environment_.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    }

    // Any process a test leaves running is killed here, with up to ten seconds to finish, so it
    // does not keep holding the lock.
    void TearDown() override
    {
        for (auto &process : processes_) {
            if (process->state() != QProcess::NotRunning) {
                process->kill();
                process->waitForFinished(10000);
            }
        }
    }

    // Each process is kept in processes_ so that TearDown can reach it and the concurrent-launch
    // test can count the ones still running. Only stderr is forwarded to the test's output.
    QProcess *launch()
    {
        auto process = std::make_unique<QProcess>();
        process->setProcessEnvironment(environment_);
        process->setProgram(QStringLiteral(QV_QUORVANE_BINARY));
        process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process->start();
        EXPECT_TRUE(process->waitForStarted(launchTimeoutMs));
        processes_.push_back(std::move(process));
        return processes_.back().get();
    }

    // What the launched processes compute for their own data folder.
    QString applicationDataFolder() const { return dataFolder_ + QStringLiteral("/Quorvane"); }
    std::string lockPath() const { return (applicationDataFolder() + QStringLiteral("/Instance.lock")).toStdString(); }
    QString socketPath() const { return QVInstanceChannel::socketPath(applicationDataFolder()); }

    // A 200 ms connection attempt to the instance socket; a successful connection means some
    // instance is listening. The probe is aborted straight away.
    bool isListening() const
    {
        QLocalSocket probe;
        probe.connectToServer(socketPath());
        const bool connected = probe.waitForConnected(200);
        probe.abort();
        return connected;
    }

    // Fails on a timeout, a crash or a nonzero exit code.
    static bool exitedNormally(QProcess *process)
    {
        return spinUntil([&] { return process->state() == QProcess::NotRunning; }, std::chrono::milliseconds(launchTimeoutMs))
            && process->exitStatus() == QProcess::NormalExit && process->exitCode() == 0;
    }

    QTemporaryDir home_;
    QString dataFolder_;
    QProcessEnvironment environment_;
    std::vector<std::unique_ptr<QProcess>> processes_;
};

TEST_F(InstanceProcessTest, SecondLaunchAsksTheRunningInstanceToActivateAndQuits)
{
    // This test process plays the running instance.
    int fd = -1;
    // With the lock held by this test, the launched binary finds it taken, as a second launch
    // would.
    ASSERT_EQ(QVTakeInstanceLock(lockPath(), &fd, nullptr), QVInstanceLockResult::Acquired);
    QVInstanceChannel running;
    ASSERT_TRUE(running.listen(socketPath()));
    QSignalSpy activations(&running, &QVInstanceChannel::activationRequested);

    QProcess *second = launch();
    EXPECT_TRUE(exitedNormally(second));
    // The second process must have sent exactly one activation request before it quit.
    EXPECT_TRUE(spinUntil([&] { return activations.count() == 1; }, std::chrono::seconds(10)));
    QVReleaseInstanceLock(&fd);
}

TEST_F(InstanceProcessTest, HeldLockMakesANewProcessQuitSilently)
{
    int fd = -1;
    ASSERT_EQ(QVTakeInstanceLock(lockPath(), &fd, nullptr), QVInstanceLockResult::Acquired);
    // Nobody listens: the new process has nothing to activate and still quits.
    QProcess *second = launch();
    EXPECT_TRUE(exitedNormally(second));
    QVReleaseInstanceLock(&fd);
}

TEST_F(InstanceProcessTest, FirstInstanceKeepsRunningWhileASecondComesAndGoes)
{
    QProcess *first = launch();
    // Stops waiting early if the first process dies, so the next assertion reports that as a
    // failure instead of timing out.
    ASSERT_TRUE(spinUntil([&] { return isListening() || first->state() == QProcess::NotRunning; },
                          std::chrono::milliseconds(launchTimeoutMs)));
    ASSERT_EQ(first->state(), QProcess::Running);

    QProcess *second = launch();
    EXPECT_TRUE(exitedNormally(second));
    EXPECT_EQ(first->state(), QProcess::Running);
    EXPECT_TRUE(isListening());
    int fd = -1;
    // The test's own attempt must fail while the first instance runs.
    EXPECT_EQ(QVTakeInstanceLock(lockPath(), &fd, nullptr), QVInstanceLockResult::HeldByAnotherProcess);

    first->terminate();
    ASSERT_TRUE(first->waitForFinished(launchTimeoutMs));
    // The lock is expected to be free again once the process has exited.
    EXPECT_EQ(QVTakeInstanceLock(lockPath(), &fd, nullptr), QVInstanceLockResult::Acquired)
        << "the lock goes with the process";
    QVReleaseInstanceLock(&fd);
}

TEST_F(InstanceProcessTest, LaunchesAtTheSameMomentLeaveExactlyOneRunning)
{
    constexpr int launches = 4;
    for (int i = 0; i < launches; ++i)
        launch();
    auto running = [&] {
        int count = 0;
        for (auto &process : processes_)
            count += process->state() != QProcess::NotRunning;
        return count;
    };
    // Waits until the losers have exited, then until the winner is listening.
    ASSERT_TRUE(spinUntil([&] { return running() <= 1; }, std::chrono::milliseconds(launchTimeoutMs)));
    ASSERT_TRUE(spinUntil([&] { return isListening(); }, std::chrono::milliseconds(launchTimeoutMs)));
    EXPECT_EQ(running(), 1) << "one launch took the lock and stays";
    for (auto &process : processes_) {
        // Every process that stopped must have exited normally with code 0.
        if (process->state() == QProcess::NotRunning) {
            EXPECT_EQ(process->exitStatus(), QProcess::NormalExit);
            EXPECT_EQ(process->exitCode(), 0);
        }
    }
}

} // namespace
} // namespace qvtest
