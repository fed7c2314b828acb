#pragma once
// What a disk row shows, worked out from the disk's facts: its name and
// detail line, its capacity amounts, the gauge and the main button. The
// row view only displays it.

#include "engine/QVScanNode.h"
#include "platform/QVVolumeProbe.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <string>

struct QVDiskRowState {
    // What is known of the disk.
    struct Facts {
        std::string path;
        // Null until the disk's figures have been read.
        const QVVolumeFigures *figures = nullptr;
        QVScanNodePtr root;
        bool scanning = false;
        bool completeAccess = false;
        // The gauge's value from before the disk's last scan, to be shown
        // once again when that scan has ended.
        std::optional<double> idleGaugeValue;
    };

    static QString titleFor(bool completeAccess, bool hasResult, bool scanning);
    static QVDiskRowState make(const Facts &facts);

    // The result the row's buttons carry.
    QVScanNodePtr root;
    bool scanning = false;
    QString name;
    QString detail;
    QString usedText;
    QString availableText;
    uint64_t totalBytes = 0;
    uint64_t availableBytes = 0;
    QString title;
    // The gauge while no scan runs: its range's top (the total, at least
    // 1) and its value (the used bytes).
    double gaugeMaximum = 1;
    double gaugeValue = 0;
};
