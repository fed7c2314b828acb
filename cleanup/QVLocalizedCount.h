#pragma once
// A count as the user reads it: the current locale's digits and grouping
// ("12,345" in English, "12.345" in German).

#include <QString>

#include <cstdint>

QString QVLocalizedCount(uint64_t count);
