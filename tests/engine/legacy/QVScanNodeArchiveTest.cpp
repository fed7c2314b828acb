/*
 * Tests for decoding scan trees from keyed archives, written as binary or XML property lists. Each
 * test builds objects with QVKeyedArchiveBuilder, usually from a QVScanNode tree through addNode.
 * It then edits the builder's objects by uid, archives from a chosen root uid and decodes the
 * bytes. Decoded trees are checked for the expected content and child order, names taken from
 * URLs, URL resolution, tolerance of nil values, depth and issue limits, and the error domain and
 * code for malformed input.
 */
#include "engine/legacy/QVArchiveError.h"
#include "engine/legacy/QVScanNodeArchive.h"
#include "support/QVKeyedArchiveBuilder.h"
#include "support/QVPropertyListWriter.h"
#include "support/QVScanTreeComparison.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

namespace {

using Value = QVPropertyListValue;
using Writer = QVPropertyListWriter;

// Used both as a file name inside URLs and as an expected node name, so names taken from URLs must
// keep multi-byte characters intact.
const std::string cameraName = "\xF0\x9F\x93\xB7 photo.jpg"; // U+1F4F7: a surrogate pair in UTF-16

// Builds a node from a URL, a directory flag and a size; every other property keeps its default.
QVScanNodePtr node(const std::string &url, bool directory, uint64_t size)
{
    QVScanNodePtr n = QVScanNode::create(url, directory);
    n->setSize(size);
    return n;
}

// A small tree that uses every coded key. `archived` is the tree as it is
// written: children out of order and an empty aggregate among them;
// otherwise the tree as decoding must produce it.
QVScanNodePtr sampleTree(bool archived)
{
    // 20000 is the sum of the direct children's sizes: 10000 + 6000 + 2000 + 0 + 1500 + 500, with
    // the empty aggregate adding 0.
    QVScanNodePtr root = node("/Volumes/Data", true, 20000);
    root->setVolumeRoot(true);
    root->setVolumeCapacity(1000000000000);
    root->setVolumeFreeSpace(500000000000);
    root->setVolumeAvailableSpace(600000000000);
    root->setSourceFingerprint(0xFEDCBA9876543210); // above INT64_MAX: coded as a negative number
    root->setSourceItemCount(42);
    // The quarter second checks that fractional scan dates survive decoding.
    root->setScanDate(1700000000.25);
    // The second issue path holds non-ASCII UTF-8 bytes, so issue paths must not be limited to
    // ASCII.
    root->setScanIssues({{"/Volumes/Data/locked", QStringLiteral("Permission denied")},
                         {"/Volumes/Data/\xC3\xA9t\xC3\xA9", QStringLiteral("Operation not permitted")}});

    QVScanNodePtr docs = node("/Volumes/Data/My Docs", true, 6000);
    docs->setModificationDate(1690000000.5);
    // Both reports have size 3000, so only their names order them. The expected order puts "report
    // 2" before "report 10", which plain character comparison would reverse.
    QVScanNodePtr report2 = node("/Volumes/Data/My Docs/report 2.txt", false, 3000);
    report2->setModificationDate(1680000000);
    QVScanNodePtr report10 = node("/Volumes/Data/My Docs/report 10.txt", false, 3000);
    // Size 0, so it is expected last among the children of My Docs.
    QVScanNodePtr photo = node("/Volumes/Data/My Docs/" + cameraName, false, 0);
    QVScanNodePtr app = node("/Volumes/Data/Tool.app", true, 2000);
    app->setPackage(true);
    // A zero-size clone is expected after Tool.app (2000) but before the aggregate of 1500,
    // because aggregates sort after ordinary nodes.
    QVScanNodePtr clone = node("/Volumes/Data/clone.img", false, 0);
    clone->setAPFSClone(true);
    clone->setCloneAllocationElsewhere(true);
    clone->setCloneSharedSize(4096);
    // The node's size of 10000 is not the sum of its ten 1-byte children. The decoded tree must
    // still keep all ten without grouping them.
    QVScanNodePtr many = node("/Volumes/Data/many", true, 10000);
    for (int i = 0; i < 10; ++i)
        many->addChild(node("/Volumes/Data/many/f" + std::to_string(i), false, 1));
    // The aggregate and the virtual node reuse the root's URL and are told apart only by their
    // names and flags.
    QVScanNodePtr group = node("/Volumes/Data", true, 1500);
    group->setName(QVSmallerObjectsName);
    group->setAggregate(true);
    // A zero-size aggregate that appears only in the archived form; decoding is expected to drop
    // it.
    QVScanNodePtr emptyGroup = node("/Volumes/Data", true, 0);
    emptyGroup->setName(QVSmallerObjectsName);
    emptyGroup->setAggregate(true);
    QVScanNodePtr hidden = node("/Volumes/Data", false, 500);
    hidden->setName(QVHiddenSpaceName);
    hidden->setVirtualNode(true);

    // The archived form lists children out of order and includes emptyGroup. The other branch is
    // the exact order decoding must produce.
    if (archived) {
        for (const QVScanNodePtr &child : {report10, photo, report2})
            docs->addChild(child);
        for (const QVScanNodePtr &child : {hidden, clone, group, docs, emptyGroup, app, many})
            root->addChild(child);
    } else {
        for (const QVScanNodePtr &child : {report2, report10, photo})
            docs->addChild(child);
        for (const QVScanNodePtr &child : {many, docs, app, clone, group, hidden})
            root->addChild(child);
    }
    return root;
}

// Archives the builder's objects with the given uid as the root and writes them as XML or binary.
QByteArray archiveBytes(const QVKeyedArchiveBuilder &builder, uint64_t root, bool xml)
{
    const Value plist = builder.archive(root);
    return xml ? Writer::toXML(plist) : Writer::toBinary(plist);
}

// Default limits are used unless a test passes its own.
QVScanNodePtr decode(const QByteArray &bytes, QVError *error = nullptr, const QVScanNodeArchiveLimits &limits = {})
{
    return QVScanNodeArchive::decode(bytes, error, limits);
}

// Walks the tree with an explicit stack rather than recursion. It checks that every node reports
// its children as loaded and that each child's parent pointer is the node that lists it.
void expectParentsAndLoaded(const QVScanNodePtr &root)
{
    std::vector<QVScanNodePtr> stack{root};
    while (!stack.empty()) {
        QVScanNodePtr n = stack.back();
        stack.pop_back();
        EXPECT_TRUE(n->childrenLoaded()) << n->url();
        for (const QVScanNodePtr &child : n->children()) {
            EXPECT_EQ(child->parent(), n.get()) << child->url();
            stack.push_back(child);
        }
    }
}

// Follows the UID reference stored under the key and returns the referenced object, so a test can
// edit a member such as the children array in place.
Value &member(QVKeyedArchiveBuilder &b, uint64_t object, const char *key)
{
    return b.object(b.object(object).value(QLatin1String(key))->toUID());
}

} // namespace

TEST(QVScanNodeArchive, DecodesEveryKeyFromBinaryAndXMLArchives)
{
    // A new builder is filled for each format, so the two passes do not share objects.
    for (bool xml : {false, true}) {
        SCOPED_TRACE(xml ? "XML" : "binary");
        QVKeyedArchiveBuilder builder;
        const uint64_t root = builder.addNode(*sampleTree(true));
        QVError error;
        const QVScanNodePtr decoded = decode(archiveBytes(builder, root, xml), &error);
        ASSERT_TRUE(decoded) << error.localizedDescription.toStdString();
        // scanTreeDifference yields an empty string when the expected and decoded trees match.
        EXPECT_EQ(qvtest::scanTreeDifference(*sampleTree(false), *decoded), "");
        EXPECT_EQ(decoded->parent(), nullptr);
        expectParentsAndLoaded(decoded);
    }
}

TEST(QVScanNodeArchive, OrdersChildrenDropsEmptyAggregatesAndGroupsNothing)
{
    QVKeyedArchiveBuilder builder;
    const uint64_t root = builder.addNode(*sampleTree(true));
    const QVScanNodePtr decoded = decode(archiveBytes(builder, root, false));
    ASSERT_TRUE(decoded);
    std::vector<std::string> names;
    for (const QVScanNodePtr &child : decoded->children())
        names.push_back(child->name());
    // Larger first, clones by size too, aggregates then virtual nodes last.
    EXPECT_EQ(names, (std::vector<std::string>{"many", "My Docs", "Tool.app", "clone.img", QVSmallerObjectsName,
                                               QVHiddenSpaceName}));
    // Index 1 is My Docs, following the order checked just above.
    const QVScanNodePtr docs = decoded->children()[1];
    ASSERT_EQ(docs->childCount(), 3u);
    EXPECT_EQ(docs->children()[0]->name(), "report 2.txt");
    EXPECT_EQ(docs->children()[1]->name(), "report 10.txt");
    // Ten tiny files that a sort would group stay as they are.
    EXPECT_EQ(decoded->children()[0]->childCount(), 10u);
}

TEST(QVScanNodeArchive, NamesNodesWithoutANameAfterTheirURL)
{
    QVKeyedArchiveBuilder builder;
    QVScanNodePtr tree = node("/data", true, 30);
    tree->addChild(node("/data/" + cameraName, false, 10));
    tree->addChild(node("/data/renamed", false, 20));
    const uint64_t root = builder.addNode(*tree);
    // nodeReferences lists uids in pre-order: here the root, then the camera file, then "renamed".
    const std::vector<uint64_t> uids = builder.nodeReferences();
    builder.object(uids[0]).remove(QStringLiteral("name"));
    builder.object(uids[1]).remove(QStringLiteral("name"));
    // The new name is added as a separate string object and stored as a reference to it, as
    // archived names are expected to be.
    const uint64_t shown = builder.addString(QStringLiteral("Shown"));
    builder.object(uids[2]).insert(QStringLiteral("name"), QVKeyedArchiveBuilder::reference(shown));
    for (bool xml : {false, true}) {
        const QVScanNodePtr decoded = decode(archiveBytes(builder, root, xml));
        ASSERT_TRUE(decoded);
        // Both nodes without a name entry are named after the last component of their URL; the
        // root gets "data" from "/data".
        EXPECT_EQ(decoded->name(), "data");
        // "renamed" (size 20) sorts before the camera file (size 10), so index 0 holds the node
        // with the explicit name.
        EXPECT_EQ(decoded->children()[0]->name(), "Shown");
        EXPECT_EQ(decoded->children()[0]->url(), "/data/renamed");
        EXPECT_EQ(decoded->children()[1]->name(), cameraName);
    }
}

TEST(QVScanNodeArchive, DecodesURLs)
{
    struct Case {
        const char *relative;
        const char *base;
        std::string path;
    };
    // The cases cover percent decoding, a trailing slash being stripped while "/" stays, a
    // localhost host, an invalid UTF-8 byte kept as it is, relative paths resolved against a base
    // (including ".."), and a non-file URL that decodes to an empty path.
    const Case cases[] = {
        {"file:///Users/a%20b/c%C3%A9", nullptr, "/Users/a b/c\xC3\xA9"},
        {"file:///folder/", nullptr, "/folder"},
        {"file:///", nullptr, "/"},
        {"file://localhost/x", nullptr, "/x"},
        {"file:///raw%FFbyte", nullptr, "/raw\xFF" "byte"},
        {"b%20c", "file:///a/", "/a/b c"},
        {"../up", "file:///a/b/", "/a/up"},
        {"https://example.com/x", nullptr, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.relative);
        QVKeyedArchiveBuilder builder;
        const uint64_t root = builder.addNode(*node("/placeholder", false, 1));
        // Zero means no base URL.
        const uint64_t base = c.base ? builder.addURL(QString::fromUtf8(c.base), 0) : 0;
        const uint64_t url = builder.addURL(QString::fromUtf8(c.relative), base);
        // The node's URL entry is replaced with the case's URL, and its name entry is removed
        // below, so nothing else describes the node.
        builder.object(root).insert(QStringLiteral("URL"), QVKeyedArchiveBuilder::reference(url));
        builder.object(root).remove(QStringLiteral("name"));
        QVError error;
        const QVScanNodePtr decoded = decode(archiveBytes(builder, root, false), &error);
        ASSERT_TRUE(decoded) << error.localizedDescription.toStdString();
        EXPECT_EQ(decoded->url(), c.path);
    }
}

TEST(QVScanNodeArchive, AcceptsMissingKeysAndNilValues)
{
    QVKeyedArchiveBuilder builder;
    // Only the URL has a value. scanDate and children refer to uid 0, the nil object, and every
    // other key is absent.
    const uint64_t root = builder.addInstance(
        QStringLiteral("QVScanNode"),
        {{QStringLiteral("URL"), QVKeyedArchiveBuilder::reference(builder.addFileURL("/only/url", true))},
         {QStringLiteral("scanDate"), QVKeyedArchiveBuilder::reference(0)},
         {QStringLiteral("children"), QVKeyedArchiveBuilder::reference(0)}});
    QVError error;
    const QVScanNodePtr decoded = decode(archiveBytes(builder, root, true), &error);
    ASSERT_TRUE(decoded) << error.localizedDescription.toStdString();
    // With no name entry, the name comes from the URL's last component, "url".
    EXPECT_EQ(decoded->name(), "url");
    EXPECT_EQ(decoded->size(), 0u);
    EXPECT_FALSE(decoded->isDirectory());
    EXPECT_FALSE(decoded->scanDate());
    EXPECT_TRUE(decoded->scanIssues().empty());
    EXPECT_TRUE(decoded->children().empty());
    // A nil children value still leaves the node with its children marked as loaded and an empty
    // list.
    EXPECT_TRUE(decoded->childrenLoaded());
}

TEST(QVScanNodeArchive, DecodesVeryDeepTreesWithoutRecursion)
{
    // A chain of nodes coded with their size and children only, so the
    // archive stays small.
    constexpr int depth = 100000;
    QVKeyedArchiveBuilder builder;
    std::vector<uint64_t> uids;
    // Empty placeholders are added first so that every node's uid exists before the earlier nodes'
    // children arrays refer to it.
    for (int i = 0; i < depth; ++i)
        uids.push_back(builder.add(Value()));
    const uint64_t nodeClass = builder.classReference(QStringLiteral("QVScanNode"));
    for (int i = 0; i < depth; ++i) {
        // The last node in the chain refers to nil for its children.
        const uint64_t children = i + 1 < depth ? builder.addArray({uids[i + 1]}) : 0;
        // Sizes count down from depth, so the deepest node has size 1, as checked after the walk.
        builder.object(uids[i]) = Value::dictionary({
            {QStringLiteral("$class"), QVKeyedArchiveBuilder::reference(nodeClass)},
            {QStringLiteral("size"), Value::integer(depth - i)},
            {QStringLiteral("children"), QVKeyedArchiveBuilder::reference(children)},
        });
    }
    const uint64_t root = uids[0];
    QVError error;
    QVScanNodeArchiveLimits limits;
    // Default limits must allow a chain of 100000 nodes.
    QVScanNodePtr decoded = decode(archiveBytes(builder, root, false), &error, limits);
    ASSERT_TRUE(decoded) << error.localizedDescription.toStdString();
    int levels = 1;
    const QVScanNode *current = decoded.get();
    // The check walks the chain in a loop, so the test itself does not recurse to the depth it
    // checks.
    while (!current->storedChildren().empty()) {
        const QVScanNode *child = current->storedChildren()[0];
        ASSERT_EQ(child->parent(), current);
        current = child;
        ++levels;
    }
    EXPECT_EQ(levels, depth);
    EXPECT_EQ(current->size(), 1u);

    // A limit one below the chain's length must make decoding fail with LimitExceeded rather than
    // return a partial tree.
    limits.maxTreeDepth = depth - 1;
    error = {};
    EXPECT_FALSE(decode(archiveBytes(builder, root, false), &error, limits));
    EXPECT_EQ(error.code, QVArchiveErrorLimitExceeded);
}

// Every node decodes its own issue list, and a list (or an issue) may be
// referred to from many places: a small archive could make the decoder
// build millions of issues. One empty list shared by all nodes still
// decodes.
TEST(QVScanNodeArchive, SharedIssueListsCannotMultiplyTheWork)
{
    // With the root plus 300 children and 300 entries shared by all of them, decoding each node's
    // list separately would build 301 × 300 = 90300 issues from a small archive.
    constexpr int nodes = 300;
    constexpr int entries = 300;
    const auto archiveWithSharedIssues = [](const std::function<uint64_t(QVKeyedArchiveBuilder &)> &issues) {
        QVKeyedArchiveBuilder builder;
        QVScanNodePtr tree = node("/r", true, nodes);
        for (int i = 0; i < nodes; ++i)
            tree->addChild(node("/r/f" + std::to_string(i), false, 1));
        const uint64_t root = builder.addNode(*tree);
        // The same reference value is stored as scanIssues on every node, the root included, so
        // all nodes share one list object.
        const Value list = QVKeyedArchiveBuilder::reference(issues(builder));
        for (uint64_t uid : builder.nodeReferences())
            builder.object(uid).insert(QStringLiteral("scanIssues"), list);
        return archiveBytes(builder, root, false);
    };
    const auto oneIssue = [](QVKeyedArchiveBuilder &b) {
        return b.addDictionary({{b.addString(QStringLiteral("path")), b.addString(QStringLiteral("/r/locked"))},
                                {b.addString(QStringLiteral("message")), b.addString(QStringLiteral("denied"))}});
    };

    QVError error;
    // The shared empty list must decode, and the root keeps all 300 children.
    const QVScanNodePtr decoded =
        decode(archiveWithSharedIssues([](QVKeyedArchiveBuilder &b) { return b.addArray({}); }), &error);
    ASSERT_TRUE(decoded) << error.localizedDescription.toStdString();
    EXPECT_EQ(decoded->childCount(), size_t(nodes));

    struct Case {
        const char *name;
        std::function<uint64_t(QVKeyedArchiveBuilder &)> issues;
    };
    // Each case reaches the same amount of work by a different kind of sharing: many issue
    // objects, one issue repeated in the list, or one issue dictionary with many keys.
    const Case cases[] = {
        {"one list of many issues on every node",
         [&](QVKeyedArchiveBuilder &b) {
             std::vector<uint64_t> list;
             for (int i = 0; i < entries; ++i)
                 list.push_back(oneIssue(b));
             return b.addArray(list);
         }},
        {"one issue many times in every node's list",
         [&](QVKeyedArchiveBuilder &b) { return b.addArray(std::vector<uint64_t>(entries, oneIssue(b))); }},
        {"one issue of many entries on every node",
         [&](QVKeyedArchiveBuilder &b) {
             std::vector<std::pair<uint64_t, uint64_t>> pairs;
             const uint64_t text = b.addString(QStringLiteral("x"));
             for (int i = 0; i < entries; ++i)
                 pairs.emplace_back(b.addString(QStringLiteral("k") + QString::number(i)), text);
             return b.addArray({b.addDictionary(pairs)});
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        error = {};
        // Each case must fail with LimitExceeded rather than finish the work.
        EXPECT_FALSE(decode(archiveWithSharedIssues(c.issues), &error));
        EXPECT_EQ(error.domain, QVArchiveErrorDomain);
        EXPECT_EQ(error.code, QVArchiveErrorLimitExceeded) << error.localizedDescription.toStdString();
    }
}

TEST(QVScanNodeArchive, RejectsArchivesThatAreNotScanTrees)
{
    // The tree: root -> (a -> x), b; in pre-order root, a, x, b.
    struct Nodes {
        uint64_t root, a, x, b;
    };
    using Change = std::function<void(QVKeyedArchiveBuilder &, Nodes &)>;
    // which selects the edited node: 0 the root, 1 node a, and any other value node x. Node b can
    // only be reached through setChildren.
    const auto set = [](const char *key, std::function<Value(QVKeyedArchiveBuilder &)> value, int which = 0) {
        return Change([=](QVKeyedArchiveBuilder &b, Nodes &n) {
            const uint64_t target = which == 0 ? n.root : which == 1 ? n.a : n.x;
            Value coded = value(b); // first: adding objects moves the others
            b.object(target).insert(QLatin1String(key), coded);
        });
    };
    const auto ref = [](uint64_t uid) { return QVKeyedArchiveBuilder::reference(uid); };
    // Replaces the NS.objects list inside the children array object of the root (which 0) or of
    // node a.
    const auto setChildren = [ref](std::function<std::vector<uint64_t>(const Nodes &)> children, int which = 0) {
        return Change([=](QVKeyedArchiveBuilder &b, Nodes &n) {
            Value list;
            for (uint64_t uid : children(n))
                list.append(ref(uid));
            // member follows the node's "children" reference, so the edit changes the shared array
            // object rather than the node's own dictionary.
            member(b, which == 0 ? n.root : n.a, "children").insert(QStringLiteral("NS.objects"), list);
        });
    };
    struct Case {
        const char *name;
        Change change;
    };
    // Each case breaks one rule of a well-formed scan-tree archive. Cases that replace n.root
    // change which uid the archive uses as its root.
    const Case cases[] = {
        {"root of another class",
         [](QVKeyedArchiveBuilder &b, Nodes &n) { n.root = b.addString(QStringLiteral("not a node")); }},
        {"root is a date", [](QVKeyedArchiveBuilder &b, Nodes &n) { n.root = b.addDate(0); }},
        {"root is nil", [](QVKeyedArchiveBuilder &, Nodes &n) { n.root = 0; }},
        {"root out of range", [](QVKeyedArchiveBuilder &b, Nodes &n) { n.root = b.objectCount() + 5; }},
        {"node without a class", [](QVKeyedArchiveBuilder &b, Nodes &n) { b.object(n.a).remove(QStringLiteral("$class")); }},
        {"class reference out of range", set("$class", [ref](auto &b) { return ref(b.objectCount() + 1); }, 1)},
        {"child of another class", setChildren([](const Nodes &n) { return std::vector<uint64_t>{n.a, 1}; })},
        {"nil child", setChildren([](const Nodes &n) { return std::vector<uint64_t>{n.a, 0}; })},
        {"child reference out of range", setChildren([](const Nodes &n) { return std::vector<uint64_t>{n.a, 99999}; })},
        {"node twice in the tree", setChildren([](const Nodes &n) { return std::vector<uint64_t>{n.a, n.b, n.b}; })},
        {"node below itself", setChildren([](const Nodes &n) { return std::vector<uint64_t>{n.a}; }, 1)},
        {"ancestor below a node", setChildren([](const Nodes &n) { return std::vector<uint64_t>{n.root}; }, 1)},
        {"children not an array", set("children", [ref](auto &b) { return ref(b.addDictionary({})); })},
        {"children not a reference", set("children", [](auto &) { return Value::array(); })},
        {"size as a string", set("size", [](auto &) { return Value::string(QStringLiteral("big")); }, 2)},
        {"size as a real", set("size", [](auto &) { return Value::real(1.5); })},
        {"size as a reference", set("size", [ref](auto &) { return ref(1); })},
        {"directory as a string", set("directory", [](auto &) { return Value::string(QStringLiteral("YES")); })},
        {"flag as data", set("APFSClone", [](auto &) { return Value::data("x"); }, 2)},
        {"name stored in place", set("name", [](auto &) { return Value::string(QStringLiteral("x")); })},
        {"name is a date", set("name", [ref](auto &b) { return ref(b.addDate(0)); }, 1)},
        {"URL is a string", set("URL", [ref](auto &b) { return ref(b.addString(QStringLiteral("file:///x"))); })},
        {"URL without text", set("URL", [ref](auto &b) { return ref(b.addInstance(QStringLiteral("NSURL"), {})); })},
        {"URL based on itself",
         [ref](QVKeyedArchiveBuilder &b, Nodes &n) {
             // The URL's base refers back to the URL itself.
             const uint64_t url = b.addURL(QStringLiteral("x"), 0);
             b.object(url).insert(QStringLiteral("NS.base"), ref(url));
             b.object(n.a).insert(QStringLiteral("URL"), ref(url));
         }},
        {"URL bases in a loop",
         [ref](QVKeyedArchiveBuilder &b, Nodes &n) {
             // first is given second as its base after both exist, so each URL's base is the
             // other.
             const uint64_t first = b.addURL(QStringLiteral("x"), 0);
             const uint64_t second = b.addURL(QStringLiteral("y"), first);
             b.object(first).insert(QStringLiteral("NS.base"), ref(second));
             b.object(n.a).insert(QStringLiteral("URL"), ref(second));
         }},
        {"date without time",
         set("modificationDate", [ref](auto &b) { return ref(b.addInstance(QStringLiteral("NSDate"), {})); }, 2)},
        {"date that is not a number", set("scanDate", [ref](auto &b) { return ref(b.addDate(NAN)); })},
        {"infinite date",
         set("scanDate", [ref](auto &b) { return ref(b.addDate(std::numeric_limits<double>::infinity())); })},
        {"date is a URL", set("scanDate", [ref](auto &b) { return ref(b.addFileURL("/x", false)); })},
        {"scan issue that is a string",
         set("scanIssues", [ref](auto &b) { return ref(b.addArray({b.addString(QStringLiteral("issue"))})); })},
        {"scan issue with a number",
         set("scanIssues",
             [ref](auto &b) {
                 const uint64_t key = b.addString(QStringLiteral("path"));
                 return ref(b.addArray({b.addDictionary({{key, b.add(Value::integer(3))}})}));
             })},
        {"scan issue with unequal keys and values",
         [ref](QVKeyedArchiveBuilder &b, Nodes &n) {
             // The dictionary is first built with one key and one value. Its key list is then
             // replaced with two keys, leaving two keys for one value.
             const uint64_t key = b.addString(QStringLiteral("path"));
             const uint64_t issue = b.addDictionary({{key, key}});
             b.object(issue).insert(QStringLiteral("NS.keys"), Value::array({ref(key), ref(key)}));
             const uint64_t issues = b.addArray({issue});
             b.object(n.root).insert(QStringLiteral("scanIssues"), ref(issues));
         }},
        {"collection of an unexpected class",
         [](QVKeyedArchiveBuilder &b, Nodes &n) {
             // The root's children array keeps its objects but is given the NSSet class instead.
             const uint64_t set = b.classReference(QStringLiteral("NSSet"));
             member(b, n.root, "children").insert(QStringLiteral("$class"), QVKeyedArchiveBuilder::reference(set));
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QVKeyedArchiveBuilder builder;
        // Tree in the pre-order that Nodes relies on: root (30), a (20) holding x (20), then b
        // (10).
        QVScanNodePtr tree = node("/r", true, 30);
        QVScanNodePtr a = node("/r/a", true, 20);
        a->addChild(node("/r/a/x", false, 20));
        tree->addChild(a);
        tree->addChild(node("/r/b", false, 10));
        builder.addNode(*tree);
        const std::vector<uint64_t> &uids = builder.nodeReferences();
        Nodes nodes{uids[0], uids[1], uids[2], uids[3]};
        // The edit runs after addNode, so it changes the already-coded objects. Archiving
        // afterwards uses nodes.root, which the edit may have replaced.
        c.change(builder, nodes);
        const Value plist = builder.archive(nodes.root);
        for (bool xml : {false, true}) {
            QVError error;
            // Both formats must fail the same way with UnexpectedContent.
            EXPECT_FALSE(decode(xml ? Writer::toXML(plist) : Writer::toBinary(plist), &error)) << (xml ? "XML" : "binary");
            EXPECT_EQ(error.domain, QVArchiveErrorDomain);
            EXPECT_EQ(error.code, QVArchiveErrorUnexpectedContent) << error.localizedDescription.toStdString();
        }
    }
}

TEST(QVScanNodeArchive, RejectsPropertyListsThatAreNoKeyedArchives)
{
    QVKeyedArchiveBuilder builder;
    // A minimal valid archive. Every case changes one top-level entry of a copy of it.
    const Value valid = builder.archive(builder.addNode(*node("/r", true, 1)));
    struct Case {
        const char *name;
        Value plist;
    };
    // Each helper copies the valid archive, so the cases do not affect one another.
    const auto without = [&valid](const char *key) {
        Value v = valid;
        v.remove(QLatin1String(key));
        return v;
    };
    const auto with = [&valid](const char *key, Value value) {
        Value v = valid;
        v.insert(QLatin1String(key), value);
        return v;
    };
    // These cases check the archive's outer structure: the archiver name, the version, the $top
    // entry with a root reference, and a $objects array whose first element is the nil object.
    const Case cases[] = {
        {"an array", Value::array({valid})},
        {"no archiver", without("$archiver")},
        {"other archiver", with("$archiver", Value::string(QStringLiteral("NSArchiver")))},
        {"no version", without("$version")},
        {"other version", with("$version", Value::integer(99999))},
        {"no top", without("$top")},
        {"top without root", with("$top", Value::dictionary({{QStringLiteral("other"), Value::uid(1)}}))},
        {"root not a reference", with("$top", Value::dictionary({{QStringLiteral("root"), Value::integer(1)}}))},
        {"no objects", without("$objects")},
        {"objects not an array", with("$objects", Value::dictionary())},
        {"no nil object first", with("$objects", Value::array({Value::string(QStringLiteral("x"))}))},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QVError error;
        // Only the binary form is checked here; each case must fail with UnexpectedContent.
        EXPECT_FALSE(decode(Writer::toBinary(c.plist), &error));
        EXPECT_EQ(error.code, QVArchiveErrorUnexpectedContent);
    }
}
