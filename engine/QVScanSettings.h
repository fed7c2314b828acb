#pragma once
// The three settings that shape every scan, handed to the scanner as a
// value by its caller (who reads them from wherever it keeps them).

#include <string>
#include <string_view>
#include <vector>

struct QVScanSettings {
    // Do not enter package folders, except those whose extension is
    // "xcarchive" in any case.
    bool skipPackages = true;
    // Folders (or files) left out with everything below them, as stored
    // (a leading "~" not yet expanded).
    std::vector<std::string> excludedPaths;
    // Wildcard patterns matched against names and root-relative paths.
    std::vector<std::string> excludedPatterns;

    // Whether the walk leaves out the folder `folderName` as a package it
    // does not enter: packages are skipped when `skipPackages` is on, except
    // Xcode archives.
    bool leavesOutPackage(std::string_view folderName) const;
};
