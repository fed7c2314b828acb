#include "cleanup/QVScanNodeLookup.h"

#include "platform/QVPath.h"

#include <vector>

namespace {

// The folder and the groups inside it (groups may hold groups), whose
// children together are the folder's items.
std::vector<QVScanNode *> placesOf(QVScanNode *folder)
{
    std::vector<QVScanNode *> places{folder};
    for (size_t i = 0; i < places.size(); ++i) {
        for (QVScanNode *child : places[i]->loadedChildren()) {
            if (child->isAggregate() && !child->isVirtualNode())
                places.push_back(child);
        }
    }
    return places;
}

bool answersForName(const QVScanNode &child)
{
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
    rootPath_ = root_ ? QVStandardizePath(root_->url()) : std::string();
    indexes_.clear();
}

QVScanNodePtr QVScanNodeLookup::nodeAtPath(std::string_view path)
{
    const auto [node, reached] = descend(path);
    return reached ? node : QVScanNodePtr();
}

QVScanNodePtr QVScanNodeLookup::deepestNodeAtPath(std::string_view path)
{
    return descend(path).first;
}

std::pair<QVScanNodePtr, bool> QVScanNodeLookup::descend(std::string_view path)
{
    if (!root_)
        return {};
    const std::string &rootPath = rootPath_;
    const std::string target = QVStandardizePath(path);
    if (target.empty() || !QVPathIsEqualOrBelow(target, rootPath))
        return {};
    QVScanNode *node = root_.get();
    size_t start = rootPath == "/" ? 1 : rootPath.size() + 1;
    while (start <= target.size() && target != rootPath) {
        const size_t end = std::min(target.find('/', start), target.size());
        QVScanNode *next = childNamed(node, std::string_view(target).substr(start, end - start));
        if (!next)
            return {QVScanNodePtr(node), false};
        node = next;
        start = end + 1;
    }
    return {QVScanNodePtr(node), true};
}

QVScanNode *QVScanNodeLookup::childNamed(QVScanNode *folder, std::string_view name)
{
    if (const auto known = indexes_.find(folder); known != indexes_.end()) {
        const auto it = known->second.find(name);
        return it == known->second.end() ? nullptr : it->second;
    }
    const std::vector<QVScanNode *> places = placesOf(folder);
    size_t total = 0;
    for (QVScanNode *place : places)
        total += place->loadedChildren().size();
    if (total > indexedFolderSize) {
        const NameIndex &index = indexOf(folder);
        const auto it = index.find(name);
        return it == index.end() ? nullptr : it->second;
    }
    for (QVScanNode *place : places) {
        for (QVScanNode *child : place->loadedChildren()) {
            if (answersForName(*child) && child->nameView() == name)
                return child;
        }
    }
    return nullptr;
}

const QVScanNodeLookup::NameIndex &QVScanNodeLookup::indexOf(QVScanNode *folder)
{
    NameIndex &index = indexes_[folder];
    // The first item of a name wins, as in a walk of the places in order.
    for (QVScanNode *place : placesOf(folder)) {
        for (QVScanNode *child : place->loadedChildren()) {
            if (answersForName(*child))
                index.emplace(child->nameView(), child);
        }
    }
    return index;
}
