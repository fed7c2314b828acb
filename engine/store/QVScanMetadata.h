#pragma once
// The one row of a scan database's `scan_metadata` table, as read without
// opening the scan tree. Field names are the keys callers know the
// metadata by; byte counts keep the signed bits stored in the file.

#include <cstdint>
#include <string>

struct QVScanMetadata {
    int schemaVersion = 0;
    double scanDate = 0;            // seconds since 1970; NULL (or a date that cannot be) reads as 0
    int64_t rootNodeID = 0;
    std::string locationPath;       // bytes; NULL reads as ""
    std::string locationName;       // bytes; NULL reads as ""
    int64_t logicalSize = 0;
    int64_t volumeCapacity = 0;
    int64_t volumeFreeSpace = 0;
    int64_t volumeAvailableSpace = 0;
    int64_t sourceFingerprint = 0;  // the bits of the unsigned fingerprint
    int64_t sourceItemCount = 0;
};
