// What holding and letting go of large scan trees costs: the memory of a
// tree of N items (5,000,000 unless given), how long freeing it takes on
// the release pool and how long the main thread spends letting go of it,
// and the memory while one item of such a scan is queued in its browser
// and another scan of the same size is opened in its place (the first
// browser, its queue and its tree let go of).
//
//     qv-bench-trees [ITEMS]
//
// Prints one "name: value" line per figure.

#include "QVBenchSupport.h"

#include "browser/QVScanBrowserViewController.h"
#include "engine/QVScanTree.h"
#include "platform/QVDispatch.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QWidget>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <optional>
#include <string>

namespace {

// A field of /proc/self/status in kB ("VmRSS", "VmHWM").
long statusKb(const std::string &field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(field + ":", 0) == 0)
            return std::strtol(line.c_str() + field.size() + 1, nullptr, 10);
    return -1;
}

double msSince(const QElapsedTimer &clock)
{
    return double(clock.nsecsElapsed()) / 1e6;
}

void print(const char *name, double value)
{
    std::printf("%s: %.1f\n", name, value);
}

// Opens a browser on `root` and waits until its list shows the root.
std::unique_ptr<QVScanBrowserViewController> openBrowser(const QVScanNodePtr &root)
{
    auto browser = std::make_unique<QVScanBrowserViewController>(root);
    browser->view()->resize(1200, 780);
    browser->view()->show();
    qvbench::spinUntil([&] { return browser->listModel()->displayedNode() != nullptr; });
    QVWaitForBackgroundWork();
    return browser;
}

} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir home;
    qvbench::isolateUserFolders(home.path().toStdString());
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const size_t items = argc > 1 ? size_t(std::strtoull(argv[1], nullptr, 10)) : 5000000;

    // A tree alone: its memory per node, and letting go of it.
    const long before = statusKb("VmRSS");
    QVScanNodePtr tree = qvbench::buildFolderedTree("/bench/trees/first", items);
    QVWaitForBackgroundWork();
    const long built = statusKb("VmRSS");
    const uint64_t nodes = QVScanNodeCountStored(*tree);
    print("nodes", double(nodes));
    print("bytes_per_node", double(built - before) * 1024.0 / double(nodes));
    const uint64_t liveBefore = QVScanTree::liveCount();
    QElapsedTimer clock;
    clock.start();
    tree = nullptr; // the last hold, on the main thread
    print("main_thread_let_go_ms", msSince(clock));
    QVWaitForBackgroundWork();
    print("freed_on_pool_ms", msSince(clock));
    if (QVScanTree::liveCount() != liveBefore - 1)
        std::fprintf(stderr, "qv-bench-trees: the tree was not freed\n");
    print("rss_after_free_mb", double(statusKb("VmRSS")) / 1024.0);

    // One item of a scan queued, then another scan opened in its place.
    const uint64_t treesBefore = QVScanTree::liveCount();
    QVScanNodePtr first = qvbench::buildFolderedTree("/bench/trees/first", items);
    std::unique_ptr<QVScanBrowserViewController> shown = openBrowser(first);
    const std::string queued = "/bench/trees/first/folder 1/file 1.bin";
    std::optional<bool> added;
    shown->collectURL(queued, [&added](bool answer) { added = answer; });
    qvbench::spinUntil([&added] { return added.has_value(); });
    if (!*added)
        std::fprintf(stderr, "qv-bench-trees: %s was not queued\n", queued.c_str());
    const long oneScan = statusKb("VmRSS");
    print("rss_one_scan_item_queued_mb", double(oneScan) / 1024.0);
    QVScanNodePtr second = qvbench::buildFolderedTree("/bench/trees/second", items, 1);
    std::unique_ptr<QVScanBrowserViewController> next = openBrowser(second);
    clock.restart();
    shown.reset(); // the first browser, its queue and its chart
    first = nullptr;
    print("main_thread_close_first_ms", msSince(clock));
    // What the first browser's work posted back to the main thread goes too.
    qvbench::spinUntil([&] {
        QVWaitForBackgroundWork();
        return QVScanTree::liveCount() <= treesBefore + 1;
    });
    if (QVScanTree::liveCount() > treesBefore + 1)
        std::fprintf(stderr, "qv-bench-trees: the first scan's tree is still held\n");
    print("peak_rss_mb", double(statusKb("VmHWM")) / 1024.0);
    print("rss_second_scan_only_mb", double(statusKb("VmRSS")) / 1024.0);
    next.reset();
    second = nullptr;
    QVWaitForBackgroundWork();
    return 0;
}
