#pragma once
// Puts items in the Delete Queue (the browser's or its controller) and
// waits for the queue's answer: for a saved scan the queue reads the
// folders on the way on a pool first, and answers on the main thread.

#include "support/QVTestSupport.h"
#include "cleanup/QVMoveHandler.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace qvtest {

template <class Queue>
std::vector<bool> collectNow(Queue &queue, const std::vector<std::string> &paths)
{
    auto answers = std::make_shared<std::optional<std::vector<bool>>>();
    queue.collectURLs(paths, [answers](const std::vector<bool> &given) { *answers = given; });
    spinUntil([answers] { return answers->has_value(); });
    return answers->value_or(std::vector<bool>(paths.size(), false));
}

template <class Queue>
bool collectNow(Queue &queue, const std::string &path)
{
    return collectNow(queue, std::vector<std::string>{path}).front();
}

// Hands `nodes` to a move handler and waits for the nodes it accepted.
inline QVScanNodeList moveNow(const QVMoveHandler &handler, const QVScanNodeList &nodes)
{
    auto accepted = std::make_shared<std::optional<QVScanNodeList>>();
    handler(nodes, [accepted](const QVScanNodeList &given) { *accepted = given; });
    spinUntil([accepted] { return accepted->has_value(); });
    return accepted->value_or(QVScanNodeList());
}

} // namespace qvtest
