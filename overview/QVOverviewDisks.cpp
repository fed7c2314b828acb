/*
 * Lists the overview's disks and caches the figures read for each one, keyed by path. listedPaths
 * uses the provider when one is set and otherwise reads the mount table. probe fills the figures_
 * map asynchronously. figures, knownName, scanEstimate and sortForAdding read only that map, so
 * they fall back to defaults until a probe has answered.
 */
#include "overview/QVOverviewDisks.h"

#include "platform/QVMountTable.h"
#include "platform/QVNameCollator.h"
#include "platform/QVPath.h"

#include <QPointer>

#include <algorithm>

std::vector<std::string> QVOverviewDisks::listedPaths() const
{
    // A set provider replaces the mount table entirely.
    if (listProvider_)
        return listProvider_();
    std::vector<std::string> paths;
    for (const QVMountEntry &disk : QVMountTable::read().disks())
        paths.push_back(QVStandardizePath(disk.mountPoint));
    return paths;
}

void QVOverviewDisks::probe(const std::string &path, std::function<void(const QVVolumeFigures &)> then)
{
    // If this object is destroyed before the answer arrives, the guard makes the callback return
    // without storing or calling then.
    QPointer<QVOverviewDisks> self(this);
    QVVolumeProbe::probe(
        path,
        [self, path, then = std::move(then)](const QVVolumeFigures &figures) {
            if (!self)
                return;
            // Stored under path exactly as passed; later lookups must use the same string.
            self->figures_[path] = figures;
            then(figures);
        },
        probeTimeout_, reader_);
}

const QVVolumeFigures *QVOverviewDisks::figures(const std::string &path) const
{
    auto figures = figures_.find(path);
    return figures != figures_.end() ? &figures->second : nullptr;
}

std::string QVOverviewDisks::knownName(const std::string &path) const
{
    const QVVolumeFigures *read = figures(path);
    return read && read->known ? read->name : std::string();
}

uint64_t QVOverviewDisks::scanEstimate(const std::string &path) const
{
    const QVVolumeFigures *read = figures(path);
    const uint64_t total = read ? read->totalBytes : 0;
    const uint64_t available = read ? read->availableBytes : 0;
    // For total 500 and available 200 this gives 300. A disk never probed reads as 0 and 0, and
    // any total not above available gives 1.
    return total > available ? total - available : 1;
}

void QVOverviewDisks::sortForAdding(std::vector<std::string> &paths) const
{
    auto nameOf = [this](const std::string &path) {
        const std::string name = knownName(path);
        return name.empty() ? QVLastPathComponent(path) : name;
    };
    std::stable_sort(paths.begin(), paths.end(), [&](const std::string &a, const std::string &b) {
        // "/" sorts before every other path.
        if ((a == "/") != (b == "/"))
            return a == "/";
        // The sort is stable, so paths with equal names keep their listed order.
        return QVCompareNames(nameOf(a), nameOf(b)) < 0;
    });
}
