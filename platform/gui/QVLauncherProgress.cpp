/*
 * Shows a task's progress in two places: as a percentage tile that replaces the window icon, and
 * as an Update signal on the session bus for launchers that draw a bar. showProgress saves the
 * real window icon on its first call, and clear restores it. A generation counter lets clear and
 * newer requests cancel tiles still being drawn on a worker. sentVisible_ and sentPercent_ keep
 * what the bus last heard, so repeating the same whole percentage sends nothing.
 */
#include "platform/gui/QVLauncherProgress.h"

#include "platform/QVDispatch.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QFileInfo>
#include <QFont>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPointer>

#include <algorithm>
#include <cmath>

QVLauncherProgress::QVLauncherProgress(QObject *parent) : QObject(parent) {}

QVLauncherProgress::~QVLauncherProgress()
{
    // Destroying the object restores the saved window icon and hides the launcher's bar.
    if (shown_)
        clear();
}

QString QVLauncherProgress::percentText(double progress)
{
    // NaN counts as 0 and the value is clamped, so 0.456 gives "46%" and 1.2 gives "100%".
    const double clamped = std::clamp(std::isnan(progress) ? 0.0 : progress, 0.0, 1.0);
    return QStringLiteral("%1%").arg(long(std::round(clamped * 100.0)));
}

QString QVLauncherProgress::applicationURI()
{
    QString desktopFile = QGuiApplication::desktopFileName();
    if (desktopFile.isEmpty())
        desktopFile = QStringLiteral("com.tamberlow.Quorvane");
    if (!desktopFile.endsWith(QStringLiteral(".desktop")))
        desktopFile += QStringLiteral(".desktop");
    return QStringLiteral("application://") + desktopFile;
}

QImage QVLauncherProgress::render(const QImage &icon, std::optional<double> progress, int size)
{
    QImage tile(size, size, QImage::Format_ARGB32_Premultiplied);
    tile.fill(Qt::transparent);
    QPainter painter(&tile);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
    const QRectF bounds(0, 0, size, size);
    if (!icon.isNull())
        painter.drawImage(bounds, icon);
    // At size 128 the inset is about 7 px on each side, and the radius is 22.5% of the roughly 114
    // px plate, about 26 px.
    const double inset = size * 0.055;
    const QRectF plate = bounds.adjusted(inset, inset, -inset, -inset);
    const double radius = std::min(plate.width(), plate.height()) * 0.225;
    QPainterPath path;
    path.addRoundedRect(plate, radius, radius);
    painter.fillPath(path, QColor::fromRgbF(0.015f, 0.015f, 0.015f, 0.98f));

    // Full is judged after rounding, so 0.996 already counts as 100% and gets the smaller 0.34
    // font factor.
    const bool full = progress && std::round(std::clamp(*progress, 0.0, 1.0) * 100.0) >= 100.0;
    const QString text = progress ? percentText(*progress) : QStringLiteral("\u2022\u2022\u2022");
    QFont font;
    font.setBold(true);
    font.setStyleHint(QFont::Monospace);
    font.setPixelSize(std::max(1, int(std::lround(plate.height() * (full ? 0.34 : 0.41)))));
    painter.setFont(font);
    painter.setPen(Qt::white);
    const QFontMetricsF metrics(font);
    const QRectF textBounds = metrics.boundingRect(text);
    // The text is centred by its advance width and floored to whole pixels, and its rectangle is
    // one pixel wider than the advance.
    const double x = std::floor(plate.center().x() - metrics.horizontalAdvance(text) / 2.0);
    const double y = std::floor(plate.center().y() - textBounds.height() / 2.0);
    painter.drawText(QRectF(x, y, metrics.horizontalAdvance(text) + 1, textBounds.height()), Qt::AlignLeft | Qt::AlignVCenter, text);
    return tile;
}

QImage QVLauncherProgress::applicationIconImage() const
{
    // Once showProgress has saved the window icon, the saved icon is drawn, so a tile is not
    // painted over an earlier tile.
    const QIcon &icon = savedWindowIcon_.isNull() ? QGuiApplication::windowIcon() : savedWindowIcon_;
    return icon.pixmap(tileSize, tileSize).toImage();
}

void QVLauncherProgress::showProgress(std::optional<double> progress)
{
    if (!shown_) {
        savedWindowIcon_ = QGuiApplication::windowIcon();
        savedIconImage_ = applicationIconImage();
        shown_ = true;
    }
    if (progress)
        progress = std::clamp(std::isnan(*progress) ? 0.0 : *progress, 0.0, 1.0);
    // Redraws are decided on the rounded percentage text: 0.501 after 0.502 shows "50%" both times
    // and draws nothing, while a switch between known and unknown progress always redraws.
    const bool sameText = renderedOnce_ && progress.has_value() == progress_.has_value()
                          && (!progress || percentText(*progress) == percentText(*progress_));
    progress_ = progress;
    // The bus is told before the redraw check, since sendLauncherUpdate drops repeats on its own.
    sendLauncherUpdate(progress.has_value(), progress.value_or(0.0));
    // The tile only changes with its text: no redraw for the same percentage.
    if (sameText)
        return;
    renderedOnce_ = true;
    renderTileOffMainThread();
}

// Drawing text can take long the first time a font is used; the tile is
// drawn on a worker and becomes the window icon when it is ready, unless a
// newer tile was asked for meanwhile or the batch has ended.
void QVLauncherProgress::renderTileOffMainThread()
{
    const uint64_t generation = ++renderGeneration_;
    // QPointer lets the main-thread step see that this object was destroyed while the worker was
    // drawing.
    QPointer<QVLauncherProgress> self(this);
    QVDispatchUtility([self, generation, icon = savedIconImage_, progress = progress_] {
        QImage tile = render(icon, progress);
        QVDispatchMain([self, generation, tile = std::move(tile)] {
            if (!self || !self->shown_ || generation != self->renderGeneration_)
                return;
            self->tileImage_ = tile;
            QGuiApplication::setWindowIcon(QIcon(QPixmap::fromImage(tile)));
            emit self->tileImageChanged();
        });
    });
}

void QVLauncherProgress::clear()
{
    if (!shown_)
        return;
    shown_ = false;
    renderedOnce_ = false;
    // Bumping the generation makes any tile still being drawn be dropped when it arrives.
    ++renderGeneration_;
    progress_.reset();
    tileImage_ = QImage();
    savedIconImage_ = QImage();
    QGuiApplication::setWindowIcon(savedWindowIcon_);
    savedWindowIcon_ = QIcon();
    sendLauncherUpdate(false, 0.0);
}

// Whether this session has a bus to connect to. Without one, connecting
// would try to launch a bus of its own, which takes long enough to stall
// the window.
bool QVLauncherProgress::hasSessionBus()
{
    if (!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        return true;
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    return !runtime.isEmpty() && QFileInfo(QString::fromLocal8Bit(runtime + "/bus")).exists();
}

// Sent only when what a launcher shows changes: the visibility or the
// whole percentage.
void QVLauncherProgress::sendLauncherUpdate(bool visible, double progress)
{
    const int percent = int(std::lround(progress * 100.0));
    // Nothing is sent when the visibility is unchanged and the bar is either hidden or at the same
    // percentage; for example, 0.421 and then 0.424 both round to 42 and are sent once.
    if (visible == sentVisible_ && (!visible || sentPercent_ == percent))
        return;
    sentVisible_ = visible;
    sentPercent_ = visible ? std::optional<int>(percent) : std::nullopt;
    // The sent state is recorded even without a bus, so the same value is not tried again.
    if (!hasSessionBus())
        return;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    QDBusMessage signal = QDBusMessage::createSignal(QString::fromLatin1(launcherEntryPath),
                                                     QString::fromLatin1(launcherEntryInterface),
                                                     QStringLiteral("Update"));
    QVariantMap properties;
    properties.insert(QStringLiteral("progress"), visible ? progress : 0.0);
    properties.insert(QStringLiteral("progress-visible"), visible);
    signal << applicationURI() << properties;
    bus.send(signal);
}
