#pragma once
// How full a scanned disk is, in one word: the Storage Health report's
// status card and the summary export show the same word and colour.
// Computed from plain figures, so any thread may call it.

#include <QColor>
#include <QString>

#include <cstdint>
#include <optional>

enum class QVStorageBand {
    Critical, // below 5 % free
    Low,      // 5 % to below 10 %
    Watch,    // 10 % to below 20 %
    Healthy,  // 20 % free or more
    Unknown,  // a disk scan that recorded no capacity
    Folder,   // a folder scan: no disk figures at all
};

struct QVStorageStatus {
    QVStorageBand band = QVStorageBand::Unknown;
    // "Critical", "Low", "Watch", "Healthy", "Unknown" or "Scanned".
    QString word;
    // Free space in percent of the capacity; none without a capacity.
    std::optional<double> percentFree;
    // The line under the word: "12.5% free", "Capacity not recorded" or
    // "Folder scan".
    QString detail;
};

// The status of a scan from its root's figures. A capacity of 0 is an
// unknown capacity, never a full disk.
QVStorageStatus QVStorageStatusFor(bool isVolumeRoot, uint64_t capacity, uint64_t freeSpace);

// The colour the word is shown in: red, orange or green by the bands; the
// secondary text colour for an unknown capacity; the primary text colour
// for a folder scan.
QColor QVStorageStatusColor(QVStorageBand band);
