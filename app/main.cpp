// Quorvane: a disk-space analyzer. Everything after start-up happens in the
// application delegate's callbacks, menu and control actions, timers and
// blocks posted to the main thread.

#include "app/QVAppDelegate.h"
#include "settings/QVUserDefaults.h"

#include <QApplication>

// The one delegate, kept for the life of the process.
static QVAppDelegate *applicationDelegate = nullptr;

int main(int argc, char **argv)
{
    QApplication application(argc, argv);
    applicationDelegate = new QVAppDelegate(QVUserDefaults::standard());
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
    return status;
}
