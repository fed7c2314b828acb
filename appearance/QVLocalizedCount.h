#pragma once
// A count as the user reads it: the current locale's digits and grouping
// ("12,345" in English, "12.345" in German).

#include <QString>

#include <cstdint>

QString QVLocalizedCount(uint64_t count);

// The word for `count` things: `one` for exactly one, else `many` ("1
// item", "2 items", "0 items").
QString QVNounForCount(uint64_t count, const char *one, const char *many);
