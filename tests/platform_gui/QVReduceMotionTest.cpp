#include "platform/gui/QVReduceMotion.h"

#include "support/QVMissingFacility.h"
#include "support/QVTestSupport.h"
#include "support/QVTestSystem.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>
#include <fstream>

namespace {

// kdeglobals is placed in Qt's writable generic configuration folder.
QString kdeglobalsPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/kdeglobals");
}

void writeKdeglobals(const QByteArray &content)
{
    // The folder may not exist yet, and without it the open below would fail.
    QDir().mkpath(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation));
    QFile file(kdeglobalsPath());
    // A failed ASSERT here returns only from this helper; the calling test goes on.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(content);
}

TEST(QVReduceMotionTest, KdeAnimationSpeedZeroReducesMotionAndTheOverrideWins)
{
    const struct {
        QByteArray file;
        bool reduce;
    } cases[] = {
        {"[KDE]\nAnimationDurationFactor=0\n", true},
        {"[General]\nColorScheme=Breeze\n\n[KDE]\nAnimationDurationFactor=0.0\n", true},
        {"[KDE]\nAnimationDurationFactor=0.5\n", false},
        {"[KDE]\nAnimationDurationFactor=1\n", false},
        {"[KDE]\nSingleClick=false\n", false},
    };
    // Each case sets the override to the opposite of the file's answer to show that the override
    // wins. Resetting it to nullopt makes the next case read the file again.
    for (const auto &c : cases) {
        writeKdeglobals(c.file);
        EXPECT_EQ(QVReduceMotion(), c.reduce) << c.file.toStdString();
        QVSetReduceMotionOverride(!c.reduce);
        EXPECT_EQ(QVReduceMotion(), !c.reduce);
        QVSetReduceMotionOverride(std::nullopt);
    }
    // With no kdeglobals at all, motion is expected not to be reduced.
    QFile::remove(kdeglobalsPath());
    EXPECT_FALSE(QVReduceMotion());
}

TEST(QVReduceMotionTest, GnomeAnimationsOffReducesMotion)
{
    if (QStandardPaths::findExecutable(QStringLiteral("gsettings")).isEmpty())
        QV_SKIP_WITHOUT_FACILITY() << "gsettings is not installed";
    // The keyfile back end keeps the setting in a file under the test's
    // own configuration folder, where every gsettings process finds it.
    qputenv("GSETTINGS_BACKEND", "keyfile");
    // Returns true only if gsettings finished within 10000 ms and exited with code 0.
    auto set = [](const char *value) {
        QProcess process;
        process.start(QStringLiteral("gsettings"), {QStringLiteral("set"), QStringLiteral("org.gnome.desktop.interface"),
                                                     QStringLiteral("enable-animations"), QString::fromLatin1(value)});
        return process.waitForFinished(10000) && process.exitCode() == 0;
    };
    // If the first set fails, the schema is taken as absent and the test is skipped instead of
    // failed.
    if (!set("false"))
        QV_SKIP_WITHOUT_FACILITY() << "the GNOME interface settings are not installed";
    // The result is polled, because QVReduceMotion may report the new setting only some time after
    // gsettings has returned.
    EXPECT_TRUE(qvtest::spinUntil([] { return QVReduceMotion(); }, std::chrono::seconds(20)));
    ASSERT_TRUE(set("true"));
    EXPECT_TRUE(qvtest::spinUntil([] { return !QVReduceMotion(); }, std::chrono::seconds(20)));
    // The variable is unset at the end, not restored to any earlier value.
    qunsetenv("GSETTINGS_BACKEND");
}

// A program that quits right after it started ends the desktop-setting
// read still under way: no complaint about a process left running, and no
// process left behind. The child process plays that program, with a
// `gsettings` that never answers.
TEST(QVReduceMotionTest, QuittingAtOnceEndsTheSettingRead)
{
    // The same test body runs twice. The parent writes a gsettings that never answers and starts a
    // child. The child only waits until that program has written its pid, proving the read is
    // under way, and then returns so the program quits while the read is still running.
    if (qvtest::isTestChild()) {
        // The read started with the application object; quit once it runs.
        const std::string pidFile = qgetenv("QV_GSETTINGS_PID").toStdString();
        EXPECT_TRUE(qvtest::spinUntil([&] { return QFile::exists(QString::fromStdString(pidFile)); },
                                      std::chrono::seconds(30)));
        return;
    }
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString program = folder.filePath(QStringLiteral("gsettings"));
    const QString pidFile = folder.filePath(QStringLiteral("gsettings.pid"));
    {
        std::ofstream script(program.toStdString());
        // The pid is written to ".new" and then renamed, so the reader never sees a half-written
        // file. exec replaces the shell with sleep, so the recorded pid is the process that keeps
        // running.
        script << "#!/bin/sh\necho $$ > \"$QV_GSETTINGS_PID.new\"\nmv \"$QV_GSETTINGS_PID.new\" \"$QV_GSETTINGS_PID\"\n"
                  "exec sleep 600\n";
    }
    ASSERT_TRUE(QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));

    // Putting the folder first in PATH makes the child find this gsettings before any real one.
    const qvtest::ChildResult child = qvtest::runCurrentTestInChild(
        {{"PATH", folder.path().toStdString() + ":" + qgetenv("PATH").toStdString()},
         {"QV_GSETTINGS_PID", pidFile.toStdString()}});
    EXPECT_EQ(child.exitCode, 0) << child.output;
    // "Destroyed while process" is the start of Qt's warning when a QProcess is destroyed while
    // its process still runs.
    EXPECT_EQ(child.output.find("Destroyed while process"), std::string::npos) << child.output;

    std::ifstream pidStream(pidFile.toStdString());
    pid_t pid = 0;
    ASSERT_TRUE(pidStream >> pid) << "the read never started";
    // kill with signal 0 only probes whether the process exists; a nonzero result means it is
    // gone.
    EXPECT_TRUE(qvtest::spinUntil([&] { return ::kill(pid, 0) != 0; }, std::chrono::seconds(10)))
        << "gsettings outlived the program";
    // A sleeper that survived is killed, so a failing run leaves no process behind.
    if (::kill(pid, 0) == 0)
        ::kill(pid, SIGKILL);
}

} // namespace
