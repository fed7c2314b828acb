// The file-type categories and the breakdown of a folder's files into
// them, from a tree in memory and from its saved scan database alike.

#include "browser/QVBrowserTestTree.h"
#include "appearance/QVColors.h"
#include "engine/store/QVScanStore.h"
#include "reports/QVFileTypeBreakdown.h"
#include "reports/QVFileTypeCategory.h"
#include "QVReportsTestScans.h"
#include "support/QVTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

using namespace browser_test;

namespace {

// Category name to (bytes, count).
using Totals = std::map<QString, std::pair<uint64_t, uint64_t>>;

// Collapses the segments to name → (bytes, count), so two whole breakdowns compare in one
// EXPECT_EQ. Order and colour are checked separately.
Totals totalsOf(const QVFileTypeBreakdown &breakdown)
{
    Totals totals;
    for (const QVFileTypeSegment &segment : breakdown.segments())
        totals[segment.name] = {segment.bytes, segment.count};
    return totals;
}

// Returns a pointer into the breakdown's segment vector, or null when no segment has that name.
// After removeFiles, callers fetch the segment again rather than keep an old pointer.
const QVFileTypeSegment *segmentNamed(const QVFileTypeBreakdown &breakdown, const QString &name)
{
    for (const QVFileTypeSegment &segment : breakdown.segments())
        if (segment.name == name)
            return &segment;
    return nullptr;
}

// A folder of every kind of file: letter cases, no extension, a hidden
// file, an empty file, files inside a group, a synthetic entry, and more
// documents than a category lists.
std::vector<Item> mixedFolder(int logFiles)
{
    // Sizes of 4096 + i make every log a different size, so the order of the 1000 largest is
    // fixed.
    std::vector<Item> logs;
    for (int i = 0; i < logFiles; ++i)
        logs.push_back(file("run" + std::to_string(i) + ".log", 4096 + uint64_t(i)));
    // Marked virtual, this entry is left out of every category despite its 999999 bytes.
    Item hidden = file("hidden space\u2026", 999999);
    hidden.virtualNode = true;
    // Counted files are those with bytes above zero, except the virtual entry: 1020 with 1005
    // logs. empty.pdf and the hidden entry are left out.
    return {
        dir("media", {file("a.mp4", 900000), file("b.JPG", 300000), file("c.jpg", 200000), file("song.FLAC", 50000)}),
        dir("code", {file("m.c", 8192), file("n.py", 4096), file("Makefile", 4096), file(".bashrc", 4096)}),
        dir("docs", {file("o.txt", 4096), file("p.docx", 65536), file("empty.pdf", 0)}),
        dir("logs", logs),
        dir("downloads", {file("q.zip", 120000), file("r.iso", 700000), file("s.xyz", 12288)}),
        group({file("tiny.png", 4096), file("tiny.md", 4096)}),
        hidden,
    };
}

class Breakdown : public ::testing::Test {
protected:
    // The tree in memory and its saved scan's root read back.
    void makeScan(std::vector<Item> items)
    {
        // The same items become a tree in memory and, through saveAndOpen, a database whose root
        // is read back, so a test can run one query on both.
        memoryRoot = tree(folder.makeDir("scanned"), std::move(items));
        store = reports_test::saveAndOpen(memoryRoot, folder);
        ASSERT_TRUE(store);
        storedRoot = store->rootNode();
        ASSERT_TRUE(storedRoot);
    }

    qvtest::TempTree folder;
    QVScanNodePtr memoryRoot;
    std::shared_ptr<QVScanStore> store;
    QVScanNodePtr storedRoot;
};

} // namespace

TEST(QVFileTypeCategory, ExtensionsMapToTheirCategories)
{
    struct Case {
        const char *extension;
        const char *category;
    };
    // Matching ignores letter case (MKV, JPEG, H). An extension that differs by a trailing 0xff
    // byte, like the last case, falls to Other.
    for (const Case &c : std::vector<Case>{
             {"mp4", "Videos"}, {"MKV", "Videos"}, {"jpg", "Images"}, {"JPEG", "Images"}, {"heic", "Images"},
             {"flac", "Audio"}, {"mp3", "Audio"}, {"pdf", "Documents"}, {"txt", "Documents"},
             {"md", "Documents"}, {"csv", "Documents"}, {"log", "Documents"},
             // Office files are zip archives inside, yet documents.
             {"docx", "Documents"}, {"xlsx", "Documents"}, {"pptx", "Documents"}, {"odt", "Documents"},
             {"zip", "Archives & Installers"}, {"gz", "Archives & Installers"}, {"iso", "Archives & Installers"},
             {"dmg", "Archives & Installers"}, {"deb", "Archives & Installers"}, {"AppImage", "Archives & Installers"},
             // Source code is text, yet developer files.
             {"c", "Developer Files"}, {"H", "Developer Files"}, {"py", "Developer Files"},
             {"rs", "Developer Files"}, {"ts", "Developer Files"}, {"json", "Developer Files"},
             {"sh", "Developer Files"}, {"html", "Developer Files"},
             {"", "Other"}, {"xyz", "Other"}, {"part", "Other"}, {"mp4\xff", "Other"}}) {
        SCOPED_TRACE(c.extension);
        EXPECT_EQ(QVFileTypeCategoryForExtension(c.extension), QString(c.category));
        // Every category returned must be one of the seven names.
        EXPECT_TRUE(QVFileTypeCategoryNames().contains(QString(c.category)));
    }
    EXPECT_EQ(QVFileTypeCategoryNames().size(), 7);

    // A node's category comes from its name's extension.
    struct NodeCase {
        const char *name;
        const char *category;
    };
    // Only the last dot counts: movie.final.MOV is a video and archive.tar.gz an archive. A
    // leading or trailing dot leaves no extension, so .bashrc and trailing. fall to Other.
    for (const NodeCase &c : std::vector<NodeCase>{{"movie.final.MOV", "Videos"}, {".bashrc", "Other"},
                                                   {"README", "Other"}, {"archive.tar.gz", "Archives & Installers"},
                                                   {"trailing.", "Other"}}) {
        SCOPED_TRACE(c.name);
        const QVScanNodePtr node = QVScanNode::create(std::string("/some/folder/") + c.name, false);
        EXPECT_EQ(QVFileTypeCategoryForNode(*node), QString(c.category));
    }
}

TEST_F(Breakdown, MemoryAndDatabaseAgreeOnEveryCategory)
{
    // With 1005 logs, Documents holds more files than a category lists.
    makeScan(mixedFolder(1005));
    const QVFileTypeBreakdown inMemory = QVFileTypeBreakdown::gatherUnderNode(memoryRoot);
    const QVFileTypeBreakdown fromDatabase = QVFileTypeBreakdown::gatherUnderNode(storedRoot);
    EXPECT_FALSE(inMemory.error());
    EXPECT_FALSE(fromDatabase.error());

    uint64_t logBytes = 0;
    for (int i = 0; i < 1005; ++i)
        logBytes += 4096 + uint64_t(i);
    // Documents holds o.txt, p.docx, tiny.md and the 1005 logs, 1008 files in all. Images includes
    // tiny.png from the group.
    const Totals expected = {
        {"Videos", {900000, 1}},
        {"Images", {300000 + 200000 + 4096, 3}},
        {"Audio", {50000, 1}},
        {"Documents", {4096 + 65536 + 4096 + logBytes, 1008}},
        {"Archives & Installers", {120000 + 700000, 2}},
        {"Developer Files", {8192 + 4096, 2}},
        {"Other", {4096 + 4096 + 12288, 3}}, // Makefile, .bashrc, s.xyz
    };
    EXPECT_EQ(totalsOf(inMemory), expected);
    EXPECT_EQ(totalsOf(fromDatabase), expected);

    // Larger first; each coloured by its place on the palette.
    const std::vector<QVFileTypeSegment> &segments = fromDatabase.segments();
    ASSERT_EQ(segments.size(), 7u);
    for (size_t index = 0; index < segments.size(); ++index) {
        SCOPED_TRACE(index);
        if (index > 0) {
            // Segments are ordered by bytes, largest first.
            EXPECT_GE(segments[index - 1].bytes, segments[index].bytes);
        }
        // With seven segments, segment k takes palette position k / 7, so 0, 1/7, and so on up to
        // 6/7.
        EXPECT_EQ(segments[index].color, QVPaletteColor(double(index) / 7, 1.0));
        EXPECT_EQ(segments[index].name, inMemory.segments()[index].name);
    }

    // Either way a category lists its 1000 largest files, the same ones in
    // the same order, larger first, while its totals cover all of them.
    std::map<QString, std::vector<std::string>> listed[2];
    const QVFileTypeBreakdown *breakdowns[] = {&inMemory, &fromDatabase};
    for (size_t source = 0; source < 2; ++source) {
        SCOPED_TRACE(source == 0 ? "in memory" : "from the database");
        const QVFileTypeSegment *documents = segmentNamed(*breakdowns[source], "Documents");
        ASSERT_TRUE(documents);
        ASSERT_EQ(documents->files.size(), 1000u);
        // p.docx (65536 bytes) leads, then run1004.log (5100). The eight smallest, o.txt, tiny.md
        // and run0 to run5 (4096 to 4101 bytes), drop out, leaving run6.log (4102) last.
        EXPECT_EQ(documents->files.front()->name(), "p.docx");
        EXPECT_EQ(documents->files[1]->name(), "run1004.log");
        EXPECT_EQ(documents->files.back()->name(), "run6.log") << "the eight smallest are left out";
        EXPECT_TRUE(std::is_sorted(documents->files.begin(), documents->files.end(),
                                   [](const QVScanNodePtr &a, const QVScanNodePtr &b) { return a->size() > b->size(); }));
        EXPECT_EQ(segmentNamed(*breakdowns[source], "Images")->files.size(), 3u);
        for (const QVFileTypeSegment &segment : breakdowns[source]->segments())
            for (const QVScanNodePtr &file : segment.files)
                listed[source][segment.name].push_back(file->url());
    }
    EXPECT_EQ(listed[0], listed[1]);
    // 1020 counts every file with bytes, not only the listed ones.
    EXPECT_EQ(inMemory.totalCount(), 1020u);
    EXPECT_EQ(fromDatabase.totalBytes(), inMemory.totalBytes());
}

TEST_F(Breakdown, EqualSizesAreOrderedByNameAndAFolderCountsOnlyItsOwnFiles)
{
    // The three files in a are the same size, so their categories fall in name order: Audio,
    // Images, Videos. b's zip is in a sibling folder and must not appear under a.
    makeScan({dir("a", {file("x.png", 8192), file("y.mp3", 8192), file("z.mp4", 8192)}), dir("b", {file("w.zip", 4096)})});
    for (const QVScanNodePtr &root : {memoryRoot, storedRoot}) {
        const QVFileTypeBreakdown breakdown = QVFileTypeBreakdown::gatherUnderNode(childNamed(root, "a"));
        std::vector<QString> names;
        for (const QVFileTypeSegment &segment : breakdown.segments())
            names.push_back(segment.name);
        EXPECT_EQ(names, (std::vector<QString>{"Audio", "Images", "Videos"}));
    }
    const QVFileTypeBreakdown single = QVFileTypeBreakdown::gatherUnderNode(childNamed(storedRoot, "b"));
    ASSERT_EQ(single.segments().size(), 1u);
    // A lone segment takes palette position 0.
    EXPECT_EQ(single.segments()[0].color, QVPaletteColor(0, 1.0));
}

TEST_F(Breakdown, HandedOnFilesLeaveTheirCategoryTotals)
{
    makeScan(mixedFolder(1005));
    QVFileTypeBreakdown breakdown = QVFileTypeBreakdown::gatherUnderNode(storedRoot);
    // Copied by value so that the numbers from before the removal survive it.
    const QVFileTypeSegment documents = *segmentNamed(breakdown, "Documents");
    const QVScanNodeList leaving = {documents.files[0], documents.files[5]};
    const uint64_t leavingBytes = leaving[0]->size() + leaving[1]->size();

    // An empty list changes nothing, and removeFiles returns false.
    EXPECT_FALSE(breakdown.removeFiles({}));
    EXPECT_TRUE(breakdown.removeFiles(leaving));
    const QVFileTypeSegment *after = segmentNamed(breakdown, "Documents");
    ASSERT_TRUE(after);
    // The totals still cover the eight files the list never held.
    EXPECT_EQ(after->count, documents.count - 2);
    // 1008 − 2 leaves 1006 counted but 998 listed, and bytes drop by exactly the two removed
    // sizes.
    EXPECT_EQ(after->bytes, documents.bytes - leavingBytes);
    EXPECT_EQ(after->files.size(), 998u);
    EXPECT_EQ(after->color, documents.color);

    // Handing on every file of a category removes it.
    const QVScanNodeList archives = segmentNamed(breakdown, "Archives & Installers")->files;
    ASSERT_EQ(archives.size(), 2u);
    const size_t before = breakdown.segments().size();
    // Its count is also two, so removing both listed archives empties the category and its segment
    // disappears.
    EXPECT_TRUE(breakdown.removeFiles(archives));
    EXPECT_EQ(breakdown.segments().size(), before - 1);
    EXPECT_FALSE(segmentNamed(breakdown, "Archives & Installers"));
    // Handing them on again changes nothing.
    EXPECT_FALSE(breakdown.removeFiles(archives));
}

TEST_F(Breakdown, AnEmptyFolderHasNoSegments)
{
    // A folder with no files and a folder with only a zero-byte file both give no segments and no
    // error.
    makeScan({dir("empty", {}), dir("zeros", {file("a.txt", 0)})});
    for (const QVScanNodePtr &root : {memoryRoot, storedRoot}) {
        for (const char *name : {"empty", "zeros"}) {
            const QVFileTypeBreakdown breakdown = QVFileTypeBreakdown::gatherUnderNode(childNamed(root, name));
            EXPECT_TRUE(breakdown.segments().empty());
            EXPECT_FALSE(breakdown.error());
        }
    }
}

TEST_F(Breakdown, CountlessOddExtensionsAreStillListed)
{
    constexpr int oddFiles = 250001;
    // More distinct extensions than one database statement can name (as
    // in a mail folder, whose file names end in ".host,S=size:2,S").
    std::vector<Item> odd;
    // Each name m.<i>x ends in its own extension, 250001 of them, with sizes cycling from 4096 to
    // 4102.
    for (int i = 0; i < oddFiles; ++i)
        odd.push_back(file("m." + std::to_string(i) + "x", 4096 + uint64_t(i % 7)));
    odd.push_back(file("clip.mp4", 50000));
    makeScan({dir("odd", odd)});
    const QVFileTypeBreakdown breakdown = QVFileTypeBreakdown::gatherUnderNode(storedRoot);
    // gtest builds the streamed message only on failure, when error() is set.
    EXPECT_FALSE(breakdown.error()) << breakdown.error()->localizedDescription.toStdString();
    const QVFileTypeSegment *other = segmentNamed(breakdown, "Other");
    ASSERT_TRUE(other);
    // All 250001 are counted while the list stops at 1000, and the mp4 stays in Videos.
    EXPECT_EQ(other->count, uint64_t(oddFiles));
    EXPECT_EQ(other->files.size(), 1000u);
    for (const QVScanNodePtr &node : other->files)
        ASSERT_NE(node->name(), "clip.mp4");
    EXPECT_EQ(segmentNamed(breakdown, "Videos")->files.size(), 1u);
}

TEST_F(Breakdown, AFailedReadIsReported)
{
    makeScan({file("a.mp4", 50000), dir("x", {file("b.jpg", 4096)})});
    // After makeParentLoop alters the saved scan at x, reading from the stored root fails with an
    // SQLite-domain error.
    reports_test::makeParentLoop(store->url(), "x");
    const QVFileTypeBreakdown breakdown = QVFileTypeBreakdown::gatherUnderNode(storedRoot);
    ASSERT_TRUE(breakdown.error());
    EXPECT_EQ(breakdown.error()->domain, QVSQLiteErrorDomain);
    EXPECT_TRUE(breakdown.error()->localizedDescription.startsWith("Read file-type sizes"))
        << breakdown.error()->localizedDescription.toStdString();
}

TEST_F(Breakdown, AFolderWhoseTreeIsInMemoryIsReadThere)
{
    // A scan just made keeps its tree in memory beside its database: the
    // breakdown walks the tree and never reads the damaged file.
    makeScan({file("a.mp4", 50000), dir("x", {file("b.jpg", 4096)})});
    reports_test::makeParentLoop(store->url(), "x");
    // The in-memory tree is given the same altered store. Gathering from it walks the nodes, finds
    // Videos and Images, and reports no error.
    memoryRoot->tree().setStore(store);
    const QVFileTypeBreakdown breakdown = QVFileTypeBreakdown::gatherUnderNode(memoryRoot);
    EXPECT_FALSE(breakdown.error());
    EXPECT_EQ(breakdown.segments().size(), 2u);
}
