#pragma once
// Decodes the scan tree of a legacy scan file: a keyed archive whose top
// object "root" is a QVScanNode. Each node object codes "name", "URL",
// "size", "directory", "package", "aggregate", "volumeRoot",
// "virtualNode", "APFSClone", "cloneAllocationElsewhere",
// "cloneSharedSize", "volumeCapacity", "volumeFreeSpace",
// "volumeAvailableSpace", "sourceFingerprint", "sourceItemCount",
// "scanDate", "modificationDate", "scanIssues" and "children".
//
// A node without a name is named after its URL. The children of every
// decoded node know their parent and are stored without empty aggregates,
// in sibling order; nothing is grouped. Only the classes a scan tree holds
// are accepted, and a node may appear only once in the tree (which also
// rules out loops). The tree is decoded with an explicit stack, so any
// depth up to the limit is fine. Scan issue lists are the one part that
// nodes may share (an archiver may store one empty list for all of them),
// so the issues decoded for the whole tree are limited by the archive's
// size: shared lists cannot make a small file decode into millions.

#include "engine/legacy/QVKeyedArchive.h"
#include "engine/legacy/QVPropertyListLimits.h"
#include "engine/QVScanNode.h"
#include "platform/QVError.h"

#include <QByteArrayView>

#include <optional>
#include <vector>

struct QVScanNodeArchiveLimits {
    QVPropertyListLimits propertyList;
    // Deepest tree accepted (the root is at depth 1).
    size_t maxTreeDepth = size_t(1) << 20;
};

class QVScanNodeArchive {
public:
    // The root node of the archive in `bytes` (binary or XML property
    // list), or null with `error` filled.
    static QVScanNodePtr decode(QByteArrayView bytes, QVError *error, const QVScanNodeArchiveLimits &limits = {});
    // The same, from an archive already read.
    static QVScanNodePtr decode(const QVKeyedArchive &archive, QVError *error, size_t maxTreeDepth);

private:
    struct Frame {
        QVScanNodePtr node;
        std::vector<uint64_t> childReferences;
        size_t next = 0;
        QVScanNodeList children;
    };

    QVScanNodeArchive(const QVKeyedArchive &archive, size_t maxTreeDepth);
    QVScanNodePtr decodeTree(uint64_t root);
    bool pushNode(uint64_t uid);
    void finishNode(Frame &frame);
    QVScanNodePtr decodeNode(uint64_t uid, std::vector<uint64_t> *children);
    bool decodeLocation(const QVPropertyListValue &object, QVScanNodePtr *node);
    bool decodeFlags(const QVPropertyListValue &object, QVScanNode &node);
    bool decodeNumbers(const QVPropertyListValue &object, QVScanNode &node);
    bool decodeDates(const QVPropertyListValue &object, QVScanNode &node);
    bool decodeOptionalDate(const QVPropertyListValue &object, const QString &key, std::optional<double> *date);
    bool decodeScanIssues(const QVPropertyListValue &object, QVScanNode &node);
    bool decodeScanIssue(uint64_t uid, QVScanIssue *issue);
    // Takes `units` (an issue, or an entry of one) from the issue budget.
    bool spendIssueWork(uint64_t units);
    bool decodeChildReferences(const QVPropertyListValue &object, std::vector<uint64_t> *children);

    const QVKeyedArchive &archive_;
    // Every node decoded belongs to one tree; the facts of the scan as a
    // whole (its date, the volume's figures, its issues) are the root's.
    QVScanTreeRef tree_;
    bool decodingRoot_ = true;
    size_t maxTreeDepth_;
    QVError error_;
    uint64_t issueWorkLeft_;
    std::vector<bool> seen_;
    std::vector<Frame> stack_;
};
