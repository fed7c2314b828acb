#pragma once
// A byte count for people to read, in decimal units: "0", "999 B",
// "1.0 KB", "1000.0 KB" (the unit steps only while the unrounded value is
// 1000 or more), up to "PB", the last unit. The same text in every locale.
// Safe to call from any thread.

#include <QString>

#include <cstdint>

QString QVFormatByteCount(uint64_t byteCount);

// A byte count standing alone, in a sentence ("saving you …") or as a
// figure of its own: as QVFormatByteCount, but zero in words, "Zero KB",
// since a bare "0" there reads as a number without its unit.
QString QVFormatByteAmount(uint64_t byteCount);

// `value` with one decimal, as C's "%.1f" rounds it (1.25 gives "1.2"), in
// every locale with a decimal point: shares and other figures shown next
// to byte counts.
QString QVFormatOneDecimal(double value);
