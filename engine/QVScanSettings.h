#pragma once
// The three settings that shape every scan, read once at the start of each
// walk and each source snapshot.

#include <QVariantMap>

#include <string>
#include <string_view>
#include <vector>

class QVUserDefaults;

inline constexpr const char *QVSkipApplicationBundlesAndPackagesKey = "QVSkipApplicationBundlesAndPackages";
inline constexpr const char *QVExcludedPathsKey = "QVExcludedPaths";
inline constexpr const char *QVExcludedFilePatternsKey = "QVExcludedFilePatterns";

struct QVScanSettings {
    // Do not enter package folders, except those whose extension is
    // "xcarchive" in any case.
    bool skipPackages = true;
    // Folders (or files) left out with everything below them, as stored
    // (a leading "~" not yet expanded).
    std::vector<std::string> excludedPaths;
    // Wildcard patterns matched against names and root-relative paths.
    std::vector<std::string> excludedPatterns;

    // A snapshot of the settings. A missing value, or one that is not an
    // array of strings, reads as an empty array.
    static QVScanSettings read(const QVUserDefaults &defaults);
    // The defaults the application registers at launch.
    static QVariantMap registeredDefaults();

    // Whether the walk leaves out the folder `folderName` as a package it
    // does not enter: packages are skipped when `skipPackages` is on, except
    // Xcode archives.
    bool leavesOutPackage(std::string_view folderName) const;
};
