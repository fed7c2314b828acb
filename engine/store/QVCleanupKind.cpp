#include "engine/store/QVCleanupKind.h"

#include "engine/QVScanNode.h"
#include "platform/QVPath.h"

#include <algorithm>
#include <array>

namespace {

bool contains(std::string_view text, std::string_view part)
{
    return text.find(part) != std::string_view::npos;
}

bool startsWith(std::string_view text, std::string_view prefix)
{
    return text.substr(0, prefix.size()) == prefix;
}

bool isArchiveExtension(std::string_view extension)
{
    static constexpr std::array<std::string_view, 9> archives = {
        "dmg", "pkg", "zip", "rar", "7z", "iso", "tar", "gz", "xz",
    };
    return std::find(archives.begin(), archives.end(), extension) != archives.end();
}

// Kinds decided by where an item lies; they hold for folders too. Searched
// texts end in "/", so a folder such as ".../Library/Caches" is not itself
// a cache: only what lies inside it is.
const char *locationKind(std::string_view p)
{
    // Most paths hold no "/library/" at all: one search rules out six.
    const bool library = contains(p, "/library/");
    if (library) {
        if (contains(p, "/library/application support/mobilesync/backup/"))
            return "mobile_backup";
        if (contains(p, "/library/developer/xcode/archives/"))
            return "xcode_archive";
        if (contains(p, "/library/developer/xcode/deriveddata/"))
            return "derived_data";
        if (contains(p, "/library/developer/xcode/ios devicesupport/"))
            return "device_support";
    }
    if ((library && contains(p, "/library/caches/")) || contains(p, "/.cache/") || startsWith(p, "/var/cache/"))
        return "cache";
    if ((library && contains(p, "/library/logs/")) || startsWith(p, "/var/log/"))
        return "log";
    if (startsWith(p, "/private/tmp/") || startsWith(p, "/private/var/tmp/") || startsWith(p, "/tmp/")
        || startsWith(p, "/var/tmp/"))
        return "temporary";
    return nullptr;
}

// The path the rules test: standardized and lower-cased, in `out`. Walked
// paths are standard already and go straight into the reused buffer.
void lowercasedStandardPath(std::string_view path, std::string &out)
{
    if (QVIsStandardAbsolutePath(path))
        QVLowercaseBytesInto(path, out);
    else
        QVLowercaseBytesInto(QVStandardizePath(path), out);
}

} // namespace

const char *QVCleanupKindForItem(const QVScanNode &node, std::string_view path,
                                 std::string_view lowercasedExtension)
{
    if (node.isVirtualNode() || node.isAggregate() || node.size() == 0)
        return nullptr;
    if (!node.isDirectory() && node.nameView().size() == 9 && QVLowercaseBytes(node.nameView()) == ".ds_store")
        return "ds_store";
    // Called for every row a scan database gets: the buffer is kept.
    thread_local std::string p;
    lowercasedStandardPath(path, p);
    if (const char *kind = locationKind(p))
        return kind;
    if (node.isDirectory())
        return nullptr;
    if (isArchiveExtension(lowercasedExtension))
        return "archive";
    if (contains(p, "/downloads/"))
        return "download";
    return nullptr;
}

const char *QVCleanupKindForNode(const QVScanNode *node)
{
    if (!node)
        return nullptr;
    const std::string path = node->url();
    return QVCleanupKindForItem(*node, path, QVLowercaseBytes(QVPathExtension(path)));
}
