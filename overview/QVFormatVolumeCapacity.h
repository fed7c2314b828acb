#pragma once
// A disk row's amount: bytes in MB when the disk's total is below
// 1,000,000,000 bytes, else in GB, in the current locale with grouping and
// exactly one decimal ("1,234.5 GB", "512.0 MB"). Both amounts of one disk
// therefore share a unit.

#include <QString>

#include <cstdint>

QString QVFormatVolumeCapacity(uint64_t bytes, uint64_t referenceTotal);
