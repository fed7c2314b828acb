#include "platform/gui/QVReduceMotion.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>

#include <cmath>
#include <utility>

namespace {

std::optional<bool> reduceMotionOverride;

// GNOME's answer from the last finished `gsettings` run, and when a new run
// may start: the setting can change while the program runs.
struct GnomeAnimationsSetting {
    std::optional<bool> animationsEnabled;
    QDeadlineTimer nextRead{0};
    QProcess *running = nullptr;
};

GnomeAnimationsSetting &gnomeSetting()
{
    static GnomeAnimationsSetting setting;
    return setting;
}

constexpr int gnomeRereadIntervalMs = 2000;
// How long the application object's end waits for a killed read to go: a
// killed process is gone at once, but on a busy machine it may take a
// while to be scheduled and reaped.
constexpr int killedReadWaitMs = 1000;

void finishGnomeRead(QProcess *process)
{
    GnomeAnimationsSetting &setting = gnomeSetting();
    if (process->exitStatus() == QProcess::NormalExit && process->exitCode() == 0) {
        const QByteArray answer = process->readAllStandardOutput().trimmed();
        if (answer == "true")
            setting.animationsEnabled = true;
        else if (answer == "false")
            setting.animationsEnabled = false;
    }
    if (setting.running == process)
        setting.running = nullptr;
    process->deleteLater();
}

// Starts a background read of GNOME's setting when none runs and the last
// one is old enough. Needs an application object to deliver the answer.
void refreshGnomeSetting()
{
    GnomeAnimationsSetting &setting = gnomeSetting();
    if (setting.running || !setting.nextRead.hasExpired() || !QCoreApplication::instance())
        return;
    setting.nextRead.setRemainingTime(gnomeRereadIntervalMs);
    const QString program = QStandardPaths::findExecutable(QStringLiteral("gsettings"));
    if (program.isEmpty())
        return;
    auto *process = new QProcess(QCoreApplication::instance());
    setting.running = process;
    QObject::connect(process, &QProcess::finished, process, [process] { finishGnomeRead(process); });
    QObject::connect(process, &QProcess::errorOccurred, process, [process](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            finishGnomeRead(process);
    });
    process->start(program, {QStringLiteral("get"), QStringLiteral("org.gnome.desktop.interface"),
                             QStringLiteral("enable-animations")});
}

// Ends a read still running as the application object goes, before that
// object's children are destroyed: a process destroyed while running is
// complained about and waited for. Killed, it is gone within moments; one
// that is not within the short wait is let go rather than block the quit.
void endGnomeRead()
{
    QProcess *process = std::exchange(gnomeSetting().running, nullptr);
    if (!process)
        return;
    QObject::disconnect(process, nullptr, nullptr, nullptr);
    process->kill();
    if (process->waitForFinished(killedReadWaitMs))
        delete process;
    else
        process->setParent(nullptr);
}

// KDE keeps the factor in kdeglobals, group [KDE]; 0 turns animations off.
bool kdeAnimationsOff()
{
    const QString path = QStandardPaths::locate(QStandardPaths::GenericConfigLocation, QStringLiteral("kdeglobals"));
    if (path.isEmpty())
        return false;
    QSettings settings(path, QSettings::IniFormat);
    bool ok = false;
    const double factor = settings.value(QStringLiteral("KDE/AnimationDurationFactor")).toDouble(&ok);
    return ok && std::fabs(factor) == 0.0;
}

// The first answer is asked for as the application starts, so it is there
// before the first animation.
void readGnomeSettingAtStartup()
{
    qAddPostRoutine(endGnomeRead);
    refreshGnomeSetting();
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(readGnomeSettingAtStartup)

bool QVReduceMotion()
{
    if (reduceMotionOverride)
        return *reduceMotionOverride;
    refreshGnomeSetting();
    const std::optional<bool> gnomeAnimations = gnomeSetting().animationsEnabled;
    if (gnomeAnimations && !*gnomeAnimations)
        return true;
    return kdeAnimationsOff();
}

void QVSetReduceMotionOverride(std::optional<bool> reduce)
{
    reduceMotionOverride = reduce;
}
