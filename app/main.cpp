// Quorvane: a disk-space analyzer. Everything after start-up happens in the
// application delegate's callbacks, menu and control actions, timers and
// blocks posted to the main thread.

#include "app/QVAppDelegate.h"
#include "platform/QVDispatch.h"
#include "platform/QVOpenFileLimit.h"
#include "platform/gui/QVAccessiblePopupMenus.h"
#include "settings/QVSettingsFile.h"

#include <QApplication>

#include <cstdio>
#include <cstdlib>

// The one delegate, kept for the life of the process.
static QVAppDelegate *applicationDelegate = nullptr;

// How long a quit waits for the background work it lets finish once the
// delegate has waited for the saves: the rest of a save, a move to the
// Trash or an export.
constexpr int backgroundWorkQuitWaitMs = 10000;

int main(int argc, char **argv)
{
    QVRaiseOpenFileLimit();
    QVInstallAccessiblePopupMenus();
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
    // Walks of the user's folders (scans, cancelled as the delegate went,
    // and snapshots) and questions about mounts are not waited for: they
    // keep nothing, and one stuck on a mount that no longer answers never
    // ends. The application object would wait for the user-initiated pool
    // as it goes, and a thread stuck in the kernel cannot even be stopped
    // and must not wake into a process being taken apart: while any such
    // work is left, or the work a quit lets finish outlasts the bound, the
    // process ends at once.
    if (!QVWaitForWorkToFinish(backgroundWorkQuitWaitMs) || !QVBackgroundWorkIsIdle()) {
        std::fflush(nullptr);
        std::_Exit(status);
    }
    return status;
}
