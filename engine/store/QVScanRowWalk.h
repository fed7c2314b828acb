#pragma once
// Every row of a scan tree in depth-first pre-order, walked with an explicit
// stack (trees can be far deeper than the native stack allows), each with
// what the scan database stores of it beside the node's own fields: its
// path, lower-cased extension and cleanup kind.
//
// A walked node's path is its parent's plus "/" + name, built in place on
// the parent's bytes instead of climbing to the root for every row, and its
// kind follows from its folder's location (QVCleanupLocation) instead of the
// whole path being read again: each row costs the length of its name, at any
// depth. A node with a URL of its own (a root, a "smaller objects…" group
// carrying its folder's URL, a synthetic entry) or one listed under another
// node than its parent keeps exactly what url() says.

#include "engine/QVScanNode.h"
#include "engine/store/QVCleanupLocation.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct QVScanRow {
    const QVScanNode &node;
    std::string_view path;
    std::string_view extension; // lower-cased; empty for a folder
    const char *cleanupKind;    // null for none
};

class QVScanRowWalk {
public:
    // Calls `visit(row, parent's answer)` for every row; the root's parent
    // answer is 0. `visit` answers what its children get as their parent's,
    // or nothing to stop the walk, which then returns false. A row's views
    // are valid during the call.
    template <class Visit>
    bool run(const QVScanNode &root, Visit visit);

    // The lower-cased extension of the item at `path` (of its last part)
    // in `out`; empty for a folder.
    static void lowercasedExtension(const QVScanNode &node, std::string_view path, std::string &out);

private:
    // A node whose children are being walked. Its path is the bytes
    // [pathStart, pathStart + pathLength) of `path_`.
    struct Frame {
        const QVScanNode *node;
        QVScanNodeSpan children;
        size_t next;
        int64_t answer;
        size_t pathStart;
        size_t pathLength;
        QVCleanupLocation location; // the node's, as the folder of its children
    };
    // The row of `child`, listed in `parent`'s children; `derived` tells
    // whether its path is the parent's plus its name.
    QVScanRow childRow(const Frame &parent, const QVScanNode &child, bool &derived);
    QVScanRow ownRow(const QVScanNode &node, size_t pathStart);

    std::string path_;
    std::string extension_;
};

template <class Visit>
bool QVScanRowWalk::run(const QVScanNode &root, Visit visit)
{
    path_ = root.url();
    const std::optional<int64_t> rootAnswer = visit(ownRow(root, 0), int64_t(0));
    if (!rootAnswer)
        return false;
    std::vector<Frame> stack;
    stack.push_back({&root, root.loadedChildren(), 0, *rootAnswer, 0, path_.size(),
                     QVCleanupLocation::ofFolder(path_)});
    while (!stack.empty()) {
        Frame &frame = stack.back();
        if (frame.next == frame.children.size()) {
            stack.pop_back();
            continue;
        }
        const QVScanNode *node = frame.children[frame.next++];
        if (!node)
            continue;
        bool derived = false;
        const QVScanRow row = childRow(frame, *node, derived);
        const std::optional<int64_t> answer = visit(row, frame.answer);
        if (!answer)
            return false;
        const QVScanNodeSpan children = node->loadedChildren();
        if (children.empty())
            continue;
        const size_t start = size_t(row.path.data() - path_.data());
        QVCleanupLocation location = derived ? frame.location.inside(node->nameView())
                                             : QVCleanupLocation::ofFolder(row.path);
        // `frame` is not used after this.
        stack.push_back({node, children, 0, *answer, start, row.path.size(), std::move(location)});
    }
    return true;
}
