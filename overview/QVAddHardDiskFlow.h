#pragma once
// Add Hard Disk: a sheet offers the mounted disks not on the overview (a
// removed disk always, the startup disk first, the others by name); the
// disk chosen is granted and comes back to the overview. A choice counts
// only while the sheet it was made in is still up when the file system
// has answered: Cancel meanwhile, or a second Open, adds nothing.

#include <QDialog>
#include <QObject>
#include <QPointer>

#include <functional>
#include <string>
#include <vector>

class QVAddDiskViewController;
class QVError;
class QVOverviewDisks;
class QVOverviewGrants;

class QVAddHardDiskFlow : public QObject {
    Q_OBJECT
public:
    struct Hooks {
        std::function<QWidget *()> window;
        std::function<bool(const std::string &path)> isRemoved;
        // The paths of the disk rows on screen.
        std::function<std::vector<std::string>()> diskRowPaths;
        // Whether the disk at `path` is on the overview under any spelling.
        std::function<void(const std::string &path, std::function<void(bool)> completion)> isAlreadyAdded;
        std::function<void(const std::string &path)> presentAlreadyAdded;
        // The disk at `path` was granted: it is to be shown.
        std::function<void(const std::string &path)> added;
    };

    QVAddHardDiskFlow(QVOverviewDisks &disks, QVOverviewGrants &grants, Hooks hooks, QObject *parent = nullptr);

    // Brings the open sheet forward, or opens it once the disks to offer are known.
    void begin();
    // The mounted disks not on the overview, in the order offered.
    void availableDisks(std::function<void(std::vector<std::string>)> completion);
    // Adds the disk at `url` (chosen in the sheet, if it is up).
    void complete(const std::string &url);
    void dismiss();

    QDialog *sheet() const { return sheet_.data(); }
    QVAddDiskViewController *controller() const;

private:
    // Brings the open sheet forward; false when none is open.
    bool raise();
    void present(const std::vector<std::string> &disks);
    // Whether an answer to a choice made with `sheet` up (or none) still counts.
    bool stillCounts(bool fromSheet, const QPointer<QDialog> &sheet) const;
    void finishAdding(const std::string &path, bool alreadyAdded);
    void finishGranting(const std::string &path, bool retained, const QVError &error);

    QVOverviewDisks &disks_;
    QVOverviewGrants &grants_;
    Hooks hooks_;
    QPointer<QDialog> sheet_;
    QPointer<QVAddDiskViewController> controller_;
};
