#include "platform/gui/QVReduceMotion.h"

#include "platform/QVChildProgram.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QSocketNotifier>
#include <QSettings>
#include <QStandardPaths>

#include <cmath>
#include <memory>
#include <string>
#include <utility>

namespace {

std::optional<bool> reduceMotionOverride;

// A `gsettings` run under way: its output is read as the main thread's
// event loop finds it ready, so nothing ever waits for it.
struct GnomeRead {
    std::unique_ptr<QVChildProgram> child;
    std::unique_ptr<QSocketNotifier> ready;
    std::string output;
};

// GNOME's answer from the last finished `gsettings` run, and when a new run
// may start: the setting can change while the program runs. Main thread.
struct GnomeAnimationsSetting {
    std::optional<bool> animationsEnabled;
    QDeadlineTimer nextRead{0};
    std::unique_ptr<GnomeRead> running;
};

GnomeAnimationsSetting &gnomeSetting()
{
    static GnomeAnimationsSetting setting;
    return setting;
}

constexpr int gnomeRereadIntervalMs = 2000;

// Takes what the run wrote; once its output ends, the answer is kept and
// the run is let go (its process, which has closed its output, is reaped).
void readGnomeAnswer()
{
    GnomeAnimationsSetting &setting = gnomeSetting();
    GnomeRead &read = *setting.running;
    while (const std::optional<std::string> more = read.child->readAvailable()) {
        if (more->empty())
            return;
        read.output += *more;
    }
    const QByteArray answer = QByteArray::fromStdString(read.output).trimmed();
    if (answer == "true")
        setting.animationsEnabled = true;
    else if (answer == "false")
        setting.animationsEnabled = false;
    read.ready->setEnabled(false);
    setting.running.reset();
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
    auto read = std::make_unique<GnomeRead>();
    read->child = QVChildProgram::start(program.toStdString(), {"get", "org.gnome.desktop.interface", "enable-animations"});
    if (!read->child)
        return;
    read->ready = std::make_unique<QSocketNotifier>(read->child->outputDescriptor(), QSocketNotifier::Read);
    QObject::connect(read->ready.get(), &QSocketNotifier::activated, read->ready.get(), [] { readGnomeAnswer(); });
    setting.running = std::move(read);
}

// A read still running as the application object goes is ended with it:
// its process is killed and reaped, so that none is left behind.
void endGnomeRead()
{
    gnomeSetting().running.reset();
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
