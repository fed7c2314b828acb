#pragma once
// The disks the overview lists and what is known of each: which mounted
// disks there are (the real disk list unless a provider is set) and each
// disk's figures (name, capacity, readability) as last read, by its mount
// point's standardized path. Figures are read off the main thread: a disk
// that does not answer in time is "unknown" rather than a frozen window.

#include "platform/QVVolumeProbe.h"

#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

class QVOverviewDisks : public QObject {
    Q_OBJECT
public:
    // The mount points of the disks to list.
    using ListProvider = std::function<std::vector<std::string>()>;

    explicit QVOverviewDisks(QObject *parent = nullptr) : QObject(parent) {}

    void setListProvider(ListProvider provider) { listProvider_ = std::move(provider); }
    void setProbeTimeout(int milliseconds) { probeTimeout_ = milliseconds; }
    int probeTimeout() const { return probeTimeout_; }
    void setReader(QVVolumeProbe::Reader reader) { reader_ = std::move(reader); }

    // The mount points of the disks mounted now, standardized, in the
    // system's order.
    std::vector<std::string> listedPaths() const;

    // Reads the figures of the disk at `path`, keeps them and hands them
    // to `then` on the main thread (not at all once this is gone).
    void probe(const std::string &path, std::function<void(const QVVolumeFigures &)> then);
    // The figures last read for `path`; null before any read answered.
    const QVVolumeFigures *figures(const std::string &path) const;
    // The disk's own name when its figures are known and give one, else empty.
    std::string knownName(const std::string &path) const;
    // The bytes a scan of the disk is expected to count: its used space,
    // at least 1 (an unknown disk counts 1).
    uint64_t scanEstimate(const std::string &path) const;
    // Startup disk first, the others by name.
    void sortForAdding(std::vector<std::string> &paths) const;

private:
    ListProvider listProvider_;
    int probeTimeout_ = QVVolumeProbe::defaultTimeoutMilliseconds;
    QVVolumeProbe::Reader reader_;
    std::map<std::string, QVVolumeFigures> figures_;
};
