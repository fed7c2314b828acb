#pragma once
// The scan databases of a folder (the History folder, the application's
// data folder), and the conversion of the legacy scan files found there.

#include "platform/QVError.h"

#include <string>
#include <vector>

// Paths of the entries directly in `directoryURL` that are not hidden and
// whose extension, in any case, is "sqlite" ("B.SQLITE" counts,
// "B.sqlite-journal" and ".B.sqlite" do not), in the order the directory
// lists them. Empty when the folder cannot be read. Entries of every type
// are listed: a scan database is opened only when it is a regular file
// (QVScanStoreOpenExisting()), so a FIFO or a link listed here is met as
// a file that cannot be read, and counted as one.
std::vector<std::string> QVScanDatabaseURLsInDirectory(const std::string &directoryURL);

// Converts the legacy scan archives in `directoryURL` (entries whose
// extension, in any case, is "archive") into scan databases beside them,
// "A.ARCHIVE" into "A.sqlite", and then answers
// QVScanDatabaseURLsInDirectory(). The folder is created first when
// missing. An archive whose database already exists is not converted
// again. Once a database reads back as the current schema version, the
// archive and its ".metadata.plist" companion are removed; otherwise both
// stay and are tried again next time. Every archive is tried; `error`
// receives the first failure, or is cleared when nothing failed.
std::vector<std::string> QVMigrateLegacyScansInDirectory(const std::string &directoryURL, QVError *error);
