#pragma once
// The questions of QVScanData answered from a scan tree in memory. Each
// walks the subtree below a node, the node included, depth first in its
// children's order, as a scan database writes its rows, with an explicit
// stack (a tree may be tens of thousands of folders deep), loading
// children not read yet; each answer is what the scan database answers for
// the same scan, before QVScanData puts lists in their order. A walk stops
// early, with what it found, once `cancelled` is raised.
//
// Callable from any thread.

#include "engine/QVScanData.h"

class QVScanTreeAnswers {
public:
    // The counted files, in walk order.
    static QVScanNodeList countedFiles(const QVScanNodePtr &node, const QVCancellationFlag *cancelled);
    // The counted files whose extension QVScanData::filesMatchingExtensions()
    // takes, in walk order.
    static QVScanNodeList filesMatchingExtensions(const QVScanNodePtr &node, const std::vector<std::string> &included,
                                                  const std::vector<std::string> &excluded);
    // False once cancelled.
    static bool forEachCountedFile(const QVScanNodePtr &node,
                                   const std::function<void(const QVScanData::CountedFile &)> &block,
                                   const QVCancellationFlag *cancelled);
    // None once cancelled.
    static std::optional<QVScanData::SubtreeSummary> subtreeSummary(const QVScanNodePtr &node,
                                                                    const QVCancellationFlag *cancelled);
    // The cleanup candidates, in walk order.
    static QVScanNodeList cleanupCandidates(const QVScanNodePtr &node, const QVCancellationFlag *cancelled);
    static std::optional<double> newestModificationDate(const QVScanNode &node);
    // Of children at hand.
    static QVScanStore::ChildSizes childSizes(const QVScanNode &node);
    static bool forEachItem(const QVScanNodePtr &node, const QVScanStore::NodeBlock &block, QVError *error);
    static QVScanNodePtr nodeAtPath(const QVScanNodePtr &root, std::string_view path);

    // The lower-cased extension the scan database keeps for a file's path.
    static std::string extensionOf(const QVScanNode &file);
};
