#include "platform/gui/QVInstanceChannel.h"

#include "support/QVTestSupport.h"

#include <QFile>
#include <QSignalSpy>
#include <gtest/gtest.h>

#include <unistd.h>

namespace qvtest {
namespace {

TEST(QVInstanceChannelTest, PathIsPerUserAndPerDataFolder)
{
    const QString a = QVInstanceChannel::socketPath(QStringLiteral("/home/a/.local/share/Quorvane"));
    const QString b = QVInstanceChannel::socketPath(QStringLiteral("/home/b/.local/share/Quorvane"));
    EXPECT_NE(a, b);
    EXPECT_EQ(a, QVInstanceChannel::socketPath(QStringLiteral("/home/a/.local/share/Quorvane")));
    EXPECT_TRUE(a.contains(QStringLiteral("Quorvane-%1-").arg(::getuid()))) << a.toStdString();
    // Unix socket paths are limited to 107 bytes.
    EXPECT_LT(a.toUtf8().size(), 108);
}

TEST(QVInstanceChannelTest, RequestReachesTheListener)
{
    TempTree tree;
    const QString path = QString::fromStdString(tree.pathOf("channel.socket"));
    EXPECT_FALSE(QVInstanceChannel::requestActivation(path, 500)) << "nobody listens yet";

    // A socket file left by an instance that crashed does not block a new one.
    {
        QFile leftover(path);
        ASSERT_TRUE(leftover.open(QIODevice::WriteOnly));
    }
    QVInstanceChannel channel;
    ASSERT_TRUE(channel.listen(path));
    QSignalSpy activations(&channel, &QVInstanceChannel::activationRequested);
    EXPECT_TRUE(QVInstanceChannel::requestActivation(path, 2000));
    EXPECT_TRUE(spinUntil([&] { return activations.count() == 1; }, std::chrono::seconds(10)));
    EXPECT_TRUE(QVInstanceChannel::requestActivation(path, 2000));
    EXPECT_TRUE(spinUntil([&] { return activations.count() == 2; }, std::chrono::seconds(10)));
}

} // namespace
} // namespace qvtest
