#pragma once
// The three settings that shape every scan, as stored in the user's
// settings: their keys, the defaults registered at launch, and the value a
// caller reads once and hands to the scanner.

#include "engine/QVScanSettings.h"

#include <QVariantMap>

class QVSettingsFile;

inline constexpr const char *QVSkipApplicationBundlesAndPackagesKey = "QVSkipApplicationBundlesAndPackages";
inline constexpr const char *QVExcludedPathsKey = "QVExcludedPaths";
inline constexpr const char *QVExcludedFilePatternsKey = "QVExcludedFilePatterns";

// A snapshot of the settings. A missing value, or one that is not an
// array of strings, reads as an empty array.
QVScanSettings QVReadScanSettings(const QVSettingsFile &defaults);

// The defaults the application registers at launch.
QVariantMap QVScanSettingsRegisteredDefaults();
