#pragma once
// The cleanup kind of a scan node, stored with every node of a scan
// database and used to pick cleanup candidates: "ds_store",
// "mobile_backup", "xcode_archive", "derived_data", "device_support",
// "cache", "log", "temporary", "archive", "download", or none.

#include <cstdint>
#include <string>
#include <string_view>

class QVScanNode;

// Cleanup candidates other than desktop metadata files are at least this
// large, and were last modified (by their recorded date) more than this
// many seconds ago.
inline constexpr uint64_t QVCleanupCandidateMinimumSize = 10485760;
inline constexpr double QVCleanupCandidateMinimumAge = 604800;

// The kind of `node`, or null for none (also for a null node).
const char *QVCleanupKindForNode(const QVScanNode *node);

// The same rules for a node's facts when its path and lower-cased extension
// are already at hand: `path` as the node holds it (standardized here),
// `lowercasedExtension` the lower-cased extension of that path.
const char *QVCleanupKindForItem(const QVScanNode &node, std::string_view path,
                                 std::string_view lowercasedExtension);

// The same rules once what the node's path says is known: `locatedKind` the
// kind of the first location rule its path matches (null for none),
// `inDownloads` whether the path holds the downloads part.
const char *QVCleanupKindOfLocatedItem(const QVScanNode &node, const char *locatedKind, bool inDownloads,
                                       std::string_view lowercasedExtension);

// The same rules as an SQL expression over a row of the items table (its
// name, path, extension and is_directory columns), for rows stored before
// the kind was. SQL's lower() folds ASCII letters only.
std::string QVCleanupKindSQLExpression();

// Whether `node` is a cleanup candidate at `now` (seconds since 1970), as
// the scan database picks them before the cleanup rules decide: a real
// item with a size and a cleanup kind (QVCleanupKindForNode()) that is
// either a desktop metadata file or at least QVCleanupCandidateMinimumSize
// large with a recorded modification date more than
// QVCleanupCandidateMinimumAge before `now`. The kind, which reads the
// node's whole path, is found only for a node that passes the rest.
bool QVIsCleanupCandidate(const QVScanNode &node, double now);
