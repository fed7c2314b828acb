/*
 * Finds nodes by path in a scan tree, reading only the folders on the way. descend() walks a path
 * one name at a time from root_. At each folder it looks through the folder and its nested groups
 * (placesOf) for a child that is a real item. Each public lookup is that walk, with reading
 * allowed or not, answering from where the walk stopped. childNamed() compares names place by
 * place, but a folder with more than indexedFolderSize children gets a name index in indexes_, so
 * later steps through it skip the places. setRoot() clears those indexes, since they hold the old
 * tree's node pointers.
 */
#include "cleanup/QVScanNodeLookup.h"

#include "engine/QVScanData.h"
#include "platform/QVPath.h"

namespace {

// The folder and the groups inside it (groups may hold groups), whose
// children together are the folder's items. Without `mayRead`, none when
// one of them still has its children in the scan database.
std::optional<std::vector<QVScanNode *>> placesOf(QVScanNode *folder, bool mayRead)
{
    // Indexes rather than iterators, because places grows while it is walked: groups found inside
    // groups are pushed and visited in turn, folder first.
    std::vector<QVScanNode *> places{folder};
    for (size_t i = 0; i < places.size(); ++i) {
        // Without reading, one place whose children are not at hand is enough to give no places
        // for the whole folder.
        if (!mayRead && !QVScanData::childrenAtHand(*places[i]))
            return std::nullopt;
        for (QVScanNode *child : places[i]->loadedChildren()) {
            if (child->isAggregate() && !child->isVirtualNode())
                places.push_back(child);
        }
    }
    return places;
}

bool answersForName(const QVScanNode &child)
{
    // Groups and synthetic entries never match a name; only real items do.
    return !child.isAggregate() && !child.isVirtualNode();
}

} // namespace

QVScanNodeLookup::QVScanNodeLookup(QVScanNodePtr root)
{
    setRoot(std::move(root));
}

void QVScanNodeLookup::setRoot(QVScanNodePtr root)
{
    root_ = std::move(root);
    // Standardized once here, so each walk compares with it directly; empty when there is no root.
    rootPath_ = root_ ? QVStandardizePath(root_->url()) : std::string();
    // The indexes point into the old tree, so they all go with it.
    indexes_.clear();
}

QVScanNodePtr QVScanNodeLookup::nodeAtPath(std::string_view path)
{
    Descent descent = descend(path, true);
    // Only a walk that reached the whole path answers; deepestNodeAtPath() keeps wherever it
    // stopped instead.
    return descent.reached ? std::move(descent.node) : QVScanNodePtr();
}

QVScanNodePtr QVScanNodeLookup::deepestNodeAtPath(std::string_view path)
{
    return descend(path, true).node;
}

// The walk to a path's last step is the walk to its folder's path: that
// is taken once per folder, and only the last step per item.
QVScanNodePtr QVScanNodeLookup::nodeAtPathOf(const QVScanNode &node, FolderMemo &folders)
{
    std::string target = node.url();
    if (!QVIsStandardAbsolutePath(target))
        target = QVStandardizePath(target);
    // A path without a slash, the root itself, a path outside the tree, or no root at all falls
    // back to a full walk.
    const size_t slash = target.rfind('/');
    if (!root_ || slash == std::string::npos || target == rootPath_ || !QVPathIsEqualOrBelow(target, rootPath_))
        return nodeAtPath(target);
    // The folder's path is everything before the last slash, or "/" for a top-level item: "/a"
    // gives folder "/" and name "a".
    const std::string_view folderPath = slash == 0 ? std::string_view("/") : std::string_view(target).substr(0, slash);
    auto known = folders.find(folderPath);
    // The memo keeps a null answer too, so a folder the tree lacks costs one walk, not one per
    // item.
    if (known == folders.end())
        known = folders.emplace(std::string(folderPath), nodeAtPath(folderPath)).first;
    QVScanNode *folder = known->second.get();
    if (!folder)
        return {};
    const std::string_view name = std::string_view(target).substr(slash + 1);
    // An indexed folder answers from its index and needs no places.
    if (indexes_.count(folder))
        return QVScanNodePtr(childNamed(folder, name, {}));
    return QVScanNodePtr(childNamed(folder, name, *placesOf(folder, true)));
}

std::optional<QVScanNodePtr> QVScanNodeLookup::nodeAtPathAtHand(std::string_view path)
{
    Descent descent = descend(path, false);
    // A folder on the way not yet read gives no answer rather than a wrong null.
    if (descent.unread)
        return std::nullopt;
    return descent.reached ? std::move(descent.node) : QVScanNodePtr();
}

QVScanNodePtr QVScanNodeLookup::nodeOrUnreadFolderAtPath(std::string_view path)
{
    Descent descent = descend(path, false);
    // Unlike nodeAtPath(), a walk stopped at an unread folder returns that folder rather than
    // null.
    return descent.reached || descent.unread ? std::move(descent.node) : QVScanNodePtr();
}

bool QVScanNodeLookup::readFoldersOnPaths(const QVScanNodePtr &root, const std::vector<std::string> &paths)
{
    QVScanNodeLookup lookup(root);
    bool read = true;
    for (const std::string &path : paths) {
        // The first call reads the folders down the path; the second, without reading, tells
        // whether they all came in. Once false, read stays false, but the remaining paths are
        // still read.
        lookup.deepestNodeAtPath(path);
        read = read && lookup.nodeAtPathAtHand(path).has_value();
    }
    return read;
}

QVScanNodeLookup::Descent QVScanNodeLookup::descend(std::string_view path, bool mayRead)
{
    if (!root_)
        return {};
    const std::string &rootPath = rootPath_;
    const std::string target = QVStandardizePath(path);
    // An empty path or one outside the tree gives an empty Descent: no node, not reached.
    if (target.empty() || !QVPathIsEqualOrBelow(target, rootPath))
        return {};
    QVScanNode *node = root_.get();
    // The first name starts just past the root's path: for root "/x" and target "/x/a/b", at 3;
    // for root "/", at 1.
    size_t start = rootPath == "/" ? 1 : rootPath.size() + 1;
    while (start <= target.size() && target != rootPath) {
        // Each step's name runs up to the next slash or the end of the target.
        const size_t end = std::min(target.find('/', start), target.size());
        QVScanNode *next = nullptr;
        if (indexes_.count(node)) {
            next = childNamed(node, std::string_view(target).substr(start, end - start), {});
        } else {
            const std::optional<std::vector<QVScanNode *>> places = placesOf(node, mayRead);
            // Stopped at this folder, which is not the path's end, with its children still in the
            // database.
            if (!places)
                return {QVScanNodePtr(node), false, true};
            next = childNamed(node, std::string_view(target).substr(start, end - start), *places);
        }
        if (!next)
            return {QVScanNodePtr(node), false};
        node = next;
        start = end + 1;
    }
    return {QVScanNodePtr(node), true};
}

// `places` are the folder's (placesOf()), unless it has an index.
QVScanNode *QVScanNodeLookup::childNamed(QVScanNode *folder, std::string_view name,
                                         const std::vector<QVScanNode *> &places)
{
    if (const auto known = indexes_.find(folder); known != indexes_.end()) {
        const auto it = known->second.find(name);
        return it == known->second.end() ? nullptr : it->second;
    }
    size_t total = 0;
    for (QVScanNode *place : places)
        total += place->storedChildren().size();
    // Past the threshold, the folder gets its index built once, and later names are found there.
    if (total > indexedFolderSize) {
        const NameIndex &index = indexOf(folder, places);
        const auto it = index.find(name);
        return it == index.end() ? nullptr : it->second;
    }
    for (QVScanNode *place : places) {
        for (QVScanNode *child : place->storedChildren()) {
            if (answersForName(*child) && child->nameView() == name)
                return child;
        }
    }
    return nullptr;
}

const QVScanNodeLookup::NameIndex &QVScanNodeLookup::indexOf(QVScanNode *folder,
                                                             const std::vector<QVScanNode *> &places)
{
    // operator[] makes the folder's entry the first time; emplace keeps the first child of a name,
    // so the index agrees with the linear search below.
    NameIndex &index = indexes_[folder];
    // The first item of a name wins, as in a walk of the places in order.
    for (QVScanNode *place : places) {
        for (QVScanNode *child : place->storedChildren()) {
            if (answersForName(*child))
                index.emplace(child->nameView(), child);
        }
    }
    return index;
}
