// The PDF summary's figures gathered from real scans of a changing folder:
// counts from the whole folder, its history and the earlier scan by the one
// rule for earlier scans, what changed, duplicates, and a database that
// cannot be read.

#include "reports/QVSummaryReportGatherer.h"

#include "reports/QVSummaryExport.h"

#include "engine/QVScanData.h"
#include "engine/store/QVRetainedScans.h"
#include "engine/store/QVScanStore.h"
#include "platform/QVPath.h"
#include "store/QVScanStoreTestSupport.h"
#include "support/QVTestSupport.h"

#include <QPdfDocument>
#include <QPdfSelection>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <unistd.h>

namespace {

constexpr double day = 86400;

// A folder scanned three days ago and now, with a film added (a copy of
// the first), a folder removed and a document folder unchanged between the
// scans; both scans retained in a History folder, and the current one
// opened from a file of its own as the application opens its last scan.
class QVSummaryReportGathererTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const std::string film = qvtest::randomBytes(64 * 1024, 7);
        folder.makeFileWithContent("docs/a.txt", qvtest::randomBytes(8 * 1024, 1));
        folder.makeFileWithContent("docs/b.txt", qvtest::randomBytes(16 * 1024, 2));
        folder.makeFileWithContent("films/movie.mkv", film);
        folder.makeFileWithContent("archive.zip", qvtest::randomBytes(32 * 1024, 3));
        folder.makeFileWithContent("old/gone.bin", qvtest::randomBytes(16 * 1024, 4));
        now = 1734000000;
        save(scan(now - 3 * day), history.pathOf("1733740800000-first.sqlite"));

        ::unlink(folder.pathOf("old/gone.bin").c_str());
        ::rmdir(folder.pathOf("old").c_str());
        folder.makeFileWithContent("films/movie2.mkv", film);
        const QVScanNodePtr current = scan(now);
        save(current, history.pathOf("1734000000000-second.sqlite"));
        save(current, databases.pathOf("current.sqlite"));
        store = QVScanStore::storeWithURL(databases.pathOf("current.sqlite"), nullptr);
        ASSERT_NE(store, nullptr);
        root = store->rootNode();
        ASSERT_NE(root, nullptr);
    }

    QVScanNodePtr scan(double date)
    {
        QVScanNodePtr tree = qvtest::scannedTree(folder.path());
        EXPECT_NE(tree, nullptr);
        if (tree)
            tree->setScanDate(date);
        return tree;
    }

    void save(const QVScanNodePtr &tree, const std::string &path)
    {
        QVError error;
        ASSERT_TRUE(QVScanStore::writeRootNode(tree, path, &error)) << error.localizedDescription.toStdString();
    }

    std::optional<QVSummaryReportFigures> gather(const QVScanNodePtr &node, QVError *error = nullptr)
    {
        QVSummaryReportGatherer::Context context;
        context.scanRoot = root;
        context.retainedScanURLs = QVRetainedScanURLsInDirectory(history.path());
        context.now = now + 60;
        return QVSummaryReportGatherer(node, context, QVCancellationFlag()).gather(error);
    }

    uint64_t sizeOf(const QVScanNodePtr &tree, const std::string &relative) const
    {
        const QVScanNodePtr node = QVScanData::nodeAtPath(tree, folder.pathOf(relative));
        return node ? node->size() : 0;
    }

    qvtest::TempTree folder;
    qvtest::TempTree databases;
    qvtest::TempTree history;
    double now = 0;
    std::shared_ptr<QVScanStore> store;
    QVScanNodePtr root;
};

QStringList namesOf(const std::vector<QVSummaryReportFigures::Category> &categories)
{
    QStringList names;
    for (const auto &category : categories)
        names.append(category.name);
    return names;
}

} // namespace

// The scan's root: counts of the whole folder, the two scans of its
// location once each (the retained copy of this scan is not listed again
// nor compared with), and what changed since three days ago.
TEST_F(QVSummaryReportGathererTest, RootComparesWithTheEarlierScanOfItsLocation)
{
    QVError error;
    const std::optional<QVSummaryReportFigures> figures = gather(root, &error);
    ASSERT_TRUE(figures) << error.localizedDescription.toStdString();
    EXPECT_EQ(figures->scanDate, std::optional<double>(now));
    EXPECT_EQ(figures->fileCount, 5u);
    EXPECT_EQ(figures->folderCount, 3u); // the folder, docs, films
    EXPECT_EQ(figures->healthStatus, QStringLiteral("Scanned"));
    EXPECT_EQ(namesOf(figures->categories),
              (QStringList{"Videos", "Archives & Installers", "Documents"}));
    ASSERT_EQ(figures->topFiles.size(), 5u);
    EXPECT_EQ(figures->topFiles[0].name, QStringLiteral("movie.mkv"));
    EXPECT_EQ(figures->topFiles[1].name, QStringLiteral("movie2.mkv"));
    EXPECT_EQ(figures->topFiles[0].location, QString::fromStdString(folder.pathOf("films")));

    ASSERT_EQ(figures->history.size(), 2u);
    EXPECT_EQ(figures->history[0].date, now);
    EXPECT_EQ(figures->history[1].date, now - 3 * day);
    const QVScanNodePtr earlier = QVLoadRetainedScanRoot(history.pathOf("1733740800000-first.sqlite"), nullptr);
    ASSERT_NE(earlier, nullptr);
    EXPECT_EQ(figures->baselineSize, std::optional<uint64_t>(earlier->size()));
    ASSERT_EQ(figures->changes.size(), 2u);
    EXPECT_EQ(figures->changes[0].name, QStringLiteral("films"));
    EXPECT_EQ(figures->changes[0].delta, int64_t(sizeOf(root, "films") - sizeOf(earlier, "films")));
    EXPECT_EQ(figures->changes[1].name, QStringLiteral("old"));
    EXPECT_EQ(figures->changes[1].delta, -int64_t(sizeOf(earlier, "old")));

    ASSERT_EQ(figures->duplicateGroups.size(), 1u);
    EXPECT_EQ(figures->duplicateGroups[0].name, QStringLiteral("movie.mkv"));
    EXPECT_EQ(figures->duplicateGroups[0].copies, 2u);
    EXPECT_EQ(figures->duplicateGroups[0].saving, sizeOf(root, "films/movie.mkv"));
}

// A folder below the root has no scan date of its own: it is compared with
// the same folder in the earlier scan of the root's location, never with
// the retained copy of the scan it belongs to. Its history lists the scan
// on show too, at that scan's date with the folder's size now.
TEST_F(QVSummaryReportGathererTest, ASubfolderComparesWithItselfInTheEarlierScan)
{
    const QVScanNodePtr films = store->nodeAtPath(folder.pathOf("films"));
    ASSERT_NE(films, nullptr);
    const std::optional<QVSummaryReportFigures> figures = gather(films);
    ASSERT_TRUE(figures);
    EXPECT_FALSE(figures->scanDate);
    EXPECT_EQ(figures->folderCount, 1u);
    EXPECT_EQ(figures->fileCount, 2u);
    const QVScanNodePtr earlier = QVLoadRetainedScanRoot(history.pathOf("1733740800000-first.sqlite"), nullptr);
    ASSERT_EQ(figures->history.size(), 2u);
    EXPECT_EQ(figures->history[0].date, now);
    EXPECT_EQ(figures->history[0].size, films->size());
    EXPECT_EQ(figures->history[1].date, now - 3 * day);
    EXPECT_EQ(figures->history[1].size, sizeOf(earlier, "films"));
    EXPECT_EQ(figures->baselineSize, std::optional<uint64_t>(sizeOf(earlier, "films")));
    ASSERT_EQ(figures->changes.size(), 1u);
    EXPECT_EQ(figures->changes[0].name, QStringLiteral("movie2.mkv"));
}

// The same folder held in memory gives the same counts as its database.
TEST_F(QVSummaryReportGathererTest, TheTreeInMemoryCountsAsItsDatabase)
{
    const std::optional<QVSummaryReportFigures> fromDatabase = gather(root);
    const QVScanNodePtr inMemory = scan(now);
    root = inMemory;
    const std::optional<QVSummaryReportFigures> fromMemory = gather(inMemory);
    ASSERT_TRUE(fromDatabase && fromMemory);
    EXPECT_EQ(fromMemory->fileCount, fromDatabase->fileCount);
    EXPECT_EQ(fromMemory->folderCount, fromDatabase->folderCount);
    EXPECT_EQ(namesOf(fromMemory->categories), namesOf(fromDatabase->categories));
    EXPECT_EQ(fromMemory->topFiles.size(), fromDatabase->topFiles.size());
    EXPECT_EQ(fromMemory->duplicateGroups.size(), fromDatabase->duplicateGroups.size());
}

// A database that cannot be read fails the report with its error: no
// figures of part of the folder.
TEST_F(QVSummaryReportGathererTest, AnUnreadableDatabaseFailsTheReport)
{
    {
        qvtest::RawDatabase raw(databases.pathOf("current.sqlite"));
        raw.exec("ALTER TABLE items RENAME TO gone");
    }
    {
        // The store's connection sees the new schema at its next statement.
        std::lock_guard guard(store->lock());
        sqlite3_exec(store->database(), "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr);
    }
    QVError error;
    EXPECT_FALSE(gather(root, &error));
    EXPECT_EQ(error.domain, QString::fromLatin1(QVSQLiteErrorDomain));
    EXPECT_FALSE(error.localizedDescription.isEmpty());
}

// The PDF export writes the whole report in place of the file there, or,
// when the folder's database cannot be read, leaves that file as it was.
TEST_F(QVSummaryReportGathererTest, ThePDFExportWritesTheWholeReportOrNothing)
{
    const std::string target = databases.makeFileWithContent("report.pdf", "earlier");
    QVError error;
    ASSERT_EQ(QVSummaryExport::write(root, root, target, QVExportFormat::PDF, QVCancellationFlag(), &error),
              QVSummaryExport::Outcome::Written)
        << error.localizedDescription.toStdString();
    QPdfDocument pdf;
    ASSERT_EQ(pdf.load(QString::fromStdString(target)), QPdfDocument::Error::None);
    EXPECT_EQ(pdf.pageCount(), 4);
    EXPECT_TRUE(pdf.getAllText(0).text().contains(QString::fromStdString(folder.path())));
    EXPECT_TRUE(pdf.getAllText(1).text().contains(QStringLiteral("movie.mkv")));
    pdf.close();

    const std::string written = qvtest::fileContents(target);
    {
        qvtest::RawDatabase raw(databases.pathOf("current.sqlite"));
        raw.exec("ALTER TABLE items RENAME TO gone");
    }
    {
        std::lock_guard guard(store->lock());
        sqlite3_exec(store->database(), "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr);
    }
    error = QVError();
    EXPECT_EQ(QVSummaryExport::write(root, root, target, QVExportFormat::PDF, QVCancellationFlag(), &error),
              QVSummaryExport::Outcome::Failed);
    EXPECT_FALSE(error.localizedDescription.isEmpty());
    EXPECT_EQ(qvtest::fileContents(target), written);
    EXPECT_EQ(qvtest::folderEntries(databases.path()), (std::vector<std::string>{"current.sqlite", "report.pdf"}));
}
