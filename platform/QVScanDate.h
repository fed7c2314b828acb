#pragma once
// When a scan was made, as the program stores it (seconds since 1970) and
// shows it. A date read from a file may be one no scan can have: NaN, an
// infinity, 1970 itself or before (a missing date reads as 0), or far ahead
// of now (a damaged or hand-made file). Such a date is unknown, and every
// place that shows a scan's date says so instead of showing it.

#include <QString>

#include <optional>

// Whether a scan can have been made at `secondsSince1970`: after the start
// of 1970 and at most a day ahead of now (clocks disagree that much).
bool QVIsPlausibleScanDate(double secondsSince1970);

// The scan date in the medium date and short time style of the current
// locale (QVFormatMediumDateShortTime), or "Not recorded" when there is
// none or it is not plausible.
QString QVFormatScanDate(std::optional<double> secondsSince1970);
