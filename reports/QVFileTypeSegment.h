#pragma once
// One category of the File-Type Breakdown: its files below the scope, by
// allocated bytes and by number, the files the report can list, and the
// colour of its wedge and bullet.

#include "engine/QVScanNode.h"

#include <QColor>
#include <QString>

#include <cstdint>

struct QVFileTypeSegment {
    QString name;
    // All the category's files in the scope, listed or not.
    uint64_t bytes = 0;
    uint64_t count = 0;
    // The files that can be listed, largest first: every one for a tree in
    // memory, the largest 1000 for a scan read from its database.
    QVScanNodeList files;
    QColor color;
};
