#include "platform/gui/QVReduceMotion.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <gtest/gtest.h>

namespace {

// Writes kdeglobals in the (test-isolated) configuration folder, or removes it.
void setKdeGlobals(const QByteArray &contents)
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    QDir().mkpath(folder);
    const QString path = QDir(folder).filePath(QStringLiteral("kdeglobals"));
    QFile::remove(path);
    if (contents.isNull())
        return;
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(contents);
}

TEST(QVReduceMotion, ReadsTheDesktopSettingsAndTheOverride)
{
    const struct {
        const char *name;
        const char *environment; // QUORVANE_REDUCE_MOTION, or none
        QByteArray kdeGlobals;   // null: no file
        std::optional<bool> forced;
        bool expected;
    } cases[] = {
        {"nothing set", nullptr, QByteArray(), std::nullopt, false},
        {"KDE animations off", nullptr, "[KDE]\nAnimationDurationFactor=0\n", std::nullopt, true},
        {"KDE animations slowed, not off", nullptr, "[KDE]\nAnimationDurationFactor=0.5\n", std::nullopt, false},
        {"KDE file without the key", nullptr, "[General]\nColorScheme=Breeze\n", std::nullopt, false},
        {"the environment asks for it", "1", QByteArray(), std::nullopt, true},
        {"the environment wins over KDE", "0", "[KDE]\nAnimationDurationFactor=0\n", std::nullopt, false},
        {"a test's override wins over everything", "1", "[KDE]\nAnimationDurationFactor=0\n", false, false},
        {"forced on", nullptr, QByteArray(), true, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.environment)
            qputenv("QUORVANE_REDUCE_MOTION", c.environment);
        else
            qunsetenv("QUORVANE_REDUCE_MOTION");
        setKdeGlobals(c.kdeGlobals);
        QVSetReduceMotionOverride(c.forced);
        EXPECT_EQ(QVReduceMotion(), c.expected);
    }
    QVSetReduceMotionOverride(std::nullopt);
    qunsetenv("QUORVANE_REDUCE_MOTION");
    setKdeGlobals(QByteArray());
}

} // namespace
