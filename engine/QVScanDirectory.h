#pragma once
// The scan databases of a folder (the History folder, the application's
// data folder), and the conversion of the legacy scan files found there.

#include <string>
#include <vector>

// Paths of the entries directly in `directoryURL` that are not hidden and
// whose extension, in any case, is "sqlite" ("B.SQLITE" counts,
// "B.sqlite-journal" and ".B.sqlite" do not), in the order the directory
// lists them. Empty when the folder cannot be read.
std::vector<std::string> QVScanDatabaseURLsInDirectory(const std::string &directoryURL);
