// The overview's rows: the disk list, the stored folders, saved results
// and their freshness, drops, and the texts each state shows.

#include "QVOverviewFixture.h"

#include "appearance/QVColors.h"
#include "platform/QVDispatch.h"
#include "platform/QVPath.h"
#include "platform/QVStandardPaths.h"
#include "platform/gui/QVAlert.h"
#include "platform/gui/QVFolderChooser.h"
#include "settings/QVStoredScanSettings.h"
#include "support/QVFolderDialogDriver.h"
#include "support/QVMissingFacility.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QFileDialog>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>


using qvtest::OverviewTest;
using qvtest::acceptFolderInDialog;
using qvtest::spinUntil;
using qvtest::waitUntilSettled;
using Controller = QVOverviewViewController;

namespace {

// Snapshots asked for and not taken yet: the test answers them when it wants.
using SnapshotRequests = std::shared_ptr<std::vector<std::pair<std::string, Controller::SnapshotHandler>>>;

SnapshotRequests holdSnapshots(Controller &overview)
{
    auto requests = std::make_shared<SnapshotRequests::element_type>();
    overview.setSnapshotCapturer([requests](const std::string &url, Controller::SnapshotHandler handler) {
        requests->emplace_back(url, std::move(handler));
    });
    return requests;
}

} // namespace

TEST_F(OverviewTest, StoredFolderListsAreFilteredWhenRead)
{
    const std::string home = QVFromByteArray(qgetenv("HOME"));
    defaults->setObject(QVariantList{QStringLiteral("/data/photos/"), 5, QString(), QStringLiteral("relative/x"),
                                     QStringLiteral("/data/photos"), QStringLiteral("~/music"),
                                     QStringLiteral("/data//a/./b"), QVariantMap{{QStringLiteral("k"), 1}},
                                     QStringLiteral("/data/a/b")},
                        QString::fromLatin1(QVKnownFolderPathsKey));
    const std::vector<std::string> expected = {"/data/photos", home + "/music", "/data/a/b"};
    EXPECT_EQ(Controller::readKnownFolderPaths(*defaults), expected);

    defaults->setObject(QStringLiteral("/not/a/list"), QString::fromLatin1(QVKnownFolderPathsKey));
    EXPECT_TRUE(Controller::readKnownFolderPaths(*defaults).empty());

    // The overview lists what it read and writes back the cleaned list as it adds.
    defaults->setObject(QVariantList{QStringLiteral("/data/photos/"), 7, QStringLiteral("/data/photos")},
                        QString::fromLatin1(QVKnownFolderPathsKey));
    Controller &overview = makeController();
    ASSERT_EQ(overview.folderRows().size(), 1u);
    overview.rememberFolderURL(tree.makeDir("added"));
    EXPECT_EQ(defaults->stringArrayForKey(QString::fromLatin1(QVKnownFolderPathsKey)),
              QStringList({QStringLiteral("/data/photos"), QString::fromStdString(tree.pathOf("added"))}));
}

TEST(OverviewTexts, FolderStatusFollowsItsPrecedence)
{
    struct Case {
        bool scanning, checking, stale, undated;
        const char *text;
        QColor color;
    };
    const Case cases[] = {
        {true, true, true, true, "Scanning\u2026", QVSystemBlueColor()},
        {false, true, true, false, "checking for changes\u2026", QVSystemOrangeColor()},
        {false, true, false, true, "checking for changes\u2026", QVSystemOrangeColor()},
        {false, true, false, false, "checking for changes\u2026", QVSecondaryTextColor()},
        {false, false, true, false, "Rescan recommended", QVSystemOrangeColor()},
        {false, false, false, true, "Rescan recommended", QVSystemOrangeColor()},
        {false, false, false, false, "local folder", QVSecondaryTextColor()},
    };
    for (const Case &c : cases) {
        const Controller::FolderStatus status = Controller::folderStatus(c.scanning, c.checking, c.stale, c.undated);
        EXPECT_EQ(status.text, QString::fromUtf8(c.text)) << c.text;
        EXPECT_EQ(status.color, c.color) << c.text;
    }
}

TEST(OverviewTexts, MainButtonTitlesFollowTheRowsState)
{
    struct Case {
        bool access, result, scanning;
        const char *title;
    };
    const Case disks[] = {{false, false, false, "Unlock"}, {false, true, false, "Unlock"}, {true, false, false, "Scan"},
                          {true, true, false, "View"},     {false, true, true, "Cancel"},  {true, false, true, "Cancel"}};
    for (const Case &c : disks)
        EXPECT_EQ(Controller::volumeButtonTitle(c.access, c.result, c.scanning), QString::fromLatin1(c.title)) << c.title;
    struct FolderCase {
        bool scanning, userChecking, result;
        const char *title;
    };
    const FolderCase folders[] = {{true, true, true, "Cancel"},
                                  {false, true, true, "Checking\u2026"},
                                  {false, false, true, "View"},
                                  {false, false, false, "Scan"}};
    for (const FolderCase &c : folders)
        EXPECT_EQ(Controller::folderButtonTitle(c.scanning, c.userChecking, c.result), QString::fromUtf8(c.title));
}

TEST_F(OverviewTest, ListsDisksThenFoldersWithEveryControlNamed)
{
    if (!disk)
        QV_SKIP_WITHOUT_FACILITY() << "no tmpfs for an extra disk";
    const std::string folder = tree.makeDir("Projects");
    makeFiles(folder, 3, 1000);
    defaults->setObject(QStringList{QString::fromStdString(folder)}, QString::fromLatin1(QVKnownFolderPathsKey));
    Controller &overview = makeController();
    ASSERT_EQ(overview.volumeRows().size(), 1u);
    ASSERT_EQ(overview.folderRows().size(), 1u);
    ASSERT_TRUE(waitForVolumeFigures(disk->path()));
    QVOverviewRowView *diskRow = overview.volumeRows()[0];
    EXPECT_EQ(rowLine(diskRow, 0), QStringLiteral("disk"));
    EXPECT_EQ(rowLine(diskRow, 1), QStringLiteral("16.8 MB volume"));
    QVURLButton *button = overview.volumeButtonForPath(disk->path());
    EXPECT_EQ(button->text(), QStringLiteral("Scan"));
    EXPECT_EQ(button->totalBytes(), 16u * 1024 * 1024);
    EXPECT_EQ(button->gauge()->maxValue(), double(button->totalBytes()));
    EXPECT_EQ(button->gauge()->doubleValue(), double(button->totalBytes() - button->availableBytes()));
    EXPECT_TRUE(button->usedLabel()->isHidden());
    EXPECT_TRUE(button->usedLabel()->text().endsWith(QStringLiteral(" MB used")));
    EXPECT_EQ(diskRow->accessibleName(), QStringLiteral("disk, Scan"));
    // The free space under the bar is spoken as such; the bar keeps its name.
    QLabel *available = button->availableLabel();
    ASSERT_TRUE(available->text().endsWith(QStringLiteral(" MB"))) << available->text().toStdString();
    EXPECT_EQ(QAccessible::queryAccessibleInterface(available)->text(QAccessible::Name),
              available->text() + QStringLiteral(" available"));
    EXPECT_EQ(QAccessible::queryAccessibleInterface(button->gauge())->text(QAccessible::Name),
              QStringLiteral("Used space"));

    QVOverviewRowView *folderRow = this->folderRow(folder);
    ASSERT_NE(folderRow, nullptr);
    EXPECT_EQ(rowLine(folderRow, 0), QStringLiteral("Projects"));
    EXPECT_EQ(rowLine(folderRow, 1), QStringLiteral("local folder"));
    EXPECT_EQ(folderButton(folder)->text(), QStringLiteral("Scan"));
    EXPECT_EQ(folderRow->accessibleName(), QStringLiteral("Projects, Scan"));
    // Disks come before folders in the list.
    EXPECT_LT(diskRow->y(), folderRow->y());

    for (QAbstractButton *control : overview.view()->findChildren<QAbstractButton *>())
        EXPECT_FALSE(control->accessibleName().isEmpty()) << control->text().toStdString();
    // The bar's progress and Cancel never show.
    EXPECT_TRUE(overview.progressIndicator()->isHidden());
    EXPECT_TRUE(overview.cancelButton()->isHidden());
}

// A disk whose figures cannot be read in time (a network share whose
// server is gone) shows "Unknown capacity" while the window goes on.
TEST_F(OverviewTest, ADiskThatDoesNotAnswerShowsUnknownCapacity)
{
    auto gate = std::make_shared<qvtest::Gate>();
    const std::string dead = "/qv-overview-test/dead-share";
    diskPaths = {dead};
    controller = std::make_unique<Controller>(*defaults);
    controller->setVolumeListProvider([this] { return diskPaths; });
    controller->setVolumeProbeTimeout(100);
    controller->setVolumeReader([gate](const std::string &) {
        gate->wait();
        return QVVolumeFigures{true, "late", 1000, 500, true};
    });
    controller->view()->show();
    ASSERT_EQ(controller->volumeRows().size(), 1u);
    QVOverviewRowView *row = controller->volumeRows()[0];
    EXPECT_EQ(rowLine(row, 0), QStringLiteral("dead-share"));
    EXPECT_TRUE(spinUntil([&] { return rowLine(row, 1) == QStringLiteral("Unknown capacity"); }, std::chrono::seconds(10)));
    EXPECT_EQ(controller->volumeButtonForPath(dead)->text(), QStringLiteral("Scan"));
    gate->open();
    // The late figures come back to a probe that has already answered:
    // once the probe has taken them and what it posted has run, the row
    // still says so.
    ASSERT_TRUE(spinUntil([&] { return gate->passed() == 1; }));
    ASSERT_TRUE(waitUntilSettled(QVProbePool()));
    EXPECT_EQ(rowLine(row, 1), QStringLiteral("Unknown capacity"));
}

TEST_F(OverviewTest, RestoringKeepsTheNewestResultOfEachLocation)
{
    const std::string a = tree.makeDir("a");
    const std::string b = tree.makeDir("b");
    Controller &overview = makeController();
    int snapshots = 0;
    overview.setSnapshotCapturer([&](const std::string &, Controller::SnapshotHandler) { ++snapshots; });
    const auto root = [](const std::string &path, std::optional<double> date, bool volume = false) {
        QVScanNodePtr node = QVScanNode::create(path, true);
        node->setScanDate(date);
        node->setVolumeRoot(volume);
        return node;
    };
    struct Case {
        const char *what;
        std::vector<std::optional<double>> dates; // restored in this order
        size_t kept;                              // index of the result that stays
    };
    const Case cases[] = {
        {"newest first", {200.0, 100.0}, 0},
        {"oldest first", {100.0, 200.0}, 1},
        {"equal dates: the first stays", {100.0, 100.0}, 0},
        {"an undated result replaces", {100.0, std::nullopt}, 1},
        {"an undated result is replaced", {std::nullopt, 50.0}, 1},
    };
    // A controller without disks whose freshness checks never answer.
    const auto bare = [this] {
        auto made = std::make_unique<Controller>(*defaults);
        made->setVolumeListProvider([] { return std::vector<std::string>(); });
        made->setSnapshotCapturer([](const std::string &, Controller::SnapshotHandler) {});
        made->view();
        return made;
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<Controller> fresh = bare();
        QVScanNodeList roots;
        for (const std::optional<double> &date : c.dates)
            roots.push_back(root(a, date));
        // Given at once, and one by one: the same result stays.
        fresh->restoreCachedScanRoots(roots);
        EXPECT_EQ(fresh->folderResultsByPath().at(a), roots[c.kept]);
        std::unique_ptr<Controller> single = bare();
        for (const QVScanNodePtr &node : roots)
            single->restoreCachedScanRoots({node});
        EXPECT_EQ(single->folderResultsByPath().at(a), roots[c.kept]);
    }

    // Several locations at once; a disk result is not a folder and is not checked.
    QVScanNodePtr diskRoot = root("/", 300.0, true);
    overview.restoreCachedScanRoots({root(a, 10.0), root(b, 20.0), diskRoot});
    EXPECT_EQ(overview.folderResultsByPath().size(), 3u);
    EXPECT_EQ(overview.knownFolderPaths(), (std::vector<std::string>{a, b}));
    EXPECT_EQ(snapshots, 2);
    EXPECT_EQ(folderButton(a)->text(), QStringLiteral("View"));
}

TEST_F(OverviewTest, AChangedFolderIsMarkedAndRestoringFindsItUnchangedOtherwise)
{
    const std::string folder = tree.makeDir("music");
    makeFiles(folder, 5, 2000);
    QVScanNodePtr saved = scanNow(folder);
    ASSERT_TRUE(saved);
    Controller &overview = makeController();
    overview.restoreCachedScanRoots({saved});
    EXPECT_EQ(rowLine(folderRow(folder), 1), QStringLiteral("checking for changes\u2026"));
    ASSERT_TRUE(spinUntil([&] { return overview.checkingFolderPaths().empty(); }));
    EXPECT_EQ(rowLine(folderRow(folder), 1), QStringLiteral("local folder"));

    makeFiles(folder + "/new", 1, 10);
    std::optional<std::pair<bool, bool>> answer;
    overview.validateCachedFolderRoot(saved, [&](bool changed, bool examined) { answer = {changed, examined}; });
    ASSERT_TRUE(spinUntil([&] { return answer.has_value(); }));
    EXPECT_EQ(*answer, std::make_pair(true, true));
    EXPECT_EQ(overview.staleFolderPaths().count(folder), 1u);
    EXPECT_EQ(rowLine(folderRow(folder), 1), QStringLiteral("Rescan recommended"));
    EXPECT_EQ(rowLineColor(folderRow(folder), 1), QVSystemOrangeColor());

    // A newer result, true to the folder, replaces the one checked while a
    // check of that one runs: the mark went with the result it was made
    // for, and the check's answer ("changed", for the result it checked)
    // does not mark the newer one.
    answer.reset();
    QVScanNodePtr newer = scanNow(folder);
    overview.validateCachedFolderRoot(saved, [&](bool changed, bool examined) { answer = {changed, examined}; });
    overview.restoreCachedScanRoots({newer});
    ASSERT_TRUE(spinUntil([&] { return answer.has_value(); }));
    EXPECT_EQ(*answer, std::make_pair(true, true));
    EXPECT_EQ(overview.staleFolderPaths().count(folder), 0u);
    ASSERT_TRUE(spinUntil([&] { return overview.checkingFolderPaths().empty(); }));
    EXPECT_EQ(overview.staleFolderPaths().count(folder), 0u);
    EXPECT_EQ(rowLine(folderRow(folder), 1), QStringLiteral("local folder"));
}

// Snapshots walk the whole folder and cannot be stopped: a second check of a
// folder whose check is still running waits for that one's answer.
TEST_F(OverviewTest, AFreshnessCheckIsNotStartedWhileOneRunsForTheSameFolder)
{
    const std::string folder = tree.makeDir("docs");
    makeFiles(folder, 3, 100);
    QVScanNodePtr saved = scanNow(folder);
    Controller &overview = makeController();
    SnapshotRequests started = holdSnapshots(overview);
    overview.restoreCachedScanRoots({saved});
    ASSERT_EQ(started->size(), 1u);
    overview.refreshAccessState();
    int answers = 0;
    overview.validateCachedFolderRoot(saved, [&](bool changed, bool examined) {
        EXPECT_FALSE(changed);
        EXPECT_TRUE(examined);
        ++answers;
    });
    EXPECT_EQ(started->size(), 1u);

    // The real snapshot answers both.
    QVDirectoryScanner::captureSourceSnapshotAtURL((*started)[0].first, QVReadScanSettings(*defaults), (*started)[0].second);
    ASSERT_TRUE(spinUntil([&] { return answers == 1; }));
    EXPECT_TRUE(overview.checkingFolderPaths().empty());
    // Within 10 seconds of a completed check, activation starts none.
    overview.refreshAccessState();
    EXPECT_EQ(started->size(), 1u);
}

// View on a saved folder result checks the folder first; the row says
// "Checking…", disabled, until the check answers, however often the rows
// are rebuilt meanwhile.
TEST_F(OverviewTest, ViewChecksTheFolderFirstAndTheRowStaysCheckingUntilItAnswers)
{
    const std::string folder = tree.makeDir("photos");
    makeFiles(folder, 4, 500);
    QVScanNodePtr saved = scanNow(folder);
    Controller &overview = makeController();
    SnapshotRequests started = holdSnapshots(overview);
    overview.restoreCachedScanRoots({saved});
    ASSERT_EQ(started->size(), 1u);
    // The check made at launch has not answered yet when the user asks to view.
    QTest::mouseClick(folderButton(folder), Qt::LeftButton);
    EXPECT_EQ(folderButton(folder)->text(), QStringLiteral("Checking\u2026"));
    EXPECT_FALSE(folderButton(folder)->isEnabled());
    EXPECT_EQ(folderRow(folder)->accessibleName(), QStringLiteral("photos, Checking\u2026"));
    overview.refreshCachedRow();
    EXPECT_EQ(folderButton(folder)->text(), QStringLiteral("Checking\u2026"));
    EXPECT_FALSE(folderButton(folder)->isEnabled());
    // A click on the row meanwhile beeps instead of starting another check.
    QTest::mouseClick(folderRow(folder), Qt::LeftButton, {}, QPoint(100, 30));
    EXPECT_EQ(beeps, 1);
    EXPECT_EQ(started->size(), 1u);
    EXPECT_TRUE(shown.empty());

    // The real snapshot answers: unchanged, so the saved result opens.
    QVDirectoryScanner::captureSourceSnapshotAtURL((*started)[0].first, QVReadScanSettings(*defaults), (*started)[0].second);
    ASSERT_TRUE(spinUntil([&] { return shown.size() == 1; }));
    EXPECT_EQ(shown[0], saved);
    EXPECT_EQ(folderButton(folder)->text(), QStringLiteral("View"));
    EXPECT_TRUE(folderButton(folder)->isEnabled());
}

// A check whose walk met a change the program made itself (a cleanup and
// its Undo) marks the result it was made for as changed. The result that
// takes its place, with figures true to the folder, is checked anew: View
// on it waits for that check and opens it, instead of asking at once.
TEST_F(OverviewTest, AChangedMarkStaysWithTheResultItWasMadeFor)
{
    const std::string folder = tree.makeDir("photos");
    makeFiles(folder, 4, 500);
    const QVScanNodePtr saved = scanNow(folder);
    Controller &overview = makeController();
    SnapshotRequests started = holdSnapshots(overview);
    overview.restoreCachedScanRoots({saved});
    ASSERT_EQ(started->size(), 1u);

    // The folder changes before the first check walks it.
    tree.makeFile("photos/restored.jpg", 700);
    QVDirectoryScanner::captureSourceSnapshotAtURL((*started)[0].first, QVReadScanSettings(*defaults), (*started)[0].second);
    ASSERT_TRUE(spinUntil([&] { return overview.checkingFolderPaths().empty(); }));
    EXPECT_EQ(overview.staleFolderPaths(), std::set<std::string>{folder});

    const QVScanNodePtr current = scanNow(folder);
    overview.setCachedRoot(current);
    ASSERT_EQ(started->size(), 2u) << "the new result is checked";
    QTest::mouseClick(folderButton(folder), Qt::LeftButton);
    EXPECT_EQ(folderButton(folder)->text(), QStringLiteral("Checking\u2026"));
    QVDirectoryScanner::captureSourceSnapshotAtURL((*started)[1].first, QVReadScanSettings(*defaults), (*started)[1].second);
    ASSERT_TRUE(spinUntil([&] { return shown.size() == 1; }));
    EXPECT_EQ(shown[0], current);
}

// A check whose snapshot never answers (a folder on a mount that died under
// the walk) ends after its time as "not examined": the row leaves
// "Checking…" and View offers the saved result as one that may have changed.
// No second walk starts beside the one still out; when it answers at last,
// its answer still marks the folder.
TEST_F(OverviewTest, ACheckThatNeverAnswersEndsAfterItsTime)
{
    const std::string folder = tree.makeDir("slow");
    makeFiles(folder, 2, 100);
    QVScanNodePtr saved = scanNow(folder);
    Controller &overview = makeController();
    SnapshotRequests started = holdSnapshots(overview);
    overview.setFreshnessCheckTimeout(200);
    overview.restoreCachedScanRoots({saved});
    ASSERT_EQ(started->size(), 1u);
    QTest::mouseClick(folderButton(folder), Qt::LeftButton);
    EXPECT_EQ(folderButton(folder)->text(), QStringLiteral("Checking\u2026"));

    QVAlert *alert = waitForAlert();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->messageText(), QStringLiteral("This folder may have changed"));
    EXPECT_EQ(folderButton(folder)->text(), QStringLiteral("View"));
    EXPECT_TRUE(folderButton(folder)->isEnabled());
    EXPECT_EQ(rowLine(folderRow(folder), 1), QStringLiteral("local folder"));
    alert->buttons()[1]->click();
    EXPECT_EQ(shown, std::vector<QVScanNodePtr>{saved});

    std::optional<std::pair<bool, bool>> answer;
    overview.validateCachedFolderRoot(saved, [&](bool changed, bool examined) { answer = {changed, examined}; });
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(*answer, std::make_pair(false, false));
    EXPECT_EQ(started->size(), 1u);

    (*started)[0].second(saved->sourceFingerprint() + 1, saved->sourceItemCount(), std::nullopt);
    EXPECT_EQ(overview.staleFolderPaths().count(folder), 1u);
    EXPECT_EQ(rowLine(folderRow(folder), 1), QStringLiteral("Rescan recommended"));
}

// A folder added as a folder is measured as one even where it is a mount
// point (a partition of its own): its result carries a fingerprint, and View
// opens it at once while nothing changed instead of asking whether the
// folder may have changed.
TEST_F(OverviewTest, AFolderThatIsAMountPointIsScannedAsAFolder)
{
    std::string whyNot;
    auto home = qvtest::ScopedMount::mountTmpfs(tree.pathOf("home"), "size=4m", whyNot);
    if (!home)
        QV_SKIP_WITHOUT_FACILITY() << "no tmpfs: " << whyNot;
    makeFiles(home->path() + "/user", 5, 1000);
    Controller &overview = makeController();
    overview.rememberFolderURL(home->path());
    overview.refreshCachedRow();
    QTest::mouseClick(folderButton(home->path()), Qt::LeftButton);
    ASSERT_TRUE(spinUntil([&] { return completed.size() == 1; }));
    const QVScanNodePtr result = completed[0];
    EXPECT_FALSE(result->isVolumeRoot());
    EXPECT_EQ(result->sourceItemCount(), 6u);
    EXPECT_NE(result->sourceFingerprint(), 0u);

    QTest::mouseClick(folderButton(home->path()), Qt::LeftButton);
    ASSERT_TRUE(spinUntil([&] { return shown.size() == 1; }));
    EXPECT_EQ(shown[0], result);
    EXPECT_EQ(QVAttachedSheet(overview.view()), nullptr);
}

TEST_F(OverviewTest, AnUndatedOrChangedResultOffersRescanOrTheSavedResult)
{
    const std::string folder = tree.makeDir("old");
    makeFiles(folder, 2, 100);
    QVScanNodePtr undated = scanNow(folder);
    undated->setScanDate(std::nullopt);
    Controller &overview = makeController();
    overview.restoreCachedScanRoots({undated});
    EXPECT_EQ(rowLine(folderRow(folder), 1), QStringLiteral("Rescan recommended"));
    QTest::mouseClick(folderButton(folder), Qt::LeftButton);
    auto *alert = qobject_cast<QVAlert *>(QVAttachedSheet(overview.view()));
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->messageText(), QStringLiteral("This folder may have changed"));
    ASSERT_EQ(alert->buttons().size(), 3);
    EXPECT_EQ(alert->buttons()[0]->text(), QStringLiteral("Rescan"));
    EXPECT_EQ(alert->buttons()[1]->text(), QStringLiteral("View Saved Result"));
    alert->buttons()[1]->click();
    EXPECT_EQ(shown, std::vector<QVScanNodePtr>{undated});

    QTest::mouseClick(folderButton(folder), Qt::LeftButton);
    alert = qobject_cast<QVAlert *>(QVAttachedSheet(overview.view()));
    ASSERT_NE(alert, nullptr);
    alert->buttons()[0]->click();
    EXPECT_TRUE(overview.isScanningPath(folder));
    ASSERT_TRUE(spinUntil([&] { return !overview.isScanningPath(folder); }));
    EXPECT_EQ(rowLine(folderRow(folder), 1), QStringLiteral("local folder"));
}

TEST_F(OverviewTest, DropsAddFoldersUnscannedAndScanDisks)
{
    if (!disk)
        QV_SKIP_WITHOUT_FACILITY() << "no tmpfs for an extra disk";
    const std::string folder = tree.makeDir("dropped");
    const std::string file = tree.makeFile("file.txt", 10);
    Controller &overview = makeController();
    ASSERT_TRUE(waitForVolumeFigures(disk->path()));

    // Whether it is a folder is asked off the main thread.
    overview.scanDroppedURL(file);
    ASSERT_TRUE(spinUntil([&] { return beeps == 1; }));
    EXPECT_TRUE(overview.folderRows().empty());

    // Whether it is listed already is asked off the main thread.
    overview.scanDroppedURL(folder + "/");
    ASSERT_TRUE(spinUntil([&] { return folderButton(folder) != nullptr; }));
    EXPECT_EQ(folderButton(folder)->text(), QStringLiteral("Scan"));
    EXPECT_EQ(overview.runningScanCount(), 0u);

    overview.scanDroppedURL(folder);
    auto *alert = waitForAlert();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->messageText(), QStringLiteral("\u201Cdropped\u201D is already added"));
    EXPECT_EQ(alert->informativeText(), QStringLiteral("Choose a different folder."));
    alert->buttons()[0]->click();
    EXPECT_EQ(overview.folderRows().size(), 1u);

    overview.scanDroppedURL(disk->path());
    alert = waitForAlert();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->informativeText(), QStringLiteral("Choose a different hard disk."));
    alert->buttons()[0]->click();

    // A removed disk dropped again comes back to the list and is scanned.
    overview.setURLRemovedFromOverview(disk->path(), true);
    overview.reloadVolumes();
    ASSERT_EQ(overview.volumeRows().size(), 0u);
    overview.scanDroppedURL(disk->path());
    ASSERT_TRUE(spinUntil([&] { return overview.folderResultsByPath().count(disk->path()) == 1u; }));
    EXPECT_EQ(overview.volumeRows().size(), 1u);
    EXPECT_FALSE(overview.isURLRemovedFromOverview(disk->path()));
    EXPECT_EQ(beeps, 1);
    ASSERT_TRUE(spinUntil([&] { return overview.runningScanCount() == 0; }));

    // A disk mounted after the rows were built gets its row and is scanned.
    std::string whyNot;
    auto second = qvtest::ScopedMount::mountTmpfs(tree.pathOf("second"), "size=4m", whyNot);
    ASSERT_TRUE(second) << whyNot;
    diskPaths.push_back(second->path());
    overview.scanDroppedURL(second->path());
    // The scan may have ended by the time the answers are in.
    ASSERT_TRUE(spinUntil([&] { return overview.folderResultsByPath().count(second->path()) == 1u; }));
    EXPECT_EQ(overview.volumeRows().size(), 2u);
    ASSERT_TRUE(spinUntil([&] { return overview.runningScanCount() == 0; }));
}

// Scan Folder opens a folder chooser in the home folder and adds the folder
// chosen by its bytes, also where its name is not UTF-8 and the dialog
// shows it with U+FFFD; nothing is scanned yet.
TEST_F(OverviewTest, ScanFolderAddsTheChosenFolderByItsBytesUnscanned)
{
    const std::string cases[] = {tree.makeDir("Projects"), tree.makeDir("caf\xe9-\xff")};
    Controller &overview = makeController();
    std::vector<std::string> expected;
    for (const std::string &folder : cases) {
        SCOPED_TRACE(folder);
        overview.scanFolder(nullptr);
        auto *dialog = qobject_cast<QFileDialog *>(QVAttachedSheet(overview.view()->window()));
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->fileMode(), QFileDialog::Directory);
        EXPECT_EQ(dialog->labelText(QFileDialog::Accept), QStringLiteral("Add"));
        auto *chooser = qobject_cast<QVFolderChooser *>(dialog);
        ASSERT_NE(chooser, nullptr);
        EXPECT_EQ(chooser->message(),
                  QStringLiteral("Choose a folder to add. Scanning starts when you click its Scan button."));
        EXPECT_EQ(dialog->directory().absolutePath(), QVHomeDirectory());
        acceptFolderInDialog(dialog, tree.path(), folder);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        expected.push_back(folder);
        // Whether the folder is already listed is asked off the main thread.
        EXPECT_TRUE(spinUntil([&] { return overview.knownFolderPaths() == expected; }, std::chrono::seconds(10)));
        EXPECT_EQ(overview.knownFolderPaths(), expected);
        ASSERT_NE(folderButton(folder), nullptr);
        EXPECT_EQ(folderButton(folder)->text(), QStringLiteral("Scan"));
        EXPECT_EQ(overview.runningScanCount(), 0u);
    }
    EXPECT_EQ(beeps, 0);
}
