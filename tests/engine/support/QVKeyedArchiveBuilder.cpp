/*
 * Assembles a keyed archive object by object in a deque, where each object's UID is its index and
 * references between objects are UID values. UID 0 holds "$null", so a reference of 0 means no
 * object. The typed helpers append their parts first and the object that refers to them last, and
 * they reuse one class description per class name. addNode codes a whole scan tree in two passes,
 * and archive() wraps the object list with the top-level keys.
 */
#include "support/QVKeyedArchiveBuilder.h"

#include <unordered_map>

namespace {

using Value = QVPropertyListValue;

// Node names and issue paths are byte strings and are read as UTF-8.
QString fromBytes(const std::string &bytes)
{
    return QString::fromUtf8(bytes.data(), qsizetype(bytes.size()));
}

} // namespace

QVKeyedArchiveBuilder::QVKeyedArchiveBuilder()
{
    objects_.push_back(Value::string(QStringLiteral("$null")));
}

// Returns the new index, so UIDs count up from 1 after "$null". The deque keeps references from
// object() valid across later push_back calls.
uint64_t QVKeyedArchiveBuilder::add(QVPropertyListValue object)
{
    objects_.push_back(std::move(object));
    return objects_.size() - 1;
}

QVPropertyListValue &QVKeyedArchiveBuilder::object(uint64_t uid)
{
    // at() throws std::out_of_range for a UID not yet added.
    return objects_.at(uid);
}

uint64_t QVKeyedArchiveBuilder::addString(const QString &text)
{
    return add(Value::string(text));
}

uint64_t QVKeyedArchiveBuilder::classReference(const QString &className)
{
    // Class descriptions are found by a linear search and added once per name.
    for (const auto &[name, uid] : classes_)
        if (name == className)
            return uid;
    Value::Array hierarchy{Value::string(className)};
    // "NSMutableArray" gives ["NSMutableArray", "NSArray", "NSObject"], since mid(9) drops the
    // nine letters of "NSMutable". Any other name gives [name, "NSObject"].
    if (className.startsWith(QLatin1String("NSMutable")))
        hierarchy.push_back(Value::string(QStringLiteral("NS") + className.mid(9)));
    hierarchy.push_back(Value::string(QStringLiteral("NSObject")));
    const uint64_t uid = add(Value::dictionary({
        {QStringLiteral("$classname"), Value::string(className)},
        {QStringLiteral("$classes"), Value::array(std::move(hierarchy))},
    }));
    classes_.emplace_back(className, uid);
    return uid;
}

uint64_t QVKeyedArchiveBuilder::addInstance(const QString &className, QVPropertyListValue::Dictionary members)
{
    // "$class" goes after the given members, and a newly added class description gets a lower UID
    // than the instance.
    members.emplace_back(QStringLiteral("$class"), reference(classReference(className)));
    return add(Value::dictionary(std::move(members)));
}

uint64_t QVKeyedArchiveBuilder::addDate(double secondsSince1970)
{
    // NS.time holds seconds counted from Value::referenceDateOffset, so that offset is subtracted
    // from the 1970-based time.
    return addInstance(QStringLiteral("NSDate"),
                       {{QStringLiteral("NS.time"), Value::real(secondsSince1970 - Value::referenceDateOffset)}});
}

uint64_t QVKeyedArchiveBuilder::addFileURL(const std::string &path, bool directory)
{
    QByteArray encoded = QByteArray(path.data(), qsizetype(path.size())).toPercentEncoding("/!$&'()*+,;=:@");
    if (directory && !encoded.endsWith('/'))
        encoded.append('/');
    // Base 0 refers to "$null", which makes the URL absolute.
    return addURL(QStringLiteral("file://") + QString::fromLatin1(encoded), 0);
}

uint64_t QVKeyedArchiveBuilder::addURL(const QString &relative, uint64_t base)
{
    // The text is added before the instance, so its UID is lower.
    const uint64_t text = addString(relative);
    return addInstance(QStringLiteral("NSURL"), {
                                                    {QStringLiteral("NS.base"), reference(base)},
                                                    {QStringLiteral("NS.relative"), reference(text)},
                                                });
}

uint64_t QVKeyedArchiveBuilder::addArray(const std::vector<uint64_t> &elements)
{
    Value::Array references;
    for (uint64_t element : elements)
        references.push_back(reference(element));
    return addInstance(QStringLiteral("NSArray"), {{QStringLiteral("NS.objects"), Value::array(std::move(references))}});
}

uint64_t QVKeyedArchiveBuilder::addDictionary(const std::vector<std::pair<uint64_t, uint64_t>> &entries)
{
    // Keys and values go into two parallel arrays in entry order, so key i pairs with value i.
    Value::Array keys;
    Value::Array values;
    for (const auto &[key, value] : entries) {
        keys.push_back(reference(key));
        values.push_back(reference(value));
    }
    return addInstance(QStringLiteral("NSDictionary"), {
                                                           {QStringLiteral("NS.keys"), Value::array(std::move(keys))},
                                                           {QStringLiteral("NS.objects"), Value::array(std::move(values))},
                                                       });
}

uint64_t QVKeyedArchiveBuilder::addNode(const QVScanNode &root)
{
    // Give every node its UID first (pre-order), then code each one with
    // the UIDs of its children.
    std::vector<const QVScanNode *> order;
    std::unordered_map<const QVScanNode *, uint64_t> uids;
    std::vector<const QVScanNode *> stack{&root};
    while (!stack.empty()) {
        const QVScanNode *node = stack.back();
        stack.pop_back();
        order.push_back(node);
        // The empty placeholder reserves the UID, so a parent can refer to children coded later.
        // Objects that nodeMembers adds (strings, URLs, arrays) get UIDs after all the nodes.
        uids[node] = add(Value());
        const QVScanNodeSpan children = node->storedChildren();
        // Children are pushed in reverse so the first child pops next, giving pre-order. For root
        // R with children A (which has child A1) and B, the UIDs are n for R, n+1 for A, n+2 for
        // A1 and n+3 for B.
        for (auto it = children.end(); it != children.begin();)
            stack.push_back(*--it);
    }
    nodeReferences_.clear();
    for (const QVScanNode *node : order) {
        std::vector<uint64_t> children;
        for (const QVScanNode *child : node->storedChildren())
            children.push_back(uids.at(child));
        const uint64_t uid = uids.at(node);
        // The placeholder is replaced once nodeMembers has appended its own objects.
        objects_[uid] = Value::dictionary(nodeMembers(*node, children, node == &root));
        // Filled in the same pre-order as the UIDs were reserved, replacing any earlier addNode's
        // list.
        nodeReferences_.push_back(uid);
    }
    return uids.at(&root);
}

// The facts of the scan as a whole are coded on the root alone, as the
// program that wrote such archives did.
QVPropertyListValue::Dictionary QVKeyedArchiveBuilder::nodeMembers(const QVScanNode &node,
                                                                   const std::vector<uint64_t> &children, bool root)
{
    std::vector<uint64_t> issues;
    // Only the root codes scan issues. Each issue adds its own "path" and "message" key strings
    // rather than sharing them.
    for (const QVScanIssue &issue : root ? node.scanIssues() : std::vector<QVScanIssue>()) {
        const uint64_t pathKey = addString(QStringLiteral("path"));
        const uint64_t messageKey = addString(QStringLiteral("message"));
        issues.push_back(addDictionary({{pathKey, addString(fromBytes(issue.path))},
                                        {messageKey, addString(issue.message)}}));
    }
    // A missing date refers to UID 0, "$null".
    const auto date = [this](std::optional<double> value) { return reference(value ? addDate(*value) : 0); };
    const auto number = [](uint64_t value) { return Value::integer(int64_t(value)); };
    // Volume and source figures are coded as 0 on every node except the root.
    const auto fact = [root](uint64_t value) { return Value::integer(root ? int64_t(value) : 0); };
    return {
        {QStringLiteral("$class"), reference(classReference(QStringLiteral("QVScanNode")))},
        {QStringLiteral("name"), reference(addString(fromBytes(node.name())))},
        {QStringLiteral("URL"), reference(addFileURL(node.url(), node.isDirectory()))},
        {QStringLiteral("size"), number(node.size())},
        {QStringLiteral("directory"), Value::boolean(node.isDirectory())},
        {QStringLiteral("package"), Value::boolean(node.isPackage())},
        {QStringLiteral("aggregate"), Value::boolean(node.isAggregate())},
        {QStringLiteral("volumeRoot"), Value::boolean(node.isVolumeRoot())},
        {QStringLiteral("virtualNode"), Value::boolean(node.isVirtualNode())},
        {QStringLiteral("APFSClone"), Value::boolean(node.isAPFSClone())},
        {QStringLiteral("cloneAllocationElsewhere"), Value::boolean(node.cloneAllocationElsewhere())},
        {QStringLiteral("cloneSharedSize"), number(node.cloneSharedSize())},
        {QStringLiteral("volumeCapacity"), fact(node.volumeCapacity())},
        {QStringLiteral("volumeFreeSpace"), fact(node.volumeFreeSpace())},
        {QStringLiteral("volumeAvailableSpace"), fact(node.volumeAvailableSpace())},
        {QStringLiteral("sourceFingerprint"), fact(node.sourceFingerprint())},
        {QStringLiteral("sourceItemCount"), fact(node.sourceItemCount())},
        {QStringLiteral("scanDate"), date(root ? node.scanDate() : std::nullopt)},
        {QStringLiteral("modificationDate"), date(node.modificationDate())},
        {QStringLiteral("scanIssues"), reference(addArray(issues))},
        {QStringLiteral("children"), reference(addArray(children))},
    };
}

QVPropertyListValue QVKeyedArchiveBuilder::archive(uint64_t root) const
{
    // The builder's objects are copied into the result, so the builder can go on changing
    // afterwards.
    return Value::dictionary({
        {QStringLiteral("$archiver"), Value::string(QStringLiteral("NSKeyedArchiver"))},
        {QStringLiteral("$version"), Value::integer(100000)},
        {QStringLiteral("$top"), Value::dictionary({{QStringLiteral("root"), reference(root)}})},
        {QStringLiteral("$objects"), Value::array(Value::Array(objects_.begin(), objects_.end()))},
    });
}
