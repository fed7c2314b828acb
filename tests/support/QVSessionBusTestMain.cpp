// Widget tests on a session bus of their own: a private dbus-daemon is
// started before anything connects, so signals the tests send (launcher
// progress) reach only the tests' own listeners and never a real desktop.
// Without dbus-daemon the tests run with no session bus.

#include "support/QVTestSupport.h"

#include <QApplication>
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/types.h>

namespace {

pid_t busPid = 0;

std::string readLine(FILE *stream)
{
    char buffer[1024] = {};
    if (!std::fgets(buffer, sizeof buffer, stream))
        return {};
    std::string line(buffer);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
        line.pop_back();
    return line;
}

void startPrivateSessionBus()
{
    FILE *daemon = ::popen("dbus-daemon --session --fork --print-address=1 --print-pid=1 2>/dev/null", "r");
    if (!daemon)
        return;
    const std::string address = readLine(daemon);
    const std::string pid = readLine(daemon);
    ::pclose(daemon);
    if (address.empty() || pid.empty()) {
        ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
        return;
    }
    busPid = pid_t(std::atol(pid.c_str()));
    ::setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
}

} // namespace

int main(int argc, char **argv)
{
    qvtest::isolateUserFolders();
    startPrivateSessionBus();
    qputenv("QT_QPA_PLATFORM", "offscreen");
    int status = 0;
    {
        QApplication app(argc, argv);
        ::testing::InitGoogleTest(&argc, argv);
        status = RUN_ALL_TESTS();
        // Work a test left on the pools (a tile being drawn, a save) must end
        // while the application it hands its result to still exists.
        if (!qvtest::waitForBackgroundWorkAtExit()) {
            if (busPid > 0)
                ::kill(busPid, SIGTERM);
            std::fflush(nullptr);
            std::_Exit(status);
        }
    }
    if (busPid > 0)
        ::kill(busPid, SIGTERM);
    return status;
}
