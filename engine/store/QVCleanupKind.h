#pragma once
// The cleanup kind of a scan node, stored with every node of a scan
// database and used to pick cleanup candidates: "ds_store",
// "mobile_backup", "xcode_archive", "derived_data", "device_support",
// "cache", "log", "temporary", "archive", "download", or none.

#include <string>
#include <string_view>

class QVScanNode;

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

// Whether a lower-cased extension is one of an archive.
bool QVIsCleanupArchiveExtension(std::string_view lowercasedExtension);

// The same rules as an SQL expression over a row of the items table (its
// name, path, extension and is_directory columns), for rows stored before
// the kind was. SQL's lower() folds ASCII letters only.
std::string QVCleanupKindSQLExpression();
