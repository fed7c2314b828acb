#include "platform/gui/QVReduceMotion.h"

#include "support/QVTestSupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <gtest/gtest.h>

namespace {

QString kdeglobalsPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/kdeglobals");
}

void writeKdeglobals(const QByteArray &content)
{
    QDir().mkpath(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation));
    QFile file(kdeglobalsPath());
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
    for (const auto &c : cases) {
        writeKdeglobals(c.file);
        EXPECT_EQ(QVReduceMotion(), c.reduce) << c.file.toStdString();
        QVSetReduceMotionOverride(!c.reduce);
        EXPECT_EQ(QVReduceMotion(), !c.reduce);
        QVSetReduceMotionOverride(std::nullopt);
    }
    QFile::remove(kdeglobalsPath());
    EXPECT_FALSE(QVReduceMotion());
}

TEST(QVReduceMotionTest, GnomeAnimationsOffReducesMotion)
{
    if (QStandardPaths::findExecutable(QStringLiteral("gsettings")).isEmpty())
        GTEST_SKIP() << "gsettings is not installed";
    // The keyfile back end keeps the setting in a file under the test's
    // own configuration folder, where every gsettings process finds it.
    qputenv("GSETTINGS_BACKEND", "keyfile");
    auto set = [](const char *value) {
        QProcess process;
        process.start(QStringLiteral("gsettings"), {QStringLiteral("set"), QStringLiteral("org.gnome.desktop.interface"),
                                                     QStringLiteral("enable-animations"), QString::fromLatin1(value)});
        return process.waitForFinished(10000) && process.exitCode() == 0;
    };
    if (!set("false"))
        GTEST_SKIP() << "the GNOME interface settings are not installed";
    EXPECT_TRUE(qvtest::spinUntil([] { return QVReduceMotion(); }, std::chrono::seconds(20)));
    ASSERT_TRUE(set("true"));
    EXPECT_TRUE(qvtest::spinUntil([] { return !QVReduceMotion(); }, std::chrono::seconds(20)));
    qunsetenv("GSETTINGS_BACKEND");
}

} // namespace
