// ".ts" and ".mts" name TypeScript sources and MPEG transport stream
// recordings alike: real files told apart by their content (by their size
// where they cannot be read), in the File-Type Breakdown from memory and
// from a scan database, and in the PDF summary's categories.

#include "reports/QVFileTypeBreakdown.h"
#include "reports/QVFileTypeCategory.h"
#include "reports/QVSummaryReportGatherer.h"

#include "engine/store/QVScanStore.h"
#include "store/QVScanStoreTestSupport.h"
#include "support/QVTestSupport.h"

#include <gtest/gtest.h>

#include <map>
#include <sys/stat.h>

namespace {

// `packets` transport stream packets of `packetLength` bytes (188, or 192
// with a 4-byte time stamp before each), each with its sync byte.
std::string transportStream(size_t packets, size_t packetLength)
{
    std::string bytes = qvtest::randomBytes(packets * packetLength, 5);
    for (size_t packet = 0; packet < packets; ++packet)
        bytes[packet * packetLength + (packetLength - 188)] = '\x47';
    return bytes;
}

const std::string typeScript = "export function greet(name: string): string {\n  return `Hello ${name}`;\n}\n";

TEST(QVTransportStreamType, AFileIsToldByItsContentElseByItsSize)
{
    qvtest::TempTree tree;
    const std::string fifo = tree.pathOf("pipe.ts");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    const struct {
        std::string path;
        uint64_t size;
        const char *category;
    } cases[] = {
        {tree.makeFileWithContent("recording.ts", transportStream(400, 188)), 75200, "Videos"},
        {tree.makeFileWithContent("CLIP.MTS", transportStream(400, 192)), 76800, "Videos"},
        {tree.makeFileWithContent("app.ts", typeScript), 4096, "Developer Files"},
        {tree.makeFileWithContent("module.mts", typeScript), 4096, "Developer Files"},
        // A file too short to show a second packet is no stream.
        {tree.makeFileWithContent("short.ts", std::string(1, '\x47')), 4096, "Developer Files"},
        // Gone since the scan: a recording is large, a source small.
        {tree.pathOf("gone-large.ts"), uint64_t(2) << 30, "Videos"},
        {tree.pathOf("gone-small.ts"), 8192, "Developer Files"},
        // No regular file: never waited on, told by its size.
        {fifo, 0, "Developer Files"},
        // Other extensions keep their table's category, whatever the content.
        {tree.makeFileWithContent("stream.bin", transportStream(10, 188)), 4096, "Other"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(QVFileTypeCategoryForFile(c.path, c.size), QString::fromUtf8(c.category));
        const QVScanNodePtr node = QVScanNode::create(c.path, false);
        node->setSize(c.size);
        EXPECT_EQ(QVFileTypeCategoryForNode(*node), QString::fromUtf8(c.category));
    }
}

// A folder of a recording and sources, scanned for real: the breakdown
// from the tree in memory and from its database, and the PDF summary,
// count the recording as a video and the sources as developer files.
TEST(QVTransportStreamType, RecordingsCountAsVideosInEveryReport)
{
    qvtest::TempTree folder;
    const std::string recording = folder.makeFileWithContent("tv/show.ts", transportStream(2000, 188));
    folder.makeFileWithContent("src/app.ts", typeScript);
    folder.makeFileWithContent("src/index.ts", typeScript + typeScript);
    const QVScanNodePtr memoryRoot = qvtest::scannedTree(folder.path());
    ASSERT_TRUE(memoryRoot);
    qvtest::TempTree databases;
    QVError error;
    ASSERT_TRUE(QVScanStore::writeRootNode(memoryRoot, databases.pathOf("scan.sqlite"), &error));
    const std::shared_ptr<QVScanStore> store = QVScanStore::storeWithURL(databases.pathOf("scan.sqlite"), &error);
    ASSERT_TRUE(store);
    const QVScanNodePtr storedRoot = store->rootNode();
    ASSERT_TRUE(storedRoot);

    const uint64_t recordingSize = qvtest::allocatedBytes(recording);
    const uint64_t sourceSize = qvtest::allocatedBytes(folder.pathOf("src/app.ts"))
                              + qvtest::allocatedBytes(folder.pathOf("src/index.ts"));
    const std::map<QString, std::pair<uint64_t, uint64_t>> expected = {
        {QStringLiteral("Videos"), {recordingSize, 1}}, {QStringLiteral("Developer Files"), {sourceSize, 2}}};
    for (const QVScanNodePtr &root : {memoryRoot, storedRoot}) {
        SCOPED_TRACE(root == memoryRoot ? "in memory" : "from its database");
        const QVFileTypeBreakdown breakdown = QVFileTypeBreakdown::gatherUnderNode(root);
        EXPECT_FALSE(breakdown.error());
        std::map<QString, std::pair<uint64_t, uint64_t>> totals;
        for (const QVFileTypeSegment &segment : breakdown.segments()) {
            totals[segment.name] = {segment.bytes, segment.count};
            EXPECT_EQ(segment.files.size(), segment.count);
        }
        EXPECT_EQ(totals, expected);

        QVSummaryReportGatherer::Context context;
        context.scanRoot = root;
        context.now = 1734000000;
        const std::optional<QVSummaryReportFigures> figures =
            QVSummaryReportGatherer(root, context, QVCancellationFlag()).gather(&error);
        ASSERT_TRUE(figures) << error.localizedDescription.toStdString();
        std::map<QString, std::pair<uint64_t, uint64_t>> categories;
        for (const auto &category : figures->categories)
            categories[category.name] = {category.bytes, category.count};
        EXPECT_EQ(categories, expected);
        ASSERT_FALSE(figures->topFiles.empty());
        EXPECT_EQ(figures->topFiles.front().name, QStringLiteral("show.ts"));
        EXPECT_EQ(figures->topFiles.front().type, QStringLiteral("Videos"));
    }
}

} // namespace
