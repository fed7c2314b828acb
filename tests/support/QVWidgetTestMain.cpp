#include "support/QVTestSupport.h"

#include <QApplication>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char **argv)
{
    qvtest::isolateUserFolders();
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    const int status = RUN_ALL_TESTS();
    // Work a test left on the pools hands its result to the main thread:
    // it must end while the application that takes it still exists.
    if (!qvtest::waitForBackgroundWorkAtExit()) {
        std::fflush(nullptr);
        std::_Exit(status);
    }
    return status;
}
