#pragma once
// Test-only: builds keyed archives ("$archiver", "$version", "$top",
// "$objects") the way the old scan files were written, including whole
// scan trees. Objects can be changed after they were added, so tests can
// break an archive in one precise place.

#include "engine/legacy/QVPropertyListValue.h"
#include "engine/QVScanNode.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class QVKeyedArchiveBuilder {
public:
    QVKeyedArchiveBuilder();

    // Appends an object to "$objects"; answers its UID.
    uint64_t add(QVPropertyListValue object);
    // An object to change; the reference stays valid while others are added.
    QVPropertyListValue &object(uint64_t uid);
    size_t objectCount() const { return objects_.size(); }

    uint64_t addString(const QString &text);
    // The class description object of `className` (added once).
    uint64_t classReference(const QString &className);
    // An instance: a dictionary with "$class" and the given members.
    uint64_t addInstance(const QString &className, QVPropertyListValue::Dictionary members);
    uint64_t addDate(double secondsSince1970);
    // A file URL of a byte path, percent-encoded, "/"-terminated for folders.
    uint64_t addFileURL(const std::string &path, bool directory);
    // A URL of the given text relative to `base` (0 for none).
    uint64_t addURL(const QString &relative, uint64_t base);
    uint64_t addArray(const std::vector<uint64_t> &elements);
    uint64_t addDictionary(const std::vector<std::pair<uint64_t, uint64_t>> &entries);

    // Codes a scan tree (its stored children; loaders are not run) with
    // every coded key of a node. Answers the root's UID.
    uint64_t addNode(const QVScanNode &root);
    // UIDs of the nodes coded by the last addNode, in pre-order.
    const std::vector<uint64_t> &nodeReferences() const { return nodeReferences_; }

    // The archive's property list, "$top" referring to `root` as "root".
    QVPropertyListValue archive(uint64_t root) const;

    static QVPropertyListValue reference(uint64_t uid) { return QVPropertyListValue::uid(uid); }

private:
    QVPropertyListValue::Dictionary nodeMembers(const QVScanNode &node, const std::vector<uint64_t> &children, bool root);

    std::deque<QVPropertyListValue> objects_;
    std::vector<std::pair<QString, uint64_t>> classes_;
    std::vector<uint64_t> nodeReferences_;
};
