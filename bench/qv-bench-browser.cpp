// qv-bench-browser: how fast the scan browser opens and lists, and the
// longest time the main thread is kept from its event loop meanwhile.
//
// Builds a scan tree of about 1,000,000 items (90 folders of 100 folders
// of 100 files, plus one folder of 100,000 files), saves it as a scan
// database, then opens it in the browser twice: from memory and loaded
// from the database. Prints, as "key: value" lines:
//   open_memory_ms     browser created until its chart is laid out and drawn
//   open_database_ms   the same for the saved scan, its root read included
//                      (the median of five openings, each a new store)
//   enter_100k_ms      the group row of the 100,000 files entered until the
//                      list holds them and is drawn
//   longest_stall_ms   the longest the event loop waited while opening,
//                      navigating, hovering rows and animating the chart
//   idle_stall_ms      the same for as long again with nothing to do: the
//                      machine's own jitter, for reading the figure above
// Run without arguments (offscreen unless a display platform is set).

#include "QVBenchSupport.h"
#include "browser/QVBrowserListModel.h"
#include "browser/QVKeyTableView.h"
#include "browser/QVScanBrowserViewController.h"
#include "browser/sunburst/QVSunburstView.h"
#include "engine/QVScanNode.h"
#include "engine/store/QVScanStore.h"
#include "platform/QVDispatch.h"
#include "platform/gui/QVReduceMotion.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>

using namespace qvbench;

namespace {

constexpr int topFolders = 90;
constexpr int subFolders = 100;
constexpr int filesPerFolder = 100;
constexpr int manyFiles = 100000;
constexpr int databaseOpeningCount = 5;

QVScanNodePtr file(const std::string &name, uint64_t size)
{
    QVScanNodePtr node = QVScanNode::createNamed(name, false);
    node->setSize(size);
    return node;
}

QVScanNodePtr buildTree(const std::string &path)
{
    uint64_t state = 42;
    QVScanNodePtr root = buildFolderTree(path, {topFolders, subFolders, filesPerFolder}, state,
                                         [](int f, uint64_t) { return "file" + std::to_string(f) + ".dat"; });
    QVScanNodePtr many = QVScanNode::createNamed("many", true);
    root->addChild(many);
    many->reserveChildren(manyFiles);
    uint64_t manySize = 0;
    for (int f = 0; f < manyFiles; ++f) {
        const uint64_t size = nextFileSize(state);
        many->addChild(file("item" + std::to_string(f) + ".bin", size));
        manySize += size;
    }
    many->setSize(manySize);
    root->setSize(root->size() + manySize);
    root->sortRecursively();
    return root;
}

QVScanNodePtr buildSmallTree()
{
    QVScanNodePtr root = QVScanNode::create("/bench/small", true);
    uint64_t state = 7;
    uint64_t total = 0;
    for (int f = 0; f < 20; ++f) {
        const uint64_t size = nextFileSize(state);
        root->addChild(file("file" + std::to_string(f), size));
        total += size;
    }
    root->setSize(total);
    root->sortRecursively();
    return root;
}

// Creates a browser on `root` and waits until its chart shows the root
// and has been drawn. Returns milliseconds.
double openBrowser(const std::function<QVScanNodePtr()> &makeRoot,
                   std::unique_ptr<QVScanBrowserViewController> &browser)
{
    QElapsedTimer clock;
    clock.start();
    browser = std::make_unique<QVScanBrowserViewController>(makeRoot());
    QWidget *view = browser->view();
    view->resize(1400, 860);
    view->show();
    spinUntil([&] {
        return browser->sunburstView()->rootNode() == browser->currentNode()
            && !browser->sunburstView()->segments().empty();
    });
    browser->view()->repaint();
    return clock.nsecsElapsed() / 1e6;
}

QVScanNodePtr groupOf(const QVScanNodePtr &folder)
{
    for (const QVScanNodePtr &child : folder->children())
        if (child->isAggregate())
            return child;
    return nullptr;
}

QVScanNodePtr childNamed(const QVScanNodePtr &folder, const std::string &name)
{
    for (const QVScanNodePtr &child : folder->children())
        if (child->nameView() == name)
            return child;
    return nullptr;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    TimedApplication application(argc, argv);
    QVSetReduceMotionOverride(false);

    QTemporaryDir folder;
    if (const char *keep = getenv("QV_BENCH_KEEP_DATABASE"))
        folder.setAutoRemove(std::string(keep) != "1");
    const std::string databasePath = folder.filePath(QStringLiteral("bench.sqlite")).toStdString();
    std::fprintf(stderr, "building the tree…\n");
    QVScanNodePtr root = buildTree("/bench/root");
    std::fprintf(stderr, "saving it…\n");
    QVError error;
    if (!QVScanStore::writeRootNode(root, databasePath, &error)) {
        std::fprintf(stderr, "qv-bench-browser: cannot save: %s\n", qPrintable(error.localizedDescription));
        return 1;
    }

    std::fprintf(stderr, "database: %s\n", databasePath.c_str());

    // In the application the window is up before any scan is opened: fonts,
    // styles and the platform window are loaded by then. A browser on a
    // small tree does that here, outside the figures.
    {
        std::unique_ptr<QVScanBrowserViewController> warmUp;
        openBrowser([] { return buildSmallTree(); }, warmUp);
    }


    StallMonitor stalls;
    stalls.start();

    std::unique_ptr<QVScanBrowserViewController> browser;
    const double openMemory = openBrowser([&] { return root; }, browser);
    stalls.endPhase("open from memory");

    // Entering the folder of 100,000 files, then its group row.
    const QVScanNodePtr many = childNamed(root, "many");
    browser->navigateToNode(many, true);
    spinUntil([&] { return !browser->sunburstView()->isAnimating(); });
    const QVScanNodePtr group = groupOf(many);
    QElapsedTimer enterClock;
    enterClock.start();
    const QVScanNodePtr entered = group ? group : many;
    browser->navigateToNode(entered, true);
    spinUntil([&] { return browser->sunburstView()->rootNode() == entered; });
    browser->view()->repaint();
    const double enter100k = enterClock.nsecsElapsed() / 1e6;
    const int listed = browser->listModel()->rowCount();
    spinUntil([&] { return !browser->sunburstView()->isAnimating(); });
    stalls.endPhase("enter 100,000 files");

    // Hover rows, scroll, go back and forth with the animations running.
    for (int row = 0; row < 200; row += 7) {
        browser->listRowHovered(row);
        QApplication::processEvents();
    }
    browser->tableView()->scrollToBottom();
    browser->view()->repaint();
    stalls.endPhase("hover and scroll");
    for (int step = 0; step < 3; ++step) {
        browser->navigateBack(nullptr);
        spinUntil([&] { return !browser->sunburstView()->isAnimating(); });
        browser->navigateForward(nullptr);
        spinUntil([&] { return !browser->sunburstView()->isAnimating(); });
    }
    browser->navigateToNode(childNamed(root, "top0"), true);
    spinUntil([&] { return !browser->sunburstView()->isAnimating(); });
    stalls.endPhase("back and forward");
    browser.reset();
    stalls.endPhase("close");

    // Opened several times, each with a new store: a machine that pauses now
    // and then shows in one opening, not in the median.
    std::shared_ptr<QVScanStore> store;
    std::vector<double> databaseOpenings;
    for (int opening = 0; opening < databaseOpeningCount; ++opening) {
        browser.reset();
        store.reset();
        databaseOpenings.push_back(openBrowser(
            [&] {
                store = QVScanStore::storeWithURL(databasePath, nullptr);
                return store ? store->rootNode() : QVScanNodePtr();
            },
            browser));
        std::fprintf(stderr, "  opening %d from the database: %.1f ms\n", opening + 1, databaseOpenings.back());
    }
    const double openDatabase = median(databaseOpenings);
    stalls.endPhase("open from the database");
    const QVScanNodePtr storedTop = childNamed(browser->scanRoot(), "top1");
    if (storedTop) {
        browser->navigateToNode(storedTop, true);
        spinUntil([&] { return browser->sunburstView()->rootNode() == storedTop && !browser->sunburstView()->isAnimating(); });
        browser->navigateBack(nullptr);
        spinUntil([&] { return !browser->sunburstView()->isAnimating(); });
    }
    stalls.endPhase("navigate the database");
    std::fprintf(stderr, "layouts made on the main thread when shown (database): %zu\n",
                 browser->sunburstView()->layoutsMadeWhenShown());
    stalls.stop();
    browser.reset();
    store.reset();
    root = nullptr;
    QVWaitForBackgroundWork();

    // The same monitor as long again with nothing to do: what the machine
    // itself (other processes, a virtual machine's host) keeps the loop
    // waiting, against which the stalls above are read. Last, because on
    // some virtual machines memory left untouched for a second is slow to
    // touch again, which would make the openings measure the host rather
    // than the browser.
    const double idleStall = idleStallMs(stalls.elapsedMs());

    std::printf("items: %d\n", topFolders * subFolders * (filesPerFolder + 1) + topFolders + manyFiles + 1);
    std::printf("listed_rows: %d\n", listed);
    std::printf("open_memory_ms: %.1f\n", openMemory);
    std::printf("open_database_ms: %.1f\n", openDatabase);
    std::printf("enter_100k_ms: %.1f\n", enter100k);
    std::printf("longest_stall_ms: %.1f\n", stalls.longestMs());
    std::printf("idle_stall_ms: %.1f\n", idleStall);
    return 0;
}
