#include "platform/gui/QVWindowActivation.h"

#include "platform/QVDispatch.h"
#include "support/QVTestSupport.h"

#include <QApplication>
#include <QMainWindow>
#include <QTest>
#include <gtest/gtest.h>

namespace qvtest {
namespace {

class WindowActivationTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QVWindowActivation::setAlertHandler([this](QWidget *widget) { alerted.push_back(widget); });
        window.resize(400, 300);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
    void TearDown() override { QVWindowActivation::setAlertHandler({}); }

    QMainWindow window;
    std::vector<QWidget *> alerted;
};

// The window comes back in the state it had before it was minimized, also
// where the window manager reports a minimized window as minimized alone.
TEST_F(WindowActivationTest, MinimizedWindowComesBackAsItWas)
{
    QVWindowActivation activation(&window);
    const struct {
        const char *name;
        Qt::WindowState before;
        Qt::WindowStates minimized;
    } cases[] = {
        {"maximized, minimized by the program", Qt::WindowMaximized, Qt::WindowMinimized | Qt::WindowMaximized},
        {"maximized, reported as minimized alone", Qt::WindowMaximized, Qt::WindowMinimized},
        {"normal", Qt::WindowNoState, Qt::WindowMinimized},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        window.setWindowState(c.before);
        QCoreApplication::processEvents();
        window.setWindowState(c.minimized);
        ASSERT_TRUE(window.isMinimized());
        activation.activate(QByteArray());
        EXPECT_FALSE(window.isMinimized());
        EXPECT_EQ(window.isMaximized(), c.before == Qt::WindowMaximized);
        EXPECT_TRUE(window.isVisible());
    }
}

// Where the desktop keeps the focus elsewhere, the window asks for
// attention; where it gets the focus, it does not.
TEST_F(WindowActivationTest, RefusedFocusAsksForAttention)
{
    QVWindowActivation activation(&window);
    activation.activate(QByteArray());
    // A timer as long as the grace, started after the activation's own,
    // runs after the activation has looked at the focus.
    bool graceOver = false;
    QVDispatchMainAfter(QVWindowActivation::focusGraceMs, [&graceOver] { graceOver = true; });
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    ASSERT_TRUE(spinUntil([&] { return graceOver; }));
    EXPECT_TRUE(alerted.empty());

    QWidget other;
    other.show();
    activation.activate(QByteArray());
    // The compositor refused: the focus went to (stayed with) another window.
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    EXPECT_TRUE(spinUntil([&] { return !alerted.empty(); }, std::chrono::seconds(10)));
    EXPECT_EQ(alerted, std::vector<QWidget *>{&window});
}

TEST(QVWindowActivationTokenTest, WaylandTakesTheTokenForTheNextActivation)
{
    const QByteArray saved = qgetenv("XDG_ACTIVATION_TOKEN");
    qunsetenv("XDG_ACTIVATION_TOKEN");
    EXPECT_FALSE(QVWindowActivation::applyActivationToken("token-1", QStringLiteral("offscreen"), nullptr));
    EXPECT_FALSE(qEnvironmentVariableIsSet("XDG_ACTIVATION_TOKEN"));
    EXPECT_FALSE(QVWindowActivation::applyActivationToken(QByteArray(), QStringLiteral("wayland"), nullptr));
    EXPECT_FALSE(qEnvironmentVariableIsSet("XDG_ACTIVATION_TOKEN"));
    EXPECT_TRUE(QVWindowActivation::applyActivationToken("token-1", QStringLiteral("wayland"), nullptr));
    EXPECT_EQ(qgetenv("XDG_ACTIVATION_TOKEN"), QByteArray("token-1"));
    saved.isNull() ? qunsetenv("XDG_ACTIVATION_TOKEN") : qputenv("XDG_ACTIVATION_TOKEN", saved);
}

// On X11 the launch's time goes with the activation request, and the
// launch is reported complete with a "remove" message.
TEST(QVWindowActivationTokenTest, X11StartupIdGivesTheTimeAndTheRemovalMessage)
{
    const struct {
        QByteArray id;
        uint32_t time;
    } times[] = {
        {"gnome-shell-1234-host-quorvane-0_TIME8765432", 8765432},
        {"kde_TIME1_TIME99", 99},
        {"no-time-here", 0},
        {"ends_TIME", 0},
        {"huge_TIME99999999999", 0},
    };
    for (const auto &c : times)
        EXPECT_EQ(QVWindowActivation::startupTimestamp(c.id), c.time) << c.id.toStdString();

    const QList<QByteArray> pieces = QVWindowActivation::startupRemovalMessage("x\"y\\z_TIME5");
    QByteArray joined;
    for (const QByteArray &piece : pieces) {
        EXPECT_EQ(piece.size(), 20);
        joined += piece;
    }
    const QByteArray message = "remove: ID=\"x\\\"y\\\\z_TIME5\"";
    EXPECT_EQ(joined.left(message.size() + 1), message + '\0');
    EXPECT_EQ(pieces.size(), (message.size() + 1 + 19) / 20);
    EXPECT_EQ(joined.mid(message.size()), QByteArray(joined.size() - message.size(), '\0'));
}

} // namespace
} // namespace qvtest
