/*
 * Tests QVInstanceChannel. socketPath derives one Unix socket path from the user id and the data
 * folder. listen binds that path, and requestActivation connects to it from another instance,
 * sending an optional activation token. The listener emits activationRequested with the token it
 * received. launchActivationToken picks the token from the desktop's environment variables.
 */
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
    // The uid is part of the path, so two users with the same data folder still get different
    // sockets.
    EXPECT_TRUE(a.contains(QStringLiteral("Quorvane-%1-").arg(::getuid()))) << a.toStdString();
    // Unix socket paths are limited to 107 bytes.
    EXPECT_LT(a.toUtf8().size(), 108);
}

TEST(QVInstanceChannelTest, RequestReachesTheListener)
{
    TempTree tree;
    const QString path = QString::fromStdString(tree.pathOf("channel.socket"));
    // With no listener, the request reports failure instead of succeeding silently.
    EXPECT_FALSE(QVInstanceChannel::requestActivation(path, 500)) << "nobody listens yet";

    // A socket file left by an instance that crashed does not block a new one.
    {
        // An empty regular file left at the socket path must not stop listen from succeeding.
        QFile leftover(path);
        ASSERT_TRUE(leftover.open(QIODevice::WriteOnly));
    }
    QVInstanceChannel channel;
    ASSERT_TRUE(channel.listen(path));
    QSignalSpy activations(&channel, &QVInstanceChannel::activationRequested);
    // The launch's activation token travels byte for byte; one that could
    // not travel on one line is left out, the request still goes.
    const struct {
        QByteArray sent;
        QByteArray received;
    } cases[] = {
        {QByteArray(), QByteArray()},
        {QByteArrayLiteral("2d1e6c0e-b4f1-4a2f-9b8e-5b3d7c1f2a90"), QByteArrayLiteral("2d1e6c0e-b4f1-4a2f-9b8e-5b3d7c1f2a90")},
        {QByteArrayLiteral("files-1234-host-quorvane-0_TIME56789"), QByteArrayLiteral("files-1234-host-quorvane-0_TIME56789")},
        {QByteArrayLiteral("two\nlines"), QByteArray()},
        {QByteArrayLiteral("a space"), QByteArray()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.sent.toStdString());
        // The spy is cleared for each case, so a count of exactly 1 belongs to this request.
        activations.clear();
        EXPECT_TRUE(QVInstanceChannel::requestActivation(path, 2000, c.sent));
        ASSERT_TRUE(spinUntil([&] { return activations.count() == 1; }, std::chrono::seconds(10)));
        // The token is the signal's first argument. A token with a newline or a space arrives
        // empty, yet the request itself still returns true.
        EXPECT_EQ(activations.first().first().toByteArray(), c.received);
    }
}

TEST(QVInstanceChannelTest, LaunchTokenComesFromTheDesktopsVariables)
{
    // isNull tells an unset variable from one set to an empty value, so the restore at the end
    // puts back exactly what was there.
    const QByteArray savedWayland = qgetenv("XDG_ACTIVATION_TOKEN");
    const QByteArray savedX11 = qgetenv("DESKTOP_STARTUP_ID");
    const struct {
        const char *wayland;
        const char *x11;
        QByteArray token;
    } cases[] = {
        {nullptr, nullptr, QByteArray()},
        {"wl-token", nullptr, "wl-token"},
        {nullptr, "x11-id_TIME42", "x11-id_TIME42"},
        {"wl-token", "x11-id_TIME42", "wl-token"},
        {"bad\ntoken", "x11-id_TIME42", "x11-id_TIME42"},
        {"", "", QByteArray()},
    };
    // The Wayland variable wins when both are usable. A Wayland value with a newline is passed
    // over for the X11 one, and two empty values give an empty token.
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.wayland ? c.wayland : "(unset)") + " / " + (c.x11 ? c.x11 : "(unset)"));
        c.wayland ? qputenv("XDG_ACTIVATION_TOKEN", c.wayland) : qunsetenv("XDG_ACTIVATION_TOKEN");
        c.x11 ? qputenv("DESKTOP_STARTUP_ID", c.x11) : qunsetenv("DESKTOP_STARTUP_ID");
        EXPECT_EQ(QVInstanceChannel::launchActivationToken(), c.token);
    }
    savedWayland.isNull() ? qunsetenv("XDG_ACTIVATION_TOKEN") : qputenv("XDG_ACTIVATION_TOKEN", savedWayland);
    savedX11.isNull() ? qunsetenv("DESKTOP_STARTUP_ID") : qputenv("DESKTOP_STARTUP_ID", savedX11);
}

} // namespace
} // namespace qvtest
