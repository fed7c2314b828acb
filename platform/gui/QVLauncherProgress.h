#pragma once
// The application's progress outside its window while scans run: the tile
// image (the icon under a dark plate with the percentage) becomes the
// window icon, and launchers that follow the LauncherEntry D-Bus signal
// (KDE Plasma, Ubuntu Dock, Plank) show a progress bar on the application.
// A batch without any estimate shows activity without a percentage.

#include <QIcon>
#include <QImage>
#include <QObject>

#include <cstdint>
#include <optional>

class QVLauncherProgress : public QObject {
    Q_OBJECT
public:
    static constexpr int tileSize = 128;
    static constexpr const char *launcherEntryInterface = "com.canonical.Unity.LauncherEntry";
    static constexpr const char *launcherEntryPath = "/com/tamberlow/Quorvane/LauncherEntry";

    explicit QVLauncherProgress(QObject *parent = nullptr);
    ~QVLauncherProgress() override;

    // Shows `progress` (0 to 1, clamped), or activity without a percentage
    // when there is none.
    void showProgress(std::optional<double> progress);
    // Back to the plain application icon and no launcher progress.
    void clear();

    bool isShown() const { return shown_; }
    std::optional<double> progress() const { return progress_; }
    // The image now used as the window icon (null while cleared). It is
    // drawn off the main thread and arrives a moment after showProgress().
    const QImage &tileImage() const { return tileImage_; }

    // The tile: `icon` scaled into a `size` square, a near-black rounded
    // plate inset by 5.5 %, and the rounded percentage in white bold (a
    // smaller font at 100 %), or three dots without a percentage.
    static QImage render(const QImage &icon, std::optional<double> progress, int size = tileSize);
    // "NN%" for a progress, clamped and rounded half away from zero.
    static QString percentText(double progress);
    // The launcher's name of this application: "application://<desktop file>".
    static QString applicationURI();
    // Whether the session has a message bus to tell launchers on.
    static bool hasSessionBus();

signals:
    void tileImageChanged();

private:
    void renderTileOffMainThread();
    void sendLauncherUpdate(bool visible, double progress);
    QImage applicationIconImage() const;

    bool shown_ = false;
    std::optional<double> progress_;
    std::optional<int> sentPercent_;
    bool sentVisible_ = false;
    bool renderedOnce_ = false;
    uint64_t renderGeneration_ = 0;
    QImage tileImage_;
    QImage savedIconImage_;
    QIcon savedWindowIcon_;
};
