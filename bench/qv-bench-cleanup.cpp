// qv-bench-cleanup: how fast the Delete Queue takes a big selection, and how
// fast a big queue moves to the Trash.
//
// Prints, as "key: value" lines:
//   queue_100k_ms      every row of a folder of 100,000 files selected in the
//                      browser's list and put in the Delete Queue at once,
//                      until the list, the badge and the panel show it
//   trash_10k_seconds  10,000 real files checked, moved to the Trash (with
//                      their records) and marked deleted in their scan
//                      database, as the Delete button does it
// and, for the whole road through the browser on a saved scan of a folder
// of 100,000 real files (QV_BENCH_ROAD_FILES sets another count; the
// "smaller objects…" group of that folder opened, Select All, queued,
// Delete, the question answered):
//   road_moves_seconds      from the answer to the last file's move (the
//                           newest Trash record's time)
//   road_after_moves_ms     from the last move until the list shows the
//                           result (the queue emptied, the result sheet up)
//   road_peak_growth_mb     the process's peak memory during the Delete
//                           above what it used before it
//   road_longest_stall_ms   the longest the event loop waited from the
//                           Delete button on, apart from while the question
//                           waits for its answer
// Runs in a temporary home of its own (HOME, XDG_DATA_HOME and
// XDG_CONFIG_HOME point into it), so the real Trash is never touched. Run
// without arguments (offscreen unless a display platform is set).

#include "QVBenchSupport.h"
#include "browser/QVScanBrowserViewController.h"
#include "cleanup/QVTrashCleanup.h"
#include "engine/QVScanNode.h"
#include "engine/store/QVScanStore.h"
#include "platform/QVDispatch.h"
#include "platform/QVTrash.h"
#include "platform/gui/QVAlert.h"
#include "platform/gui/QVReduceMotion.h"
#include "platform/gui/QVSheet.h"
#include "widgets/QVBrowserListModel.h"
#include "widgets/QVKeyTableView.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>
#include <vector>

using qvbench::spinUntil;

namespace {

constexpr int queuedFiles = 100000;
constexpr int trashedFiles = 10000;

double queueHundredThousandRows()
{
    QVScanNodePtr root = QVScanNode::create("/bench/root", true);
    QVScanNodePtr many = QVScanNode::create(root->tree(), "/bench/root/many", true);
    uint64_t state = 1;
    uint64_t total = 0;
    for (int i = 0; i < queuedFiles; ++i) {
        const uint64_t size = qvbench::nextFileSize(state);
        many->addChild(qvbench::fileNode(root->tree(), "item" + std::to_string(i) + ".bin", size));
        total += size;
    }
    many->setSize(total);
    root->addChild(many);
    root->addChild(qvbench::fileNode(root->tree(), "other.bin", 4096));
    root->setSize(total + 4096);
    // Left unsorted: a sort would fold the many small files into a group,
    // and the list would show one row.

    QVScanBrowserViewController browser(root);
    browser.view()->resize(1200, 780);
    browser.view()->show();
    spinUntil([&] { return browser.listModel()->displayedNode() == root; });
    browser.navigateToNode(many, true);
    spinUntil([&] { return browser.listModel()->displayedNode() == many; });
    browser.tableView()->selectAll();
    const size_t listed = browser.listModel()->children().size();

    QElapsedTimer clock;
    clock.start();
    browser.collectSelectedItem(nullptr);
    QApplication::processEvents();
    const double elapsed = double(clock.nsecsElapsed()) / 1e6;
    if (browser.collectedNodes().size() != listed || !browser.listModel()->children().empty())
        std::fprintf(stderr, "qv-bench-cleanup: %zu of %zu rows queued\n", browser.collectedNodes().size(), listed);
    QVWaitForBackgroundWork();
    return elapsed;
}

double trashTenThousandFiles(const std::string &folder)
{
    const std::string base = folder + "/files";
    ::mkdir(base.c_str(), 0700);
    QVScanNodePtr root = QVScanNode::create(base, true);
    std::vector<std::string> paths;
    paths.reserve(trashedFiles);
    for (int i = 0; i < trashedFiles; ++i) {
        const std::string name = "file" + std::to_string(i) + ".txt";
        paths.push_back(base + "/" + name);
        const int fd = ::open(paths.back().c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd < 0 || ::write(fd, "x", 1) != 1) {
            std::fprintf(stderr, "qv-bench-cleanup: cannot write %s\n", paths.back().c_str());
            std::exit(1);
        }
        ::close(fd);
        root->addChild(qvbench::fileNode(root->tree(), name, 4096));
    }
    root->setSize(uint64_t(trashedFiles) * 4096);
    root->sortRecursively();
    const std::string database = folder + "/scan.sqlite";
    QVError error;
    if (!QVScanStore::writeRootNode(root, database, &error)) {
        std::fprintf(stderr, "qv-bench-cleanup: %s\n", error.localizedDescription.toUtf8().constData());
        std::exit(1);
    }
    const std::shared_ptr<QVScanStore> store = QVScanStore::storeWithURL(database, &error);

    // Each file as the queue hands it over: a file below the scanned folder.
    std::vector<QVTrashRequest> requests;
    requests.reserve(paths.size());
    for (const std::string &path : paths) {
        const QVScanNodePtr node = QVScanNode::create(path, false);
        node->setSize(4096);
        requests.push_back(QVTrashCleanup::trashRequest(*node, base));
    }

    QElapsedTimer clock;
    clock.start();
    const QVTrashCleanup::MoveOutcome outcome = QVTrashCleanup::moveToTrash(std::move(requests), base, store);
    const double elapsed = double(clock.nsecsElapsed()) / 1e9;
    if (outcome.refused || outcome.moved.size() != paths.size() || outcome.marked.size() != paths.size()
        || outcome.snapshotError)
        std::fprintf(stderr, "qv-bench-cleanup: %zu of %zu files moved, %zu marked%s\n", outcome.moved.size(),
                     paths.size(), outcome.marked.size(), outcome.snapshotError ? ", marking failed" : "");
    return elapsed;
}


// MARK: The whole road through the browser

// QV_BENCH_ROAD_FILES sets another count (a program whose cleanup grows
// with the square of it cannot run 100,000).
int roadFileCount()
{
    const char *count = std::getenv("QV_BENCH_ROAD_FILES");
    return count && std::atoi(count) > 0 ? std::atoi(count) : 100000;
}

const int roadFiles = roadFileCount();

void writeTinyFile(const std::string &path)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0 || ::write(fd, "x", 1) != 1) {
        std::fprintf(stderr, "qv-bench-cleanup: cannot write %s\n", path.c_str());
        std::exit(1);
    }
    ::close(fd);
}

// A figure of /proc/self/status, in bytes ("VmRSS", "VmHWM").
uint64_t statusBytes(const std::string &key)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(key + ":", 0) == 0)
            return std::strtoull(line.c_str() + key.size() + 1, nullptr, 10) * 1024;
    }
    return 0;
}

// Starts the peak (VmHWM) again from what the process uses now.
void resetPeakMemory()
{
    std::ofstream("/proc/self/clear_refs") << "5";
}

double realtimeSeconds()
{
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// The time the newest record in the Trash was written: the last move.
double newestTrashRecord(const std::string &trash)
{
    double newest = 0;
    const std::string info = trash + "/info";
    DIR *folder = ::opendir(info.c_str());
    if (!folder)
        return 0;
    while (const dirent *entry = ::readdir(folder)) {
        struct stat facts {};
        if (entry->d_name[0] != '.' && ::stat((info + "/" + entry->d_name).c_str(), &facts) == 0)
            newest = std::max(newest, double(facts.st_mtim.tv_sec) + double(facts.st_mtim.tv_nsec) / 1e9);
    }
    ::closedir(folder);
    return newest;
}

QVAlert *sheetTitled(QWidget *window, const QString &title)
{
    auto *alert = qobject_cast<QVAlert *>(QVAttachedSheet(window));
    return alert && alert->messageText() == title ? alert : nullptr;
}

void press(QVAlert *alert, const QString &button)
{
    for (QPushButton *candidate : alert->buttons()) {
        if (candidate->text() == button) {
            candidate->click();
            return;
        }
    }
    std::fprintf(stderr, "qv-bench-cleanup: no button %s\n", qPrintable(button));
    std::exit(1);
}

struct RoadFigures {
    double movesSeconds = 0;
    double afterMovesMs = 0;
    double peakGrowthMB = 0;
    double longestStallMs = 0;
};

// A saved scan of `folder`/road: "many" holds 100,000 small files and one
// large one, so the small ones make its "smaller objects…" group.
std::shared_ptr<QVScanStore> saveRoadScan(const std::string &folder, const std::string &base)
{
    const std::string many = base + "/many";
    ::mkdir(base.c_str(), 0700);
    ::mkdir(many.c_str(), 0700);
    QVScanNodePtr root = QVScanNode::create(base, true);
    QVScanNodePtr manyNode = QVScanNode::create(root->tree(), many, true);
    uint64_t total = 0;
    for (int i = 0; i < roadFiles; ++i) {
        const std::string name = "item" + std::to_string(i) + ".txt";
        writeTinyFile(many + "/" + name);
        manyNode->addChild(qvbench::fileNode(root->tree(), name, 4096));
        total += 4096;
    }
    writeTinyFile(many + "/large.bin");
    manyNode->addChild(qvbench::fileNode(root->tree(), "large.bin", uint64_t(4) << 30));
    total += uint64_t(4) << 30;
    manyNode->setSize(total);
    root->addChild(manyNode);
    root->setSize(total);
    root->sortRecursively();
    return qvbench::saveAndReopen(root, folder + "/road.sqlite", "qv-bench-cleanup");
}

RoadFigures cleanUpAGroupThroughTheBrowser(const std::string &folder)
{
    const std::string base = folder + "/road";
    const std::shared_ptr<QVScanStore> store = saveRoadScan(folder, base);
    if (!store)
        std::exit(1);
    QVScanBrowserViewController browser(store->rootNode());
    browser.view()->resize(1200, 780);
    browser.view()->show();
    QWidget *window = browser.view()->window();
    spinUntil([&] { return browser.listModel()->displayedNode() == browser.currentNode(); });
    const QVScanNodePtr many = browser.nodeForURL(base + "/many");
    browser.navigateToNode(many, true);
    spinUntil([&] { return browser.listModel()->displayedNode() == many; });
    const QVScanNodePtr group = qvbench::childNamed(many, QVSmallerObjectsName);
    if (!group) {
        std::fprintf(stderr, "qv-bench-cleanup: the folder has no group\n");
        std::exit(1);
    }
    browser.navigateToNode(group, true);
    spinUntil([&] { return browser.listModel()->displayedNode() == group; });
    browser.tableView()->selectAll();
    browser.collectSelectedItem(nullptr);
    spinUntil([&] { return browser.collectedNodes().size() == size_t(roadFiles); });
    if (browser.collectedNodes().size() != size_t(roadFiles))
        std::fprintf(stderr, "qv-bench-cleanup: %zu of %d files queued\n", browser.collectedNodes().size(), roadFiles);
    QVWaitForBackgroundWork();

    RoadFigures figures;
    const uint64_t usedBefore = statusBytes("VmRSS");
    resetPeakMemory();
    qvbench::StallMonitor stalls;
    stalls.start();
    browser.deleteCollectedItems();
    const QString question = QStringLiteral("Delete %1 files?").arg(roadFiles);
    spinUntil([&] { return sheetTitled(window, question) != nullptr; });
    figures.longestStallMs = stalls.endPhase("until the question");
    QVAlert *asked = sheetTitled(window, question);
    if (!asked) {
        std::fprintf(stderr, "qv-bench-cleanup: no question\n");
        std::exit(1);
    }
    stalls.stop();
    // The answer's own handling counts: the monitor runs again first.
    stalls.start();
    const double answered = realtimeSeconds();
    press(asked, QStringLiteral("Delete"));
    const QString result = QStringLiteral("Cleanup moved items to the Trash");
    spinUntil([&] { return browser.collectedNodes().empty() && sheetTitled(window, result); });
    const double shown = realtimeSeconds();
    figures.longestStallMs = std::max(figures.longestStallMs, stalls.endPhase("until the list shows it"));
    stalls.stop();
    figures.peakGrowthMB = double(statusBytes("VmHWM") - std::min(statusBytes("VmHWM"), usedBefore)) / 1e6;
    if (!browser.collectedNodes().empty() || !sheetTitled(window, result))
        std::fprintf(stderr, "qv-bench-cleanup: the cleanup never showed its result\n");
    const double lastMove = newestTrashRecord(QVTrash::homeTrashPath());
    figures.movesSeconds = lastMove - answered;
    figures.afterMovesMs = (shown - lastMove) * 1e3;
    press(sheetTitled(window, result), QStringLiteral("Done"));
    QVWaitForBackgroundWork();
    return figures;
}

} // namespace

int main(int argc, char **argv)
{
    if (!std::getenv("QT_QPA_PLATFORM"))
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QTemporaryDir home;
    if (!home.isValid()) {
        std::fprintf(stderr, "qv-bench-cleanup: no temporary folder\n");
        return 1;
    }
    qvbench::isolateUserFolders(home.path().toStdString());
    QApplication application(argc, argv);
    QVSetReduceMotionOverride(false);

    const double queueMs = queueHundredThousandRows();
    const double trashSeconds = trashTenThousandFiles(home.path().toStdString());
    const RoadFigures road = cleanUpAGroupThroughTheBrowser(home.path().toStdString());
    std::printf("queue_100k_ms: %.1f\n", queueMs);
    std::printf("trash_10k_seconds: %.2f\n", trashSeconds);
    std::printf("road_files: %d\n", roadFiles);
    std::printf("road_moves_seconds: %.2f\n", road.movesSeconds);
    std::printf("road_after_moves_ms: %.1f\n", road.afterMovesMs);
    std::printf("road_peak_growth_mb: %.1f\n", road.peakGrowthMB);
    std::printf("road_longest_stall_ms: %.1f\n", road.longestStallMs);
    QVWaitForBackgroundWork();
    return 0;
}
