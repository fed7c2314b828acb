#pragma once
// Unlock Disk: a sheet asks the user to drag a disk from the file manager
// (which shows it) onto a target; the dropped item's disk, asked off the
// main thread, must be the disk being unlocked, and is then granted. A disk
// dropped on the overview itself is granted the same way, without the
// sheet. One disk is unlocked at a time; its row's main button stands for
// it until the grant has answered.

#include "platform/QVVolumeProbe.h"

#include <QDialog>
#include <QObject>
#include <QPointer>

#include <functional>
#include <string>

class QVError;
class QVOverviewGrants;
class QVURLButton;

class QVUnlockDiskFlow : public QObject {
    Q_OBJECT
public:
    struct Hooks {
        // The overview's window.
        std::function<QWidget *()> window;
        // The disk at `path` was granted while its row was still there.
        std::function<void(const std::string &path)> unlocked;
        // The Full Disk Access explanation asked to open the settings.
        std::function<void()> openFullDiskAccessSettings;
    };

    QVUnlockDiskFlow(QVOverviewGrants &grants, Hooks hooks, QObject *parent = nullptr);

    void setProbeTimeout(int milliseconds) { probeTimeout_ = milliseconds; }

    // Opens the sheet for the disk at `path`, whose row's main button is
    // `button`; a disk already unlocked but without full disk access gets
    // the explanation instead.
    void begin(QVURLButton *button, const std::string &path);
    void showFullDiskAccessRequired();
    // Closes the sheet; nothing is granted.
    void cancel();
    // An item dropped on the sheet's target: any item of the disk stands
    // for the disk. An item on a disk that never answers stands for itself.
    void acceptDroppedURL(const std::string &url);
    // The disk at `path` was dropped on the overview: it is its own grant.
    void grantDroppedDisk(QVURLButton *button, const std::string &path);

    QDialog *panel() const { return panel_.data(); }
    QVURLButton *unlockingButton() const { return button_.data(); }

private:
    QDialog *makePanel(const std::string &path);
    QWidget *alertHost() const;
    // Grants the disk being unlocked when `dropped` is its mount point;
    // says why not otherwise.
    void grantDroppedVolume(QPointer<QVURLButton> button, const std::string &expected, const std::string &dropped);
    void finishGranting(QPointer<QVURLButton> button, const std::string &expected, bool retained,
                        const QVError &error);
    // A disk dropped on the overview holds the unlocking button only for its grant.
    void releaseButton(QVURLButton *button);

    QVOverviewGrants &grants_;
    Hooks hooks_;
    int probeTimeout_ = QVVolumeProbe::defaultTimeoutMilliseconds;
    QPointer<QDialog> panel_;
    // The disk being unlocked: its row's button and its path.
    QPointer<QVURLButton> button_;
    std::string path_;
};
