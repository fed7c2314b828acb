#pragma once
// One row of the file-type breakdown of a scan: the counted files of one
// lower-cased extension ("" for files without one), their summed size and
// their number.

#include <cstdint>
#include <string>

struct QVFileExtensionSummary {
    std::string extension;
    uint64_t bytes = 0;
    uint64_t count = 0;

    bool operator==(const QVFileExtensionSummary &) const = default;
};
