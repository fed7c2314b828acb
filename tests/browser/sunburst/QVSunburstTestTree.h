#pragma once
// Small scan trees for the chart's tests: folders whose size is the sum of
// their children unless given, files, and children read through a loader
// that counts its calls (the way a tree read from a scan database loads).

#include "engine/QVScanNode.h"

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

namespace sunburst_test {

struct Item {
    std::string name;
    uint64_t size = 0; // 0 for folders: the sum of the children
    bool directory = false;
    std::vector<Item> children;
    bool aggregate = false;
    bool virtualNode = false;
    bool clone = false;
};

inline Item file(std::string name, uint64_t size)
{
    return Item{std::move(name), size, false, {}};
}

inline Item dir(std::string name, std::vector<Item> children)
{
    return Item{std::move(name), 0, true, std::move(children)};
}

inline Item sizedDir(std::string name, uint64_t size, std::vector<Item> children = {})
{
    return Item{std::move(name), size, true, std::move(children)};
}

// Counts loads and remembers whether any ran on the calling (main) thread.
struct LoadLog {
    std::atomic<int> calls{0};
    std::atomic<int> callsOnMainThread{0};
    std::thread::id mainThread = std::this_thread::get_id();
};

// Builds the tree; with a log, every folder's children come from a loader.
inline QVScanNodePtr build(const Item &top, const std::shared_ptr<LoadLog> &log = nullptr)
{
    struct Pending {
        const Item *item;
        QVScanNodePtr node;
    };
    QVScanNodePtr root = QVScanNode::create("/" + top.name, top.directory);
    std::vector<Pending> stack{{&top, root}};
    std::vector<Pending> order;
    while (!stack.empty()) {
        Pending current = stack.back();
        stack.pop_back();
        order.push_back(current);
        const Item &item = *current.item;
        current.node->setAggregate(item.aggregate);
        current.node->setVirtualNode(item.virtualNode);
        current.node->setAPFSClone(item.clone);
        QVScanNodeList children;
        for (const Item &child : item.children) {
            QVScanNodePtr node = QVScanNode::createNamed(child.name, child.directory);
            children.push_back(node);
            stack.push_back({&child, node});
        }
        if (log && item.directory) {
            current.node->setLazyChildrenLoader([children, log] {
                ++log->calls;
                if (std::this_thread::get_id() == log->mainThread)
                    ++log->callsOnMainThread;
                return children;
            });
        } else {
            for (const QVScanNodePtr &child : children)
                current.node->addChild(child);
        }
    }
    // Sizes bottom-up (children come after their parent in `order`): a
    // folder without a size of its own sums its children.
    std::unordered_map<const Item *, uint64_t> sizes;
    for (auto it = order.rbegin(); it != order.rend(); ++it) {
        const Item &item = *it->item;
        uint64_t size = item.size;
        if (size == 0)
            for (const Item &child : item.children)
                size += sizes[&child];
        sizes[&item] = size;
        it->node->setSize(size);
    }
    return root;
}

// The first node named `name` in depth-first order, loading as it goes.
inline QVScanNodePtr find(const QVScanNodePtr &root, const std::string &name)
{
    std::vector<QVScanNodePtr> stack{root};
    while (!stack.empty()) {
        QVScanNodePtr node = stack.back();
        stack.pop_back();
        if (node->name() == name)
            return node;
        const QVScanNodeList children = node->children();
        for (auto it = children.rbegin(); it != children.rend(); ++it)
            stack.push_back(*it);
    }
    return nullptr;
}

} // namespace sunburst_test
