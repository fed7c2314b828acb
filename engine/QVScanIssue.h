#pragma once
// One problem met during a scan: the item's path (bytes) and a message.

#include <QString>

#include <string>

struct QVScanIssue {
    std::string path;
    QString message;
    bool operator==(const QVScanIssue &) const = default;
};
