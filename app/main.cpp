// Quorvane: a disk-space analyzer. Everything after start-up happens in the
// application delegate's callbacks, menu and control actions, timers and
// blocks posted to the main thread.

#include "app/QVAppDelegate.h"
#include "platform/QVDispatch.h"
#include "settings/QVSettingsFile.h"

#include <QApplication>
#include <QThreadPool>

#include <cstdio>
#include <cstdlib>

// The one delegate, kept for the life of the process.
static QVAppDelegate *applicationDelegate = nullptr;

// How long a quit waits for the background work still running once the
// delegate has waited for the saves: the rest of a save, or a cancelled scan
// coming to its next poll.
constexpr int backgroundWorkQuitWaitMs = 10000;

int main(int argc, char **argv)
{
    QApplication application(argc, argv);
    applicationDelegate = new QVAppDelegate(QVSettingsFile::standard());
    application.setQuitOnLastWindowClosed(applicationDelegate->applicationShouldTerminateAfterLastWindowClosed());
    QObject::connect(&application, &QCoreApplication::aboutToQuit, applicationDelegate,
                     &QVAppDelegate::applicationWillTerminate);
    QObject::connect(&application, &QGuiApplication::applicationStateChanged, applicationDelegate,
                     [](Qt::ApplicationState state) {
                         if (state == Qt::ApplicationActive)
                             applicationDelegate->applicationDidBecomeActive();
                     });
    applicationDelegate->applicationWillFinishLaunching();
    applicationDelegate->applicationDidFinishLaunching();
    const int status = application.exec();
    // Windows must go before the application object does.
    delete applicationDelegate;
    applicationDelegate = nullptr;
    // The application object waits without limit for the user-initiated pool
    // as it goes, and work stuck on a dead mount never ends: past the bound
    // the process ends at once rather than hang. So it does while questions
    // are stuck on a dead mount: their threads cannot even be stopped until
    // the mount answers, and must not wake into a process being taken apart.
    if (!QVWaitForBackgroundWork(backgroundWorkQuitWaitMs) || QVProbePool()->activeThreadCount() > 0) {
        std::fflush(nullptr);
        std::_Exit(status);
    }
    return status;
}
