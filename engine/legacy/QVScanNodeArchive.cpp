/*
 * Turns a keyed archive into a scan tree. decode(bytes) reads the property list and the archive,
 * then resolves the top reference "root" and walks the nodes depth first on an explicit stack of
 * frames. Each frame holds a decoded node, its child references, the next one to visit and the
 * children already finished; finishNode links, sorts and stores those children once all are done.
 * Across nodes, seen_ marks each object uid once, issueWorkLeft_ caps issue decoding, and
 * decodingRoot_ stays true only while the first node is read. The first error goes to error_ and
 * reaches the caller only when no tree comes out.
 */
#include "engine/legacy/QVScanNodeArchive.h"

#include "engine/legacy/QVArchiveError.h"
#include "engine/legacy/QVPropertyListReader.h"

#include <algorithm>

namespace {

// The class name every node object must carry; any other name fails decodeNode.
const QString scanNodeClass = QStringLiteral("QVScanNode");

// Issues and issue entries the whole tree may decode, per archive object.
// A real archive stays well below: an issue (one unit, and one per entry:
// its path and message) is a dictionary object with a path string of its
// own.
constexpr uint64_t issueWorkPerObject = 4;

} // namespace

// Each stage fills error itself when it fails, so failures here just return null.
QVScanNodePtr QVScanNodeArchive::decode(QByteArrayView bytes, QVError *error, const QVScanNodeArchiveLimits &limits)
{
    std::optional<QVPropertyListValue> plist = QVPropertyListReader::read(bytes, error, limits.propertyList);
    if (!plist)
        return nullptr;
    std::optional<QVKeyedArchive> archive = QVKeyedArchive::fromPropertyList(*plist, error);
    if (!archive)
        return nullptr;
    return decode(*archive, error, limits.maxTreeDepth);
}

QVScanNodePtr QVScanNodeArchive::decode(const QVKeyedArchive &archive, QVError *error, size_t maxTreeDepth)
{
    QVScanNodeArchive decoder(archive, maxTreeDepth);
    uint64_t root = 0;
    QVScanNodePtr node;
    if (archive.topReference(QStringLiteral("root"), &root, &decoder.error_))
        node = decoder.decodeTree(root);
    if (!node)
        QVSetError(error, decoder.error_);
    return node;
}

// The issue budget scales with the archive: 100 objects allow 400 units. seen_ has one flag per
// object, so pushNode rejects a uid at or beyond objectCount.
QVScanNodeArchive::QVScanNodeArchive(const QVKeyedArchive &archive, size_t maxTreeDepth)
    : archive_(archive), tree_(QVScanTree::make()), maxTreeDepth_(maxTreeDepth), issueWorkLeft_(issueWorkPerObject * archive.objectCount()),
      seen_(archive.objectCount(), false)
{
}

// Depth first: a node is finished (its children ordered and stored) once
// all its children are.
QVScanNodePtr QVScanNodeArchive::decodeTree(uint64_t root)
{
    if (!pushNode(root))
        return nullptr;
    while (true) {
        // Taken fresh each turn because pushNode appends to stack_, which may move every frame;
        // the reference is not touched again after pushNode.
        Frame &frame = stack_.back();
        if (frame.next < frame.childReferences.size()) {
            // next is advanced before pushing, so when control returns to this frame the following
            // child is visited.
            if (!pushNode(frame.childReferences[frame.next++]))
                return nullptr;
            continue;
        }
        finishNode(frame);
        QVScanNodePtr node = std::move(frame.node);
        stack_.pop_back();
        // The root's frame is the last to pop; every earlier finished node goes into its parent's
        // children in visit order.
        if (stack_.empty())
            return node;
        stack_.back().children.push_back(std::move(node));
    }
}

bool QVScanNodeArchive::pushNode(uint64_t uid)
{
    // Checked before the depth limit, so a node referenced twice, including by itself or an
    // ancestor, fails even in a shallow tree, and no loop can run forever.
    if (uid >= seen_.size() || seen_[uid]) {
        QVSetError(&error_, QVArchiveError(QVArchiveErrorUnexpectedContent,
                                           QStringLiteral("scan node %1 appears more than once in the tree").arg(uid)));
        return false;
    }
    seen_[uid] = true;
    // The stack holds the ancestors, so with maxTreeDepth 1 the root pushes at size 0 and any
    // child, at size 1, fails.
    if (stack_.size() >= maxTreeDepth_) {
        QVSetError(&error_, QVArchiveError(QVArchiveErrorLimitExceeded,
                                           QStringLiteral("scan tree deeper than %1 levels").arg(maxTreeDepth_)));
        return false;
    }
    Frame frame;
    frame.node = decodeNode(uid, &frame.childReferences);
    if (!frame.node)
        return false;
    frame.children.reserve(frame.childReferences.size());
    stack_.push_back(std::move(frame));
    return true;
}

void QVScanNodeArchive::finishNode(Frame &frame)
{
    // Every finished child gets its parent, including any the filter below drops. The stable sort
    // keeps archive order among children that QVScanNodeCompare ranks equal, and only the list
    // returned by QVScanNodeFilterEmptyAggregates is stored.
    for (const QVScanNodePtr &child : frame.children)
        child->setParent(frame.node.get());
    std::stable_sort(frame.children.begin(), frame.children.end(),
                     [](const QVScanNodePtr &a, const QVScanNodePtr &b) { return QVScanNodeCompare(*a, *b) < 0; });
    frame.node->setChildren(QVScanNodeFilterEmptyAggregates(frame.children));
    frame.children.clear();
}

// Every coded value of one node but its children, whose references are
// handed back.
QVScanNodePtr QVScanNodeArchive::decodeNode(uint64_t uid, std::vector<uint64_t> *children)
{
    QString className;
    if (!archive_.className(uid, &className, &error_))
        return nullptr;
    if (className != scanNodeClass) {
        QVSetError(&error_, QVArchiveError(QVArchiveErrorUnexpectedContent,
                                           QStringLiteral("object %1 is a \u201c%2\u201d, not a scan node")
                                               .arg(uid)
                                               .arg(className)));
        return nullptr;
    }
    const QVPropertyListValue &object = *archive_.object(uid);
    QVScanNodePtr node;
    // decodeLocation must run first because it creates the node the other steps write into; the
    // chain stops at the first failing step.
    if (!decodeLocation(object, &node) || !decodeFlags(object, *node) || !decodeNumbers(object, *node)
        || !decodeDates(object, *node) || !decodeScanIssues(object, *node)
        || !decodeChildReferences(object, children))
        return nullptr;
    // Cleared only after the first node is fully read; decodeTree always decodes the root first,
    // so root-only values come from it alone.
    decodingRoot_ = false;
    return node;
}

// URL and directory make the node; a coded name replaces the one taken
// from the URL.
bool QVScanNodeArchive::decodeLocation(const QVPropertyListValue &object, QVScanNodePtr *node)
{
    std::optional<uint64_t> urlReference;
    std::optional<uint64_t> nameReference;
    std::string path;
    bool directory = false;
    QString name;
    // URL and name are optional references, and without a URL the node is made from an empty path;
    // the first failing read stops the rest.
    if (!archive_.memberReference(object, QStringLiteral("URL"), &urlReference, &error_)
        || (urlReference && !archive_.decodeURL(*urlReference, &path, &error_))
        || !archive_.memberBool(object, QStringLiteral("directory"), &directory, &error_)
        || !archive_.memberReference(object, QStringLiteral("name"), &nameReference, &error_)
        || (nameReference && !archive_.decodeString(*nameReference, &name, &error_)))
        return false;
    *node = QVScanNode::create(*tree_, path, directory);
    // Only a coded name overrides; an absent one leaves the name the node got from create.
    if (nameReference)
        (*node)->setName(name.toStdString());
    return true;
}

bool QVScanNodeArchive::decodeFlags(const QVPropertyListValue &object, QVScanNode &node)
{
    struct Flag {
        const char *key;
        void (QVScanNode::*set)(bool);
    };
    static constexpr Flag flags[] = {
        {"package", &QVScanNode::setPackage},
        {"aggregate", &QVScanNode::setAggregate},
        {"volumeRoot", &QVScanNode::setVolumeRoot},
        {"virtualNode", &QVScanNode::setVirtualNode},
        {"APFSClone", &QVScanNode::setAPFSClone},
        {"cloneAllocationElsewhere", &QVScanNode::setCloneAllocationElsewhere},
    };
    // Each key is read and its setter called with the result, in table order; the first failing
    // read stops the rest.
    for (const Flag &flag : flags) {
        bool value = false;
        if (!archive_.memberBool(object, QLatin1String(flag.key), &value, &error_))
            return false;
        (node.*flag.set)(value);
    }
    return true;
}

// 64-bit unsigned values are coded as signed ones: the bits carry over.
bool QVScanNodeArchive::decodeNumbers(const QVPropertyListValue &object, QVScanNode &node)
{
    struct Number {
        const char *key;
        void (QVScanNode::*set)(uint64_t);
    };
    static constexpr Number numbers[] = {
        {"size", &QVScanNode::setSize},
        {"cloneSharedSize", &QVScanNode::setCloneSharedSize},
        {"volumeCapacity", &QVScanNode::setVolumeCapacity},
        {"volumeFreeSpace", &QVScanNode::setVolumeFreeSpace},
        {"volumeAvailableSpace", &QVScanNode::setVolumeAvailableSpace},
        {"sourceFingerprint", &QVScanNode::setSourceFingerprint},
        {"sourceItemCount", &QVScanNode::setSourceItemCount},
    };
    for (const Number &number : numbers) {
        int64_t value = 0;
        // Cast back to uint64_t below, keeping the bits, so a coded -1 becomes
        // 18446744073709551615.
        if (!archive_.memberInt64(object, QLatin1String(number.key), &value, &error_))
            return false;
        // Only the root's values are the scan's (on its tree); other
        // nodes keep their own size and clone size.
        const bool own = number.set == &QVScanNode::setSize || number.set == &QVScanNode::setCloneSharedSize;
        // Trace: size is always set, and cloneSharedSize only when nonzero. The volume figures,
        // fingerprint and item count are set only on the root and only when nonzero. A child
        // coding volumeCapacity 500 keeps its default, and a root coding sourceItemCount 0 is left
        // untouched.
        if ((own && (value != 0 || number.set == &QVScanNode::setSize)) || (!own && decodingRoot_ && value != 0))
            (node.*number.set)(uint64_t(value));
    }
    return true;
}

bool QVScanNodeArchive::decodeOptionalDate(const QVPropertyListValue &object, const QString &key,
                                           std::optional<double> *date)
{
    // Reset first, so an absent key leaves the caller with no date.
    date->reset();
    std::optional<uint64_t> reference;
    if (!archive_.memberReference(object, key, &reference, &error_))
        return false;
    if (!reference)
        return true;
    double seconds = 0;
    if (!archive_.decodeDate(*reference, &seconds, &error_))
        return false;
    *date = seconds;
    return true;
}

bool QVScanNodeArchive::decodeDates(const QVPropertyListValue &object, QVScanNode &node)
{
    std::optional<double> scanDate;
    std::optional<double> modificationDate;
    if (!decodeOptionalDate(object, QStringLiteral("scanDate"), &scanDate)
        || !decodeOptionalDate(object, QStringLiteral("modificationDate"), &modificationDate))
        return false;
    // scanDate belongs to the scan and is taken only from the root; modificationDate is set on
    // every node, to nothing when absent.
    if (scanDate && decodingRoot_)
        node.setScanDate(scanDate);
    node.setModificationDate(modificationDate);
    return true;
}

bool QVScanNodeArchive::decodeScanIssues(const QVPropertyListValue &object, QVScanNode &node)
{
    std::optional<uint64_t> reference;
    if (!archive_.memberReference(object, QStringLiteral("scanIssues"), &reference, &error_))
        return false;
    if (!reference)
        return true;
    std::vector<uint64_t> elements;
    if (!archive_.decodeArray(*reference, &elements, &error_))
        return false;
    std::vector<QVScanIssue> issues;
    issues.reserve(elements.size());
    for (uint64_t element : elements) {
        QVScanIssue issue;
        // One unit per issue, charged before its dictionary is read, so an oversized list stops
        // early. Non-root nodes pay for and decode their issues too, then drop them at the check
        // below.
        if (!spendIssueWork(1) || !decodeScanIssue(element, &issue))
            return false;
        issues.push_back(std::move(issue));
    }
    // An empty list leaves the root's issues unset.
    if (!issues.empty() && decodingRoot_)
        node.setScanIssues(std::move(issues));
    return true;
}

// A dictionary of strings; "path" and "message" are used.
bool QVScanNodeArchive::decodeScanIssue(uint64_t uid, QVScanIssue *issue)
{
    std::vector<std::pair<uint64_t, uint64_t>> entries;
    // Each dictionary entry costs one more unit. Keys and values must all decode as strings; keys
    // other than the two read here are accepted and ignored.
    if (!archive_.decodeDictionary(uid, &entries, &error_) || !spendIssueWork(entries.size()))
        return false;
    for (const auto &[keyReference, valueReference] : entries) {
        QString key;
        QString value;
        if (!archive_.decodeString(keyReference, &key, &error_)
            || !archive_.decodeString(valueReference, &value, &error_))
            return false;
        if (key == QLatin1String("path"))
            issue->path = value.toStdString();
        else if (key == QLatin1String("message"))
            issue->message = value;
    }
    return true;
}

bool QVScanNodeArchive::spendIssueWork(uint64_t units)
{
    // Comparing before subtracting keeps the budget from wrapping: with 2 units left, a request of
    // 3 fails and leaves it at 2.
    if (units <= issueWorkLeft_) {
        issueWorkLeft_ -= units;
        return true;
    }
    QVSetError(&error_, QVArchiveError(QVArchiveErrorLimitExceeded,
                                       QStringLiteral("more scan issues than an archive of %1 objects can hold")
                                           .arg(archive_.objectCount())));
    return false;
}

bool QVScanNodeArchive::decodeChildReferences(const QVPropertyListValue &object, std::vector<uint64_t> *children)
{
    // Cleared first, so a node without "children" becomes a leaf with an empty list.
    children->clear();
    std::optional<uint64_t> reference;
    if (!archive_.memberReference(object, QStringLiteral("children"), &reference, &error_))
        return false;
    return !reference || archive_.decodeArray(*reference, children, &error_);
}
