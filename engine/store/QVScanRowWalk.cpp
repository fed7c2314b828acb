/*
 * Builds the path, lower-cased extension and cleanup kind of each row walked by run(). childRow
 * either extends the parent's bytes in the shared path_ buffer (derived children) or appends the
 * child's own url(), while ownRow classifies a path afresh. Rows view path_ and extension_, so
 * they hold only until the next row is built.
 */
#include "engine/store/QVScanRowWalk.h"

#include "engine/store/QVCleanupKind.h"
#include "platform/QVPath.h"

void QVScanRowWalk::lowercasedExtension(const QVScanNode &node, std::string_view path, std::string &out)
{
    out.clear();
    if (node.isDirectory())
        return;
    const size_t slash = path.rfind('/');
    const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    // A dot at position 0 marks a hidden name such as ".bashrc", which has no extension; "a.TXT"
    // gives "txt".
    const size_t dot = name.rfind('.');
    if (dot != std::string_view::npos && dot != 0)
        QVLowercaseBytesInto(name.substr(dot + 1), out);
}

QVScanRow QVScanRowWalk::ownRow(const QVScanNode &node, size_t pathStart)
{
    const std::string_view path = std::string_view(path_).substr(pathStart);
    lowercasedExtension(node, path, extension_);
    return {node, path, extension_, QVCleanupKindForItem(node, path, extension_)};
}

QVScanRow QVScanRowWalk::childRow(const Frame &parent, const QVScanNode &child, bool &derived)
{
    // Cutting back to the parent's end makes the child's path start right after its parent's
    // bytes.
    path_.resize(parent.pathStart + parent.pathLength); // drops the paths of finished subtrees
    derived = child.hasDerivedURL() && child.parent() == parent.node;
    if (!derived) {
        const size_t start = path_.size();
        path_.append(child.url());
        return ownRow(child, start);
    }
    // A parent path already ending in '/', such as the root "/", gives "/name" rather than
    // "//name".
    if (parent.pathLength == 0 || path_.back() != '/')
        path_.push_back('/');
    path_.append(child.nameView());
    const std::string_view path = std::string_view(path_).substr(parent.pathStart);
    lowercasedExtension(child, path, extension_);
    // When the folder's location decides this name exactly, the kind comes from it without reading
    // the whole path again.
    const char *kind = parent.location.isExactFor(child.nameView()) ? parent.location.kindOfItem(child, extension_)
                                                                    : QVCleanupKindForItem(child, path, extension_);
    return {child, path, extension_, kind};
}
