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
//   preview_folder_stall_ms  the longest wait while the list shows a saved
//                      folder of 200,000 files nothing read before (a
//                      segment rested on), until its rows are listed
//   folder_read_ms     reading those rows from the database, the work that
//                      preview keeps off the main thread
//   preview_image_stall_ms   the longest wait while the preview panel shows
//                      a 5600 x 5600 PNG, until its picture is drawn
//   image_decode_ms    decoding that whole picture, the work that preview
//                      keeps off the main thread
//   queue_big_files_stall_ms  the longest wait while the 500 largest files
//                      of the saved scan, as Find Big Files lists them, are
//                      handed to the Delete Queue, until it took them
//   open_saved_group_stall_ms the same while the group of the saved
//                      folder of 100,000 files is opened from its row,
//                      until the list holds its rows
//   chart_refresh_stall_ms   the same while the chart of the saved scan is
//                      laid out anew after a cleanup lowered the sizes,
//                      until the layout is complete
//   idle_stall_ms      the same for as long again with nothing to do: the
//                      machine's own jitter, for reading the figure above
// Run without arguments (offscreen unless a display platform is set).

#include "QVBenchSupport.h"
#include "browser/QVScanBrowserViewController.h"
#include "browser/sunburst/QVSunburstView.h"
#include "engine/QVScanData.h"
#include "engine/QVScanNode.h"
#include "engine/store/QVScanStore.h"
#include "platform/QVDispatch.h"
#include "platform/gui/QVPreviewPanel.h"
#include "platform/gui/QVReduceMotion.h"
#include "widgets/QVBrowserListModel.h"
#include "widgets/QVKeyTableView.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

using qvbench::spinUntil;

namespace {

constexpr int databaseOpeningCount = 5;

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0.0 : values[values.size() / 2];
}

// The application, timing every event it delivers: the slowest of each
// phase is named with the stall figures, to show where a stall comes from.
class TimedApplication : public QApplication {
public:
    using QApplication::QApplication;
    bool notify(QObject *receiver, QEvent *event) override
    {
        const int type = event->type();
        // Named before delivery: the event may delete its receiver.
        const char *receiverClass = receiver ? receiver->metaObject()->className() : "?";
        QElapsedTimer clock;
        clock.start();
        const bool result = QApplication::notify(receiver, event);
        const qint64 elapsed = clock.nsecsElapsed();
        if (type == QEvent::Paint && elapsed > slowestPaint_) {
            slowestPaint_ = elapsed;
            slowestPaintReceiver_ = receiverClass;
        }
        if (elapsed > slowest_) {
            slowest_ = elapsed;
            slowestType_ = type;
            slowestReceiver_ = receiverClass;
        }
        return result;
    }
    // The slowest event since the last call, as "type N to Class (x ms)".
    std::string takeSlowest()
    {
        char text[300];
        std::snprintf(text, sizeof text, "event type %d to %s, %.1f ms; slowest paint %s, %.1f ms", slowestType_,
                      slowestReceiver_.c_str(), slowest_ / 1e6, slowestPaintReceiver_.c_str(), slowestPaint_ / 1e6);
        slowest_ = 0;
        slowestPaint_ = 0;
        return text;
    }

private:
    qint64 slowest_ = 0;
    int slowestType_ = 0;
    std::string slowestReceiver_;
    qint64 slowestPaint_ = 0;
    std::string slowestPaintReceiver_;
};

TimedApplication *timedApplication = nullptr;

QVScanNodePtr buildSmallTree()
{
    QVScanNodePtr root = QVScanNode::create("/bench/small", true);
    uint64_t state = 7;
    uint64_t total = 0;
    for (int f = 0; f < 20; ++f) {
        const uint64_t size = qvbench::nextFileSize(state);
        root->addChild(qvbench::fileNode(root->tree(), "file" + std::to_string(f), size));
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

// A saved scan for previewing: a folder holding one large file, first in
// every walk down the tree, and a folder of 200,000 small files, grouped
// as a scan groups them, whose rows nothing reads until they are shown.
constexpr int previewFiles = 200000;

QVScanNodePtr buildPreviewTree()
{
    QVScanNodePtr root = QVScanNode::create("/bench/preview", true);
    QVScanNodePtr large = QVScanNode::createNamed(root->tree(), "large", true);
    large->addChild(qvbench::fileNode(root->tree(), "large.dat", uint64_t(100) << 30));
    large->setSize(uint64_t(100) << 30);
    QVScanNodePtr wide = QVScanNode::createNamed(root->tree(), "wide", true);
    wide->reserveChildren(previewFiles);
    for (int f = 0; f < previewFiles; ++f)
        wide->addChild(qvbench::fileNode(root->tree(), "file" + std::to_string(f) + ".dat", 4096));
    wide->setSize(uint64_t(previewFiles) * 4096);
    root->addChild(large);
    root->addChild(wide);
    root->setSize(large->size() + wide->size());
    root->sortRecursively();
    return root;
}

// The group of `folder` in the scan saved at `path`, read through a store
// of its own, which comes with it.
std::pair<std::shared_ptr<QVScanStore>, QVScanNodePtr> savedGroup(const std::string &path, const char *folder)
{
    std::shared_ptr<QVScanStore> store = QVScanStore::storeWithURL(path, nullptr);
    const QVScanNodePtr root = store ? store->rootNode() : nullptr;
    const QVScanNodePtr found = root ? qvbench::childNamed(root, folder) : nullptr;
    return {store, found ? groupOf(found) : nullptr};
}

// A picture as large as a camera's, with detail enough that its PNG takes
// as long to decode as a photograph's.
constexpr int bigImageSide = 5600;

bool writeBigImage(const QString &path)
{
    QImage image(bigImageSide, bigImageSide, QImage::Format_RGB32);
    for (int y = 0; y < bigImageSide; ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < bigImageSide; ++x)
            line[x] = qRgb(x * 255 / bigImageSide, y * 255 / bigImageSide, (x ^ y) & 0xff);
    }
    return image.save(path, "PNG");
}

// Hands `files` to the Delete Queue as a finder does, and waits until the
// queue has answered.
void handToQueue(QVScanBrowserViewController &browser, const QVScanNodeList &files)
{
    bool answered = false;
    browser.moveHandler()(files, [&answered](const QVScanNodeList &) { answered = true; });
    spinUntil([&answered] { return answered; });
}

double millisecondsOf(const std::function<void()> &work)
{
    QElapsedTimer clock;
    clock.start();
    work();
    return clock.nsecsElapsed() / 1e6;
}

// The main thread's longest waits on a saved scan on the paths that read
// folders the browser had not read before.
struct SavedScanStalls {
    double queueBigFiles = 0;
    double openGroup = 0;
    double chartRefresh = 0;
};

void waitForPools()
{
    spinUntil([] { return QVBackgroundWorkIsIdle(); });
    QApplication::processEvents();
}

SavedScanStalls measureSavedScanStalls(QVScanBrowserViewController &browser, qvbench::StallMonitor &stalls)
{
    SavedScanStalls figures;
    const QVScanNodePtr root = browser.scanRoot();
    browser.navigateToNode(root, true);
    spinUntil([&] { return browser.sunburstView()->rootNode() == root && !browser.sunburstView()->isAnimating(); });
    waitForPools();

    // Find Big Files' list (made on a pool in the program), handed on.
    QVError error;
    const QVScanNodeList bigFiles = QVScanData::largestFiles(root, 500, nullptr, &error);
    stalls.endPhase("find big files (off the figures)");
    handToQueue(browser, bigFiles);
    browser.view()->repaint();
    figures.queueBigFiles = stalls.endPhase("queue 500 big files");
    std::fprintf(stderr, "  queued: %zu of %zu\n", browser.collectedNodes().size(), bigFiles.size());

    // The group of the folder of 100,000 files, opened from its row.
    const QVScanNodePtr many = qvbench::childNamed(root, "many");
    if (many) {
        browser.navigateToNode(many, true);
        spinUntil([&] { return browser.sunburstView()->rootNode() == many && !browser.sunburstView()->isAnimating(); });
        waitForPools();
        QVScanNodePtr group;
        for (const QVScanNodePtr &child : browser.listModel()->children())
            if (child->isAggregate())
                group = child;
        stalls.endPhase("enter the saved folder of 100,000 files (off the figures)");
        if (group && QVScanBrowserViewController::opensAsFolder(*group)) {
            browser.navigateToNode(group, true);
            spinUntil([&] { return browser.listModel()->displayedNode() == group && browser.listModel()->rowCount() > 1000; });
            browser.view()->repaint();
            figures.openGroup = stalls.endPhase("open the saved group");
            std::fprintf(stderr, "  group rows: %d\n", browser.listModel()->rowCount());
        } else {
            std::fprintf(stderr, "qv-bench-browser: the saved folder shows no group\n");
        }
    }

    // A cleanup took the largest items of the root's largest folder: the
    // chart of the root is laid out anew with its root unchanged.
    browser.navigateToNode(root, true);
    spinUntil([&] { return browser.sunburstView()->rootNode() == root && !browser.sunburstView()->isAnimating(); });
    waitForPools();
    stalls.endPhase("back to the root (off the figures)");
    uint64_t freed = 0;
    for (const QVScanNodePtr &top : browser.listModel()->children()) {
        if (top->isAggregate() || top->isVirtualNode() || top->size() < root->size() / 4)
            continue;
        freed += top->size() - top->size() / 1000;
        top->setSize(top->size() / 1000);
    }
    root->setSize(root->size() - std::min(root->size(), freed));
    browser.refreshAnimated(false);
    browser.view()->repaint();
    waitForPools();
    browser.view()->repaint();
    figures.chartRefresh = stalls.endPhase("chart refresh after a cleanup");
    return figures;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    TimedApplication application(argc, argv);
    timedApplication = &application;
    QVSetReduceMotionOverride(false);

    QTemporaryDir folder;
    if (const char *keep = getenv("QV_BENCH_KEEP_DATABASE"))
        folder.setAutoRemove(std::string(keep) != "1");
    const std::string databasePath = folder.filePath(QStringLiteral("bench.sqlite")).toStdString();
    std::fprintf(stderr, "building the tree…\n");
    QVScanNodePtr root = qvbench::buildMillionItemTree("/bench/root");
    std::fprintf(stderr, "saving it…\n");
    QVError error;
    if (!QVScanStore::writeRootNode(root, databasePath, &error)) {
        std::fprintf(stderr, "qv-bench-browser: cannot save: %s\n", qPrintable(error.localizedDescription));
        return 1;
    }

    std::fprintf(stderr, "database: %s\n", databasePath.c_str());
    const std::string previewPath = folder.filePath(QStringLiteral("preview.sqlite")).toStdString();
    if (!QVScanStore::writeRootNode(buildPreviewTree(), previewPath, &error)) {
        std::fprintf(stderr, "qv-bench-browser: cannot save: %s\n", qPrintable(error.localizedDescription));
        return 1;
    }
    std::fprintf(stderr, "drawing a %d x %d picture…\n", bigImageSide, bigImageSide);
    const QString imagePath = folder.filePath(QStringLiteral("big.png"));
    if (!writeBigImage(imagePath)) {
        std::fprintf(stderr, "qv-bench-browser: cannot save the picture\n");
        return 1;
    }

    // In the application the window is up before any scan is opened: fonts,
    // styles and the platform window are loaded by then. A browser on a
    // small tree does that here, outside the figures.
    {
        std::unique_ptr<QVScanBrowserViewController> warmUp;
        openBrowser([] { return buildSmallTree(); }, warmUp);
    }


    qvbench::StallMonitor stalls([] { return timedApplication->takeSlowest(); });
    stalls.start();

    std::unique_ptr<QVScanBrowserViewController> browser;
    const double openMemory = openBrowser([&] { return root; }, browser);
    stalls.endPhase("open from memory");

    // Entering the folder of 100,000 files, then its group row.
    const QVScanNodePtr many = qvbench::childNamed(root, "many");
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
    browser->navigateToNode(qvbench::childNamed(root, "top0"), true);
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
    const QVScanNodePtr storedTop = qvbench::childNamed(browser->scanRoot(), "top1");
    if (storedTop) {
        browser->navigateToNode(storedTop, true);
        spinUntil([&] { return browser->sunburstView()->rootNode() == storedTop && !browser->sunburstView()->isAnimating(); });
        browser->navigateBack(nullptr);
        spinUntil([&] { return !browser->sunburstView()->isAnimating(); });
    }
    stalls.endPhase("navigate the database");
    std::fprintf(stderr, "layouts made on the main thread when shown (database): %zu\n",
                 browser->sunburstView()->layoutsMadeWhenShown());
    const SavedScanStalls saved = measureSavedScanStalls(*browser, stalls);

    // A segment rested on: the list shows that folder's items.
    browser.reset();
    store.reset();
    openBrowser(
        [&] {
            store = QVScanStore::storeWithURL(previewPath, nullptr);
            return store ? store->rootNode() : QVScanNodePtr();
        },
        browser);
    const QVScanNodePtr wide = qvbench::childNamed(browser->scanRoot(), "wide");
    const QVScanNodePtr wideGroup = wide ? groupOf(wide) : nullptr;
    stalls.endPhase("open the preview scan");
    double previewFolderStall = 0;
    if (wideGroup && !wideGroup->childrenLoaded()) {
        browser->sunburstDidPreviewNode(wideGroup);
        spinUntil([&] { return !browser->listModel()->isLoading(); });
        browser->view()->repaint();
        previewFolderStall = stalls.endPhase("preview a saved folder");
        std::fprintf(stderr, "  rows listed in the preview: %d\n", browser->listModel()->rowCount());
        browser->sunburstDidPreviewNode(nullptr);
    } else {
        std::fprintf(stderr, "qv-bench-browser: the saved group was read already\n");
    }

    QVPreviewPanel panel;
    panel.resize(900, 700);
    panel.showItem(imagePath.toStdString(), QStringLiteral("big.png"), uint64_t(QFile(imagePath).size()),
                   std::nullopt);
    spinUntil([&] { return !panel.isReading(); });
    panel.repaint();
    const double previewImageStall = stalls.endPhase("preview a big image");
    if (panel.content() != QVPreviewPanel::Content::Image)
        std::fprintf(stderr, "qv-bench-browser: the preview shows no picture\n");
    panel.close();
    stalls.stop();
    browser.reset();
    store.reset();
    root = nullptr;
    QVWaitForBackgroundWork();

    // The work the two previews keep off the main thread, done here on it.
    double folderRead = 0;
    if (const auto [fresh, freshGroup] = savedGroup(previewPath, "wide"); freshGroup)
        folderRead = millisecondsOf([&] { (void)freshGroup->loadedChildren(); });
    const double imageDecode = millisecondsOf([&] {
        QImageReader reader(imagePath);
        reader.setAutoTransform(true);
        if (reader.read().isNull())
            std::fprintf(stderr, "qv-bench-browser: the picture does not decode\n");
    });

    // The same monitor as long again with nothing to do: what the machine
    // itself (other processes, a virtual machine's host) keeps the loop
    // waiting, against which the stalls above are read. Last, because on
    // some virtual machines memory left untouched for a second is slow to
    // touch again, which would make the openings measure the host rather
    // than the browser.
    const double idleStall = qvbench::idleStallMs(stalls.elapsedMs());

    std::printf("items: %d\n", qvbench::treeItemCount);
    std::printf("listed_rows: %d\n", listed);
    std::printf("open_memory_ms: %.1f\n", openMemory);
    std::printf("open_database_ms: %.1f\n", openDatabase);
    std::printf("enter_100k_ms: %.1f\n", enter100k);
    std::printf("longest_stall_ms: %.1f\n", stalls.longestMs());
    std::printf("preview_folder_stall_ms: %.1f\n", previewFolderStall);
    std::printf("folder_read_ms: %.1f\n", folderRead);
    std::printf("preview_image_stall_ms: %.1f\n", previewImageStall);
    std::printf("image_decode_ms: %.1f\n", imageDecode);
    std::printf("queue_big_files_stall_ms: %.1f\n", saved.queueBigFiles);
    std::printf("open_saved_group_stall_ms: %.1f\n", saved.openGroup);
    std::printf("chart_refresh_stall_ms: %.1f\n", saved.chartRefresh);
    std::printf("idle_stall_ms: %.1f\n", idleStall);
    return 0;
}
