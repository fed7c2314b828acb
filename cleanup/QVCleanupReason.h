#pragma once
// The one set of cleanup rules: whether a scan node is worth recommending
// for cleanup, and why, in words the user reads. The reason texts also
// name the groups of Guided Cleanup.
//
// Nothing is recommended that is synthetic (a group, hidden space), empty,
// the file system's root, the user's home folder or a folder above it, or
// a protected system folder or anything below one. Then the first rule that
// holds gives the reason; within a rule the age, which may ask the file
// system, is tested last.
//
// The rules read the node's path standardized and lower-cased. The folder
// rules take the items directly inside a marker folder (a cache folder's
// entries, not the cache folder itself and not what lies deeper), and on
// Linux also "~/.cache", "/var/cache", "/var/log", "/tmp" and "/var/tmp",
// matched as the scan database classifies items, so recommendations agree
// whether a scan comes from memory or from its database.
//
// Free functions without state, callable from any thread.

#include <QString>

#include <cstdint>
#include <string_view>

class QVScanNode;

// The eleven reasons, in rule order.
inline constexpr const char *QVCleanupReasonDesktopMetadata = "DS_Store File Removal";
inline constexpr const char *QVCleanupReasonDeviceBackup = "iPhone or iPad backup not updated for 90 days";
inline constexpr const char *QVCleanupReasonXcodeArchive = "Xcode archive older than 6 months";
inline constexpr const char *QVCleanupReasonDerivedData = "Xcode Derived Data inactive for 30 days";
inline constexpr const char *QVCleanupReasonDeviceSupport = "Old Xcode device-support files";
inline constexpr const char *QVCleanupReasonCache = "Large cache inactive for 30 days; applications can rebuild it";
inline constexpr const char *QVCleanupReasonTemporary = "Temporary item older than 7 days";
inline constexpr const char *QVCleanupReasonLogs = "Large log folder inactive for 90 days";
inline constexpr const char *QVCleanupReasonOldDownloadedArchive = "Old downloaded installer or archive";
inline constexpr const char *QVCleanupReasonOldArchive = "Installer or archive older than 6 months";
inline constexpr const char *QVCleanupReasonOldDownload = "Large download not modified for 6 months";

// Sizes at or above which a node counts as large, and as a temporary item
// worth removing.
inline constexpr uint64_t QVCleanupLargeSize = 104'857'600;
inline constexpr uint64_t QVCleanupTemporarySize = 10'485'760;

// The reason `node` is recommended, or an empty text when it is not.
QString QVCleanupReasonForNode(const QVScanNode *node);

// Whether the part of `path` after the first occurrence of `marker` is one
// name: not empty and without a "/". Compared literally (the rules pass a
// lower-cased path and lower-case markers).
bool QVPathIsDirectChildOfMarker(std::string_view path, std::string_view marker);

// Whether the node was last modified more than `days` days ago: a file's
// date as the scan recorded it, a folder's newest date within it (a
// folder's own date tells only when entries came or went directly in it,
// not when a file deeper down was last written: QVScanData), else the
// item's current date; a node without any is not old.
bool QVNodeIsOlderThanDays(const QVScanNode &node, double days);
