// Every question of QVScanData gets the same answer from a scan in memory
// and from the scan database it was saved in: a real folder scanned, saved
// and read back, asked question by question. The scan as the program holds
// it after its save (the walked tree, given its database) answers from
// memory, as does a node of a read scan that has no row of its own.

#include "engine/QVScanData.h"

#include "engine/store/QVFileNameIndex.h"
#include "engine/store/QVScanStore.h"
#include "platform/QVCancellationFlag.h"
#include "platform/QVClock.h"
#include "platform/QVWildcardPattern.h"
#include "store/QVScanStoreTestSupport.h"
#include "store/QVStoreFixture.h"
#include "support/QVTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Seconds in a day, used to set modification dates back.
constexpr double day = 86400;

// A folder with what each question looks for: equal sizes whose names a
// file browser and ASCII folding order differently, copies and files that
// only share a length, cleanup candidates (an old large file and its
// folder, a desktop metadata file) beside a large recent one, extensions in
// either case and none, and a deep folder.
class ScanDataTest : public ::testing::Test {
protected:
    // Builds the fixture once for every test in the suite: the files, a scan of them, its
    // database, the store opened over that database, and a second scan given that store. The
    // statics are pointers created here and deleted in TearDownTestSuite.
    static void SetUpTestSuite()
    {
        folder = new qvtest::TempTree;
        databases = new qvtest::TempTree;
        const double now = QVSecondsSince1970();
        // Four files of one size, so only the name decides their order among themselves.
        for (const char *name : {"docs/file2.txt", "docs/file10.txt", "docs/a.txt", "docs/B.txt"})
            folder->makeFile(name, 4096);
        folder->makeFile("docs/report.PDF", 9000);
        folder->makeFile("docs/README", 5000);
        // One random content, written three times, gives three copies of one photo.
        const std::string photo = qvtest::randomBytes(20000, 1);
        for (const char *name : {"photos/beach.jpg", "photos/copy/beach.jpg", "deep/a/b/c/beach.jpg"})
            folder->makeFileWithContent(name, photo);
        // Different seeds give different contents of one length.
        folder->makeFileWithContent("same/one.bin", qvtest::randomBytes(30000, 2));
        folder->makeFileWithContent("same/two.bin", qvtest::randomBytes(30000, 3));
        folder->makeFile("clip.MOV", 12000);
        folder->makeFile("notes/.DS_Store", 100);
        // 11 << 20 is 11 MiB.
        folder->makeFile(".cache/app/blob", size_t(11) << 20);
        folder->makeFile("big.zip", size_t(11) << 20);
        // Dates are set only after every file has been made, so a later file made in a folder
        // cannot move that folder's date again.
        qvtest::setModificationDate(folder->pathOf(".cache/app/blob"), now - 40 * day);
        qvtest::setModificationDate(folder->pathOf(".cache/app"), now - 40 * day);
        // The only file below deep, 400 days old; the newest-date question asks for the date below
        // deep.
        qvtest::setModificationDate(folder->pathOf("deep/a/b/c/beach.jpg"), now - 400 * day);

        // This tree is written to scan.sqlite, and the store is then opened over the same file, so
        // the read scan and the walked one describe the same folder.
        walked = new QVScanNodePtr(qvtest::scannedTree(folder->path()));
        ASSERT_TRUE(*walked);
        QVError error;
        ASSERT_TRUE(QVScanStore::writeRootNode(*walked, databases->pathOf("scan.sqlite"), &error));
        store = new std::shared_ptr<QVScanStore>(QVScanStore::storeWithURL(databases->pathOf("scan.sqlite"), &error));
        ASSERT_TRUE(*store);
        // The program's own tree after the save: walked, then given its
        // database; its nodes have no rows.
        savedWalk = new QVScanNodePtr(qvtest::scannedTree(folder->path()));
        ASSERT_TRUE(*savedWalk);
        (*savedWalk)->tree().setStore(*store);
    }
    // savedWalk goes first, since it was given the store; the temporary folders go last, after
    // everything that uses their files.
    static void TearDownTestSuite()
    {
        delete savedWalk;
        delete walked;
        delete store;
        delete databases;
        delete folder;
    }

    // A root read afresh from the database, none of its folders read yet.
    static QVScanNodePtr readRoot() { return (*store)->rootNode(); }

    // A node of a read scan without a row of its own, standing for the
    // root as a presented volume's copy stands for a group: its children
    // are the read root's.
    static QVScanNodePtr rowlessCopy()
    {
        // The copy takes the read root's tree, path, name, size and children but has no row of its
        // own, so whatever it finds below must come through the read children.
        const QVScanNodePtr read = readRoot();
        QVScanNodePtr copy = QVScanNode::create(read->tree(), read->url(), true);
        copy->setName(read->nameView());
        copy->setSize(read->size());
        copy->setChildren(read->children());
        return copy;
    }

    // Strips the scanned folder and its separator, so "<folder>/docs/a.txt" becomes "docs/a.txt".
    // The folder itself gives "".
    static std::string relative(const std::string &path)
    {
        const std::string &base = folder->path();
        return path.size() > base.size() ? path.substr(base.size() + 1) : "";
    }
    // One item as "path size", with a trailing "/" for folders, for example "docs/a.txt 4096".
    static std::string line(const QVScanNode &node)
    {
        std::ostringstream text;
        text << relative(node.url()) << " " << node.size() << (node.isDirectory() ? "/" : "") << "\n";
        return text.str();
    }
    // Keeps the nodes' order, so two answers that differ only in order give different text.
    static std::string listing(const QVScanNodeList &nodes)
    {
        std::string text;
        for (const QVScanNodePtr &node : nodes)
            text += line(*node);
        return text;
    }
    // Empty when there is no error, so an error on one side makes the two answers differ.
    static std::string failure(const QVError &error)
    {
        return error.isNull() ? "" : "error: " + error.localizedDescription.toStdString() + "\n";
    }

    static qvtest::TempTree *folder;
    static qvtest::TempTree *databases;
    static std::shared_ptr<QVScanStore> *store;
    static QVScanNodePtr *walked;
    static QVScanNodePtr *savedWalk;
};

qvtest::TempTree *ScanDataTest::folder = nullptr;
qvtest::TempTree *ScanDataTest::databases = nullptr;
std::shared_ptr<QVScanStore> *ScanDataTest::store = nullptr;
QVScanNodePtr *ScanDataTest::walked = nullptr;
QVScanNodePtr *ScanDataTest::savedWalk = nullptr;

// Which tree stands for memory in a row.
enum class InMemory { Walked, WalkedGivenItsDatabase, RowlessNodeOfARead };

// A question's name is shown in failure traces; tree picks which in-memory root answers beside the
// database.
struct Question {
    const char *name;
    InMemory tree;
    // The answer as text: the same text is the same answer.
    std::function<std::string(const QVScanNodePtr &root)> answer;
};

// Each question is put to a freshly read root and to the in-memory tree, and the two answers are
// compared as text.
TEST_F(ScanDataTest, EveryQuestionHasTheSameAnswerFromMemoryAndFromTheDatabase)
{
    const std::string docs = folder->pathOf("docs");
    const QVCancellationFlag notCancelled;
    const Question questions[] = {
        {"children, in a walk's order", InMemory::Walked,
         [](const QVScanNodePtr &root) {
             std::string text;
             // A depth-first walk: children are pushed in reverse, so the first child is popped
             // next and the text lists them in order.
             std::vector<QVScanNodePtr> stack{root};
             while (!stack.empty()) {
                 const QVScanNodePtr node = stack.back();
                 stack.pop_back();
                 text += line(*node);
                 const QVScanNodeList children = node->children();
                 stack.insert(stack.end(), children.rbegin(), children.rend());
             }
             return text;
         }},
        {"children at hand, and their sizes", InMemory::Walked,
         [](const QVScanNodePtr &root) {
             // With no sizes at hand the answer is empty text.
             const std::optional<QVScanStore::ChildSizes> sizes = QVScanData::childSizes(*root);
             std::ostringstream text;
             if (sizes)
                 text << sizes->total << " " << sizes->largest;
             return text.str();
         }},
        {"counted files", InMemory::Walked,
         [&](const QVScanNodePtr &root) {
             QVError error;
             return listing(QVScanData::countedFiles(root, &notCancelled, &error)) + failure(error);
         }},
        {"largest files", InMemory::Walked,
         [&](const QVScanNodePtr &root) {
             QVError error;
             return listing(QVScanData::largestFiles(root, 3, &notCancelled, &error)) + failure(error);
         }},
        {"files of some extensions", InMemory::Walked,
         [](const QVScanNodePtr &root) {
             QVError error;
             // Asks for .txt and .MOV files and for files with no extension (README). The next
             // question passes only the second list.
             return listing(QVScanData::filesMatchingExtensions(root, {"txt", "MOV", ""}, {}, 500, &error))
                 + failure(error);
         }},
        {"files of the other extensions", InMemory::Walked,
         [](const QVScanNodePtr &root) {
             QVError error;
             return listing(QVScanData::filesMatchingExtensions(root, {}, {"txt", "jpg"}, 500, &error))
                 + failure(error);
         }},
        {"each counted file in one pass", InMemory::Walked,
         [&](const QVScanNodePtr &root) {
             std::vector<QVScanData::FileRef> refs;
             std::string extensions;
             QVError error;
             // Each counted file's reference is collected and then turned back into nodes with
             // filesOf, so the same answer checks both the pass and the lookup.
             QVScanData::forEachCountedFile(
                 root,
                 [&](const QVScanData::CountedFile &file) {
                     refs.push_back(file.ref);
                     extensions += std::string(file.extension) + " " + std::to_string(file.size) + "\n";
                 },
                 &notCancelled, &error);
             return extensions + listing(QVScanData::filesOf(root, refs, &error)) + failure(error);
         }},
        {"what a summary counts", InMemory::Walked,
         [&](const QVScanNodePtr &root) {
             QVError error;
             // Prints the counts and then, in the order returned, each extension's bytes and file
             // count.
             const std::optional<QVScanData::SubtreeSummary> summary =
                 QVScanData::subtreeSummary(root, &notCancelled, &error);
             std::ostringstream text;
             if (summary) {
                 text << summary->folderCount << " folders, " << summary->cloneCount << " clones\n";
                 for (const QVFileExtensionSummary &row : summary->extensions)
                     text << row.extension << " " << row.bytes << " " << row.count << "\n";
             }
             return text.str() + failure(error);
         }},
        {"cleanup candidates", InMemory::Walked,
         [&](const QVScanNodePtr &root) {
             QVError error;
             return listing(QVScanData::cleanupCandidates(root, 10000, &notCancelled, &error)) + failure(error);
         }},
        {"Guided Cleanup's candidates below a walked scan given its database after its save",
         InMemory::WalkedGivenItsDatabase,
         [&](const QVScanNodePtr &root) {
             QVError error;
             return listing(QVScanData::cleanupCandidates(root, 10000, &notCancelled, &error)) + failure(error);
         }},
        {"the newest date below a node", InMemory::Walked,
         [&](const QVScanNodePtr &root) {
             std::ostringstream text;
             // 17 significant digits tell any two doubles apart, so dates that differ even
             // slightly give different text.
             text.precision(17);
             // The root and deep. A path that is not found leaves a blank line, and a missing date
             // prints -1.
             for (const QVScanNodePtr &node : {root, QVScanData::nodeAtPath(root, folder->pathOf("deep"))}) {
                 QVError error;
                 if (node)
                     text << QVScanData::newestModificationDate(*node, &error).value_or(-1) << failure(error);
                 text << "\n";
             }
             return text.str();
         }},
        {"duplicates, with their groups", InMemory::Walked,
         [&](const QVScanNodePtr &root) {
             QVDuplicateGroups groups;
             QVError error;
             // cut starts true, so "cut" is printed unless the call sets it false.
             bool cut = true;
             std::string text = listing(QVScanData::duplicates(root, &groups, {}, &notCancelled, &error, &cut));
             // Group texts are sorted in a set, so the order in which groups come does not decide
             // the comparison.
             std::set<std::string> groupTexts;
             for (const auto &[path, group] : groups)
                 groupTexts.insert(relative(path) + ": " + listing(*group));
             for (const std::string &group : groupTexts)
                 text += group;
             return text + (cut ? "cut\n" : "") + failure(error);
         }},
        {"every item, in order", InMemory::Walked,
         [](const QVScanNodePtr &root) {
             std::string text;
             QVError error;
             QVScanData::forEachItem(
                 root,
                 [&](const QVScanNodePtr &item, QVError *) {
                     text += line(*item);
                     return true;
                 },
                 &error);
             return text + failure(error);
         }},
        {"names matching a search", InMemory::Walked,
         [&](const QVScanNodePtr &root) {
             QVError error;
             const std::shared_ptr<const QVFileNameIndex> index = QVScanData::nameIndex(root, &notCancelled, &error);
             std::string text = failure(error);
             if (!index)
                 return text;
             // A wildcard on the extension, a literal written in capitals, and a one-character
             // wildcard.
             for (const char *query : {"*.txt", "BEACH", "file?"}) {
                 text += listing(index->filesMatching(*QVWildcardPattern::forNameQuery(QString::fromUtf8(query)), 500,
                                                      {}, notCancelled, &error));
                 text += failure(error);
             }
             return text;
         }},
        {"the item at a path", InMemory::Walked,
         [&](const QVScanNodePtr &root) {
             std::string text;
             // A file, docs with a trailing slash, the scanned folder itself (its relative path is
             // empty), and a name that does not exist, which prints "none".
             for (const std::string &path : {docs + "/file10.txt", docs + "/", folder->path(), docs + "/missing"}) {
                 const QVScanNodePtr found = QVScanData::nodeAtPath(root, path);
                 text += found ? line(*found) : "none\n";
             }
             return text;
         }},
        {"counted files below a node of a read scan without a row of its own", InMemory::RowlessNodeOfARead,
         [&](const QVScanNodePtr &root) {
             QVError error;
             return listing(QVScanData::countedFiles(root, &notCancelled, &error)) + failure(error);
         }},
    };
    for (const Question &question : questions) {
        SCOPED_TRACE(question.name);
        QVScanNodePtr inMemory;
        switch (question.tree) {
        case InMemory::Walked:
            inMemory = *walked;
            break;
        case InMemory::WalkedGivenItsDatabase:
            inMemory = *savedWalk;
            break;
        case InMemory::RowlessNodeOfARead:
            // A new copy for each question that uses it.
            inMemory = rowlessCopy();
            break;
        }
        // The database side is always a newly read root, not one that an earlier question has
        // already walked.
        const std::string fromDatabase = question.answer(readRoot());
        // A non-empty answer shows the question was really exercised: two empty answers would
        // match without testing anything.
        EXPECT_NE(fromDatabase, "") << "the fixture gives this question nothing to answer";
        EXPECT_EQ(question.answer(inMemory), fromDatabase);
    }
}

} // namespace
