#pragma once
// Legacy scan files: a keyed archive of a scan tree ("….archive") with a
// property-list companion beside it (the archive's name plus
// ".metadata.plist") that may hold the scan's "scanDate" (a date),
// "sourceFingerprint" and "sourceItemCount" (numbers). Nothing writes
// these files any more; they are read once and converted into scan
// databases.

#include "engine/QVScanNode.h"
#include "engine/legacy/QVScanNodeArchive.h"
#include "platform/QVError.h"

#include <string>
#include <string_view>

class QVPropertyListValue;

class QVLegacyScanArchive {
public:
    // The companion of an archive: its path with ".metadata.plist" appended.
    static std::string companionURL(std::string_view archiveURL);

    // Reads and decodes the archive at `archiveURL` and copies the
    // companion's values onto the root. A missing or unreadable companion
    // is ignored; an unreadable or undecodable archive gives null with
    // `error` filled.
    static QVScanNodePtr readRootNode(const std::string &archiveURL, QVError *error,
                                      const QVScanNodeArchiveLimits &limits = {});

    // Copies the values of a companion dictionary onto `root`, each only
    // when it is of its kind: "scanDate" a date, the others numbers.
    static void applyCompanion(const QVPropertyListValue &companion, QVScanNode &root);
};
