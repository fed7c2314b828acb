/*
 * Decides whether one scan node is worth recommending for cleanup and returns the reason text the
 * user reads, or an empty text. QVCleanupReasonForNode first refuses nodes by kind, size and
 * place, then tries the desktop-metadata rule, then the location rules, then the large-old-file
 * rule, and the first that holds wins. The rules read one standardized, lower-cased path, match it
 * against marker folders with QVPathIsDirectChildOfMarker, and test age last through
 * QVNodeIsOlderThanDays. Age may fall back to reading the file system when the scan recorded no
 * date.
 */
#include "cleanup/QVCleanupReason.h"

#include "engine/QVScanData.h"
#include "engine/QVScanNode.h"
#include "platform/QVClock.h"
#include "platform/QVFileFacts.h"
#include "platform/QVPath.h"
#include "platform/QVWellKnownNames.h"

#include <fcntl.h>

#include <algorithm>
#include <array>
#include <initializer_list>
#include <optional>

namespace {

// Turns a day count into seconds for the age test: 7 days is 604800 seconds.
constexpr double secondsPerDay = 86400;

// A folder marker of the rules: the item must lie directly inside it and,
// where prefixes are given, its path must start with one of them.
struct Marker {
    std::string_view text;
    std::array<std::string_view, 2> prefixes{};
};

// With every prefix empty, the marker holds wherever the path has it. Otherwise the path must also
// start with a non-empty prefix: "/users/a/library/caches/x" passes through "/users/", while
// "/volumes/b/library/caches/x" fails.
bool holds(const Marker &marker, std::string_view lowercasedPath)
{
    const bool anyPrefix = std::all_of(marker.prefixes.begin(), marker.prefixes.end(),
                                       [](std::string_view prefix) { return prefix.empty(); });
    const bool prefixed = anyPrefix
        || std::any_of(marker.prefixes.begin(), marker.prefixes.end(), [&](std::string_view prefix) {
               return !prefix.empty() && lowercasedPath.starts_with(prefix);
           });
    return prefixed && QVPathIsDirectChildOfMarker(lowercasedPath, marker.text);
}

bool anyHolds(std::initializer_list<Marker> markers, std::string_view lowercasedPath)
{
    return std::any_of(markers.begin(), markers.end(),
                       [lowercasedPath](const Marker &marker) { return holds(marker, lowercasedPath); });
}

bool contains(std::string_view text, std::string_view part)
{
    return text.find(part) != std::string_view::npos;
}

bool isArchiveExtension(std::string_view extension)
{
    return std::find(QVCleanupArchiveExtensions.begin(), QVCleanupArchiveExtensions.end(), extension)
        != QVCleanupArchiveExtensions.end();
}

std::optional<double> currentModificationDate(const std::string &path)
{
    QVFileFacts facts;
    if (path.empty() || QVReadFileFacts(AT_FDCWD, path.c_str(), facts) != 0)
        return std::nullopt;
    return facts.modificationDate;
}

bool isRefused(const QVScanNode &node, const std::string &path)
{
    // Synthetic nodes, groups and nodes of zero bytes are never recommended, whatever their place.
    if (node.isVirtualNode() || node.isAggregate() || node.size() == 0)
        return true;
    return path.empty() || QVIsHomeFolderOrAboveIt(path) || QVIsInProtectedSystemFolder(path);
}

// Rules 2 to 8: folders (rule 7 takes files too) at a marker.
const char *locationReason(const QVScanNode &node, std::string_view l)
{
    // Only folders of at least QVCleanupLargeSize bytes reach rules 2 to 6. Within each rule the
    // path test comes before the age test, so a file-system read happens only at a matching place.
    const bool large = node.size() >= QVCleanupLargeSize;
    if (node.isDirectory() && large) {
        if (anyHolds({{"/library/application support/mobilesync/backup/"}}, l) && QVNodeIsOlderThanDays(node, 90))
            return QVCleanupReasonDeviceBackup;
        if (contains(l, "/library/developer/xcode/archives/") && QVPathExtension(l) == "xcarchive"
            && QVNodeIsOlderThanDays(node, 180))
            return QVCleanupReasonXcodeArchive;
        if (anyHolds({{"/library/developer/xcode/deriveddata/"}}, l) && QVNodeIsOlderThanDays(node, 30))
            return QVCleanupReasonDerivedData;
        if (anyHolds({{"/library/developer/xcode/ios devicesupport/"}}, l) && QVNodeIsOlderThanDays(node, 180))
            return QVCleanupReasonDeviceSupport;
        if (anyHolds({{"/library/caches/", {"/users/", "/library/caches/"}},
                      {"/.cache/"},
                      {"/var/cache/", {"/var/cache/"}}},
                     l)
            && QVNodeIsOlderThanDays(node, 30))
            return QVCleanupReasonCache;
    }
    // The temporary rule takes files as well as folders and has the smaller size threshold, so a
    // 20 MB file in /tmp that is 8 days old qualifies here.
    if (node.size() >= QVCleanupTemporarySize
        && anyHolds({{"/private/tmp/"}, {"/private/var/tmp/"}, {"/tmp/", {"/tmp/"}}, {"/var/tmp/", {"/var/tmp/"}}}, l)
        && QVNodeIsOlderThanDays(node, 7))
        return QVCleanupReasonTemporary;
    if (node.isDirectory() && large
        && anyHolds({{"/library/logs/", {"/users/", "/library/logs/"}}, {"/var/log/", {"/var/log/"}}}, l)
        && QVNodeIsOlderThanDays(node, 90))
        return QVCleanupReasonLogs;
    return nullptr;
}

// Rule 9: large old files, by kind and by whether they lie in Downloads.
const char *downloadReason(const QVScanNode &node, std::string_view l)
{
    // Folders and files under QVCleanupLargeSize never get a download reason.
    if (node.isDirectory() || node.size() < QVCleanupLargeSize)
        return nullptr;
    const bool archive = isArchiveExtension(QVPathExtension(l));
    const bool downloaded = contains(l, QVCleanupDownloadsPathPart);
    // A large file needs an archive extension or a path inside Downloads, and must be older than
    // 180 days. An old archive in Downloads gets the downloaded-archive reason, an archive
    // elsewhere the archive reason, and any other download the plain download reason.
    if ((!archive && !downloaded) || !QVNodeIsOlderThanDays(node, 180))
        return nullptr;
    if (archive)
        return downloaded ? QVCleanupReasonOldDownloadedArchive : QVCleanupReasonOldArchive;
    return QVCleanupReasonOldDownload;
}

} // namespace

bool QVPathIsDirectChildOfMarker(std::string_view path, std::string_view marker)
{
    // Only the first occurrence of the marker counts. For "/tmp/a/tmp/b", the rest after "/tmp/"
    // is "a/tmp/b", which holds a "/", so the result is false.
    const size_t at = path.find(marker);
    if (at == std::string_view::npos)
        return false;
    const std::string_view rest = path.substr(at + marker.size());
    return !rest.empty() && rest.find('/') == std::string_view::npos;
}

bool QVNodeIsOlderThanDays(const QVScanNode &node, double days)
{
    // A folder's age comes from the newest date found inside it, not from its own date. When the
    // scan knows no date, the file on disk is asked, and a node with no date at all is never old.
    std::optional<double> date = node.isDirectory() ? QVScanData::newestModificationDate(node, nullptr)
                                                    : node.modificationDate();
    if (!date)
        date = currentModificationDate(node.url());
    if (!date)
        return false;
    // The test is strict: a date exactly `days` days old does not count.
    return *date < QVSecondsSince1970() - days * secondsPerDay;
}

QString QVCleanupReasonForNode(const QVScanNode *node)
{
    if (!node)
        return {};
    const std::string path = QVStandardizePath(node->url());
    if (isRefused(*node, path))
        return {};
    // The desktop-metadata rule is tried before any location rule and needs no size threshold
    // beyond the non-zero size that isRefused already demands.
    if (!node->isDirectory() && QVIsDesktopMetadataFileName(node->nameView()))
        return QString::fromLatin1(QVCleanupReasonDesktopMetadata);
    const std::string l = QVLowercaseBytes(path);
    // The download rule is tried only when no location rule gave a reason.
    const char *reason = locationReason(*node, l);
    if (!reason)
        reason = downloadReason(*node, l);
    return reason ? QString::fromLatin1(reason) : QString();
}
