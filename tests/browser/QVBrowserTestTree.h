#pragma once
// Scan trees for the browser's tests, written as nested items: folder
// sizes are the sums of their children unless given; paths hang below a
// root path (a real temporary folder where a test touches the files).

#include "engine/QVScanNode.h"

#include <string>
#include <vector>

namespace browser_test {

struct Item {
    std::string name;
    uint64_t size = 0; // folders: 0 for the sum of the children
    bool directory = false;
    std::vector<Item> children;
    bool aggregate = false;
    bool virtualNode = false;
};

inline Item file(std::string name, uint64_t size)
{
    return Item{std::move(name), size, false, {}};
}

inline Item dir(std::string name, std::vector<Item> children)
{
    return Item{std::move(name), 0, true, std::move(children)};
}

// A "smaller objects…" group; childless ones carry their own size.
inline Item group(std::vector<Item> children, uint64_t size = 0)
{
    Item item{QVSmallerObjectsName, size, true, std::move(children)};
    item.aggregate = true;
    return item;
}

inline QVScanNodePtr build(const Item &item, const std::string &path)
{
    QVScanNodePtr node = QVScanNode::create(path, item.directory);
    node->setName(item.name);
    node->setAggregate(item.aggregate);
    node->setVirtualNode(item.virtualNode);
    uint64_t sum = 0;
    for (const Item &child : item.children) {
        // A group stands in its folder and carries the folder's path.
        const std::string childPath = child.aggregate ? path : path + "/" + child.name;
        QVScanNodePtr built = build(child, childPath);
        sum += built->size();
        node->addChild(built);
    }
    node->setSize(item.size != 0 ? item.size : sum);
    return node;
}

// The root folder at `path` holding `children`.
inline QVScanNodePtr tree(const std::string &path, std::vector<Item> children)
{
    Item root = dir(path.substr(path.rfind('/') + 1), std::move(children));
    return build(root, path);
}

// `root` made the scan of a mount of a whole file system with these
// figures: the scan stores such a root with the used space as its size.
inline QVScanNodePtr wholeVolume(QVScanNodePtr root, uint64_t capacity, uint64_t free)
{
    root->setVolumeRoot(true);
    root->setVolumeCapacity(capacity);
    root->setVolumeFreeSpace(free);
    if (capacity > free)
        root->setSize(capacity - free);
    return root;
}

// The child of `node` named `name` (first found; null when none).
inline QVScanNodePtr childNamed(const QVScanNodePtr &node, const std::string &name)
{
    for (const QVScanNodePtr &child : node->children())
        if (child->name() == name)
            return child;
    return nullptr;
}

// The names of `nodes`, in order.
inline std::vector<std::string> nodeNames(const QVScanNodeList &nodes)
{
    std::vector<std::string> names;
    for (const QVScanNodePtr &node : nodes)
        names.push_back(node->name());
    return names;
}

} // namespace browser_test
