/*
 * Drives a location's removal in steps. ask shows the confirmation alert. After that, remove marks
 * the path, stops its scan and hands deletion of the saved scans to the owner's hook. The
 * completion clears the mark, then either shows the error or tells the owner the location is gone;
 * isRemoving answers from that mark.
 */
#include "overview/QVRemoveLocationFlow.h"

#include "overview/QVOverviewAlerts.h"

#include <QPointer>

QVRemoveLocationFlow::QVRemoveLocationFlow(Hooks hooks, QObject *parent) : QObject(parent), hooks_(std::move(hooks))
{
}

void QVRemoveLocationFlow::ask(const std::string &path, bool disk, const QString &name)
{
    // An empty path is never asked about.
    if (path.empty())
        return;
    QPointer<QVRemoveLocationFlow> self(this);
    QVOverviewAlerts::askToRemove(QVOverviewAlerts::freeHost(hooks_.window()), name, [self, path, disk, name] {
        if (self)
            self->remove(path, disk, name);
    });
}

void QVRemoveLocationFlow::remove(const std::string &path, bool disk, const QString &name)
{
    // The path is marked before the scan is stopped, so the mark is already there while the stop
    // runs.
    removing_.insert(path);
    hooks_.stopScan(path);
    QPointer<QVRemoveLocationFlow> self(this);
    auto finish = [self, path, disk, name](std::optional<QVError> error) {
        if (!self)
            return;
        // The mark is cleared whether the deletion failed or not.
        self->removing_.erase(path);
        if (error)
            QVOverviewAlerts::showUnableToRemove(QVOverviewAlerts::freeHost(self->hooks_.window()), name, *error);
        else
            self->hooks_.removed(path, disk);
    };
    hooks_.removeScans(path, std::move(finish));
}
