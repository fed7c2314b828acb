/*
 * Decides the cleanup kind of a scan node from its facts and its path. QVCleanupKindForNode reads
 * the node's path and extension, QVCleanupKindForItem standardizes and lower-cases the path into a
 * per-thread buffer and finds the first matching location rule, and QVCleanupKindOfLocatedItem
 * applies the checks in a fixed order. QVCleanupKindSQLExpression writes that same order as an SQL
 * CASE. QVIsCleanupCandidate looks for a kind only after its cheaper size and age tests pass.
 */
#include "engine/store/QVCleanupKind.h"

#include "engine/QVScanNode.h"
#include "platform/QVPath.h"
#include "platform/QVWellKnownNames.h"

#include <algorithm>

namespace {

bool contains(std::string_view text, std::string_view part)
{
    return text.find(part) != std::string_view::npos;
}

bool matches(const QVCleanupPathRule &rule, std::string_view lowercasedPath)
{
    // An AtStart rule must be a prefix of the path; a rule of any other place may match anywhere
    // in it.
    return rule.place == QVCleanupPathRule::Place::AtStart ? lowercasedPath.starts_with(rule.text)
                                                           : contains(lowercasedPath, rule.text);
}

// Kinds decided by where an item lies; they hold for folders too.
const char *locationKind(std::string_view p)
{
    // Most paths hold no "/library/" at all: one search rules out the
    // rules below a Library folder.
    constexpr std::string_view library = "/library/";
    // This is one search of the path instead of one per Library rule. Skipping those rules is
    // exact, because a rule text beginning with "/library/" cannot occur in a path that does not
    // hold it.
    const bool inLibrary = contains(p, library);
    // The rules are tried in table order and the first match gives the kind, so that order sets
    // which kind wins.
    for (const QVCleanupPathRule &rule : QVCleanupPathRules) {
        if (!inLibrary && rule.text.starts_with(library))
            continue;
        if (matches(rule, p))
            return rule.kind;
    }
    return nullptr;
}

// A text as an SQL string literal.
std::string quoted(std::string_view text)
{
    std::string literal = "'";
    for (const char c : text) {
        literal.push_back(c);
        // A single quote is doubled, so o'k becomes 'o''k'.
        if (c == '\'')
            literal.push_back('\'');
    }
    return literal + "'";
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

// Whether a lower-cased extension is one of an archive.
bool QVIsCleanupArchiveExtension(std::string_view lowercasedExtension)
{
    return std::find(QVCleanupArchiveExtensions.begin(), QVCleanupArchiveExtensions.end(), lowercasedExtension)
        != QVCleanupArchiveExtensions.end();
}

} // namespace

const char *QVCleanupKindOfLocatedItem(const QVScanNode &node, const char *locatedKind, bool inDownloads,
                                       std::string_view lowercasedExtension)
{
    // Virtual, aggregate and empty items never get a kind, whatever their path says.
    if (node.isVirtualNode() || node.isAggregate() || node.size() == 0)
        return nullptr;
    if (!node.isDirectory() && QVIsDesktopMetadataFileName(node.nameView()))
        return QVCleanupDesktopMetadataKind;
    // A location kind beats the archive and download checks, and it is the only kind a folder can
    // get.
    if (locatedKind)
        return locatedKind;
    if (node.isDirectory())
        return nullptr;
    if (QVIsCleanupArchiveExtension(lowercasedExtension))
        return QVCleanupArchiveKind;
    // The download kind goes only to a file that no earlier check claimed.
    return inDownloads ? QVCleanupDownloadKind : nullptr;
}

const char *QVCleanupKindForItem(const QVScanNode &node, std::string_view path,
                                 std::string_view lowercasedExtension)
{
    if (node.isVirtualNode() || node.isAggregate() || node.size() == 0)
        return nullptr;
    // The buffer is kept between calls.
    thread_local std::string p;
    lowercasedStandardPath(path, p);
    // The location rules and the downloads test both read the same lower-cased buffer.
    return QVCleanupKindOfLocatedItem(node, locationKind(p), contains(p, QVCleanupDownloadsPathPart),
                                      lowercasedExtension);
}

const char *QVCleanupKindForNode(const QVScanNode *node)
{
    if (!node)
        return nullptr;
    const std::string path = node->url();
    // The path is kept in a local string because QVCleanupKindForItem only views it.
    return QVCleanupKindForItem(*node, path, QVLowercaseBytes(QVPathExtension(path)));
}

std::string QVCleanupKindSQLExpression()
{
    // The WHEN clauses follow QVCleanupKindOfLocatedItem's order: metadata names, then the path
    // rules in table order, then the archive extensions, then downloads. CASE takes the first
    // clause that holds.
    std::string sql = "CASE";
    for (std::string_view name : QVDesktopMetadataFileNames)
        sql += " WHEN is_directory=0 AND lower(name)=" + quoted(name) + " THEN " + quoted(QVCleanupDesktopMetadataKind);
    for (const QVCleanupPathRule &rule : QVCleanupPathRules) {
        // AtStart gives "text%", and any other place gives "%text%".
        const std::string pattern = rule.place == QVCleanupPathRule::Place::AtStart
            ? std::string(rule.text) + "%"
            : "%" + std::string(rule.text) + "%";
        sql += " WHEN lower(path) LIKE " + quoted(pattern) + " THEN " + quoted(rule.kind);
    }
    std::string extensions;
    for (std::string_view extension : QVCleanupArchiveExtensions)
        extensions += (extensions.empty() ? "" : ",") + quoted(extension);
    sql += " WHEN lower(extension) IN (" + extensions + ") THEN " + quoted(QVCleanupArchiveKind);
    sql += " WHEN lower(path) LIKE " + quoted("%" + std::string(QVCleanupDownloadsPathPart) + "%") + " THEN "
        + quoted(QVCleanupDownloadKind);
    return sql + " END";
}

bool QVIsCleanupCandidate(const QVScanNode &node, double now)
{
    if (node.isVirtualNode() || node.isAggregate() || node.size() == 0)
        return false;
    // A desktop metadata file is one by its name alone (see
    // QVCleanupKindOfLocatedItem()).
    if (!node.isDirectory() && QVIsDesktopMetadataFileName(node.nameView()))
        return true;
    const std::optional<double> date = node.modificationDate();
    // A node with no recorded date is never large and old. The age test is strict: it needs a date
    // earlier than now minus the minimum age.
    const bool largeAndOld =
        node.size() >= QVCleanupCandidateMinimumSize && date && *date < now - QVCleanupCandidateMinimumAge;
    // The kind comes last, so the whole path is read only for nodes that are already large and
    // old.
    return largeAndOld && QVCleanupKindForNode(&node) != nullptr;
}
