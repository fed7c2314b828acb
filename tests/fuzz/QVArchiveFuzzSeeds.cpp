// Writes the fuzz target's seed corpus into the folder given as argument:
// keyed archives of small scan trees in the binary and XML formats, a
// companion, plain property lists, and a few broken lists, so the fuzzer
// starts from inputs that reach deep into the decoder.

#include "support/QVKeyedArchiveBuilder.h"
#include "support/QVPropertyListWriter.h"

#include <QDir>
#include <QFile>

#include <cstdio>

namespace {

using Value = QVPropertyListValue;
using Writer = QVPropertyListWriter;

// Builds a small tree with a volume root that has a capacity, a fingerprint, a fractional scan
// date and one scan issue, and a folder with a modification date that holds a file with non-ASCII
// bytes in its name. It also holds a clone with a shared size, and an aggregate and a virtual node
// that reuse the root's path under other names.
QVScanNodePtr sampleTree()
{
    QVScanNodePtr root = QVScanNode::create("/Volumes/Data", true);
    root->setSize(9000);
    root->setVolumeRoot(true);
    root->setVolumeCapacity(1 << 30);
    // With its top bit set, this value fits only an unsigned 64-bit integer.
    root->setSourceFingerprint(0x8000000000000001);
    root->setScanDate(1700000000.5);
    root->setScanIssues({{"/Volumes/Data/locked", QStringLiteral("Permission denied")}});
    QVScanNodePtr docs = QVScanNode::create("/Volumes/Data/My Docs", true);
    docs->setSize(5000);
    docs->setModificationDate(1690000000);
    QVScanNodePtr photo = QVScanNode::create("/Volumes/Data/My Docs/\xF0\x9F\x93\xB7.jpg", false);
    photo->setSize(5000);
    docs->addChild(photo);
    QVScanNodePtr clone = QVScanNode::create("/Volumes/Data/clone.img", false);
    clone->setAPFSClone(true);
    clone->setCloneSharedSize(4096);
    QVScanNodePtr group = QVScanNode::create("/Volumes/Data", true);
    group->setName(QVSmallerObjectsName);
    group->setAggregate(true);
    group->setSize(3000);
    QVScanNodePtr hidden = QVScanNode::create("/Volumes/Data", false);
    hidden->setName(QVHiddenSpaceName);
    hidden->setVirtualNode(true);
    hidden->setSize(1000);
    for (const QVScanNodePtr &child : {docs, clone, group, hidden})
        root->addChild(child);
    return root;
}

// A fresh builder adds the root node, and that node becomes the archive's top object.
Value archiveOf(const QVScanNode &root)
{
    QVKeyedArchiveBuilder builder;
    return builder.archive(builder.addNode(root));
}

// True only if the file opened and every byte was written; Truncate makes a rerun replace an older
// seed rather than leave a longer tail.
bool write(const QString &folder, const QString &name, const QByteArray &bytes)
{
    QFile file(folder + QLatin1Char('/') + name);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

} // namespace

int main(int argc, char **argv)
{
    // Exit status 2 marks a usage error and 1 a failed write.
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    // The result of mkpath is not checked; a folder that cannot be made shows up as a failed write
    // below.
    QDir().mkpath(folder);

    const Value tree = archiveOf(*sampleTree());
    const Value single = archiveOf(*QVScanNode::create("/only", false));
    // The companion holds a negative integer fingerprint and a fractional real item count.
    const Value companion = Value::dictionary({
        {QStringLiteral("scanDate"), Value::dateSince1970(1650000000)},
        {QStringLiteral("sourceFingerprint"), Value::integer(-3)},
        {QStringLiteral("sourceItemCount"), Value::real(11.5)},
    });
    // One value of each scalar kind, including null, the largest unsigned 64-bit value, a data
    // value, a UID and a string with non-ASCII characters.
    const Value kinds = Value::array({Value(), Value::boolean(true), Value::integer(-1),
                                      Value::unsignedInteger(~uint64_t(0)), Value::real(0.25),
                                      Value::data("\x00\xFF"), Value::uid(3),
                                      Value::string(QString::fromUtf8("\xC3\xA9\xF0\x9F\x98\x80"))});
    const QByteArray treeBinary = Writer::toBinary(tree);

    // The && chain stops at the first failed write, so later seeds are not attempted. tree-wide
    // uses references of at least 2 bytes and offsets of at least 4, and truncated keeps the first
    // half of the binary tree. loop is a single array whose one reference is 0, which is the array
    // itself.
    bool ok = write(folder, QStringLiteral("tree.bplist"), treeBinary)
        && write(folder, QStringLiteral("tree-wide.bplist"), Writer::toBinary(tree, {2, 4}))
        && write(folder, QStringLiteral("tree.xml"), Writer::toXML(tree))
        && write(folder, QStringLiteral("single.bplist"), Writer::toBinary(single))
        && write(folder, QStringLiteral("single.xml"), Writer::toXML(single))
        && write(folder, QStringLiteral("companion.bplist"), Writer::toBinary(companion))
        && write(folder, QStringLiteral("companion.xml"), Writer::toXML(companion))
        && write(folder, QStringLiteral("kinds.bplist"), Writer::toBinary(kinds))
        && write(folder, QStringLiteral("truncated.bplist"), treeBinary.left(treeBinary.size() / 2))
        && write(folder, QStringLiteral("loop.bplist"),
                 Writer::assembleBinary({Writer::marker(0xA, 1) + QByteArray(1, '\0')}, 0, 1, 1));
    if (!ok) {
        std::fprintf(stderr, "cannot write the seeds into %s\n", argv[1]);
        return 1;
    }
    return 0;
}
