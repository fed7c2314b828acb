// qv-bench-reports: how fast the reports open on a large scan, and the
// longest time the main thread is kept from its event loop meanwhile.
//
// Builds the benchmarks' scan of about 1,000,000 items (its folders' files
// with extensions of every category, some unknown and some without one),
// saves it as a scan database, and opens the reports on the scan
// read back from it. Prints, as "key: value" lines:
//   file_types_ms      the File-Type Breakdown of the whole scan, from
//                      opening the page until its chart is drawn
//   history_window_ms  the Scan History window over 200 retained scans of
//                      300,000 items each (all of one location, sizes
//                      changing between them), from opening it until it
//                      lists every scan with its change
//   growth_ms          Storage Growth of the newest of those scans, opened
//                      in the browser on its root, from Tools › Storage
//                      Growth until the comparison with the scan before
//                      it is shown
//   longest_stall_ms   the longest the event loop waited during the steps
//   idle_stall_ms      the same for as long again with nothing to do: the
//                      machine's own jitter, for reading the figure above
// Each report is one step of the list in main(); a step returns its own
// figures. Run without arguments (offscreen unless a display platform is
// set).

#include "QVBenchSupport.h"
#include "browser/QVScanBrowserViewController.h"
#include "browser/sunburst/QVSunburstView.h"
#include "engine/QVScanNode.h"
#include "engine/store/QVScanHistoryFiles.h"
#include "engine/store/QVScanStore.h"
#include "platform/QVDispatch.h"
#include "reports/QVFileTypeReportViewController.h"
#include "reports/QVPieChartView.h"
#include "reports/QVScanHistoryViewController.h"
#include "reports/QVStorageGrowthViewController.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QWidget>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace qvbench;

namespace {

const char *const extensions[] = {"mp4", "mkv", "jpg", "JPG", "png", "heic", "mp3", "flac", "pdf", "txt",
                                  "docx", "log", "zip", "tar", "iso", "deb", "c", "h", "py", "json",
                                  "", "dat", "bin", "tmp", "part", "o", "so", "xyz"};

// The shared million-item tree, its folders' files of every category,
// some of no known type and some without an extension.
QVScanNodePtr buildTree(const std::string &path)
{
    return buildMillionItemTree(path, [](int indexInFolder, uint64_t indexInTree) {
        const char *suffix = extensions[indexInTree % std::size(extensions)];
        return "file" + std::to_string(indexInFolder) + (*suffix ? "." : "") + suffix;
    });
}

struct Figure {
    const char *key;
    double value;
};

// The saved scan the steps open reports on: its file, and its root read
// back from it (children loaded on demand), as a browser shows it.
struct SavedScan {
    std::string databasePath;
    std::shared_ptr<QVScanStore> store;
    QVScanNodePtr root;
};

// The File-Type Breakdown of the whole scan: the page is shown at once
// (the sheet's content), gathers in the background and draws its chart.
std::vector<Figure> fileTypes(const SavedScan &scan)
{
    QElapsedTimer clock;
    clock.start();
    auto report = std::make_unique<QVFileTypeReportViewController>(scan.root);
    QWidget *page = report->view();
    page->resize(800, 590);
    page->show();
    spinUntil([&] { return report->hasGathered(); });
    page->repaint();
    const double elapsed = clock.nsecsElapsed() / 1e6;
    std::fprintf(stderr, "  %zu categories, %zu wedges\n", report->segments().size(), report->pie()->segments().size());
    return {{"file_types_ms", elapsed}};
}

// The retained scans of one location in the History folder: scans of
// two earlier variants alternate, so that every row has a change, and the
// newest (the scan on show) differs from both in every folder.
constexpr size_t historyScans = 200;
constexpr size_t historyItems = 300000;
const std::string historyLocation = "/srv/history";
constexpr double firstHistoryDate = 1700000000;
constexpr double historyInterval = 86400;

// Writes the retained scans; gives the newest one's store, or null when
// it cannot.
std::shared_ptr<QVScanStore> writeRetainedHistory(const std::string &scratch)
{
    std::vector<std::string> earlier;
    for (unsigned variant : {1u, 2u}) {
        const std::string path = scratch + "/earlier" + std::to_string(variant) + ".sqlite";
        QVError error;
        if (!QVScanStore::writeRootNode(qvbench::buildFolderedTree(historyLocation, historyItems, variant), path,
                                        &error)) {
            std::fprintf(stderr, "cannot write %s: %s\n", path.c_str(), qPrintable(error.localizedDescription));
            return {};
        }
        earlier.push_back(path);
    }
    const uintmax_t scanBytes = std::filesystem::file_size(earlier.front());
    std::fprintf(stderr, "  a retained scan takes %.1f MB\n", scanBytes / 1e6);
    // The copies fill the disk of a small machine: refuse before, not midway.
    const uintmax_t needed = scanBytes * historyScans + scanBytes * historyScans / 10;
    if (std::filesystem::space(scratch).available < needed) {
        std::fprintf(stderr, "qv-bench-reports: the retained scans need %.1f GB free beside %s\n", needed / 1e9,
                     scratch.c_str());
        return {};
    }
    for (size_t k = 0; k + 1 < historyScans; ++k) {
        const double scanDate = firstHistoryDate + double(k) * historyInterval;
        const std::string path = QVScanHistoryFiles::newHistoryPath(scanDate);
        std::error_code copyError;
        std::filesystem::copy_file(earlier[k % 2], path, copyError);
        if (copyError || !relabelScanDatabase(path, historyLocation, scanDate)) {
            std::fprintf(stderr, "cannot copy a retained scan to %s\n", path.c_str());
            return {};
        }
    }
    for (const std::string &path : earlier)
        std::filesystem::remove(path);

    const double newestDate = firstHistoryDate + double(historyScans - 1) * historyInterval;
    const QVScanNodePtr now = qvbench::buildFolderedTree(historyLocation, historyItems, 0);
    now->setScanDate(newestDate);
    return saveAndReopen(now, QVScanHistoryFiles::newHistoryPath(newestDate), "qv-bench-reports");
}

// Scan History for every location, as the overview opens it: the page is
// shown at once and lists the scans once their metadata is read.
std::vector<Figure> historyWindow()
{
    QElapsedTimer clock;
    clock.start();
    QVScanHistoryViewController history(std::nullopt, std::nullopt, std::nullopt, std::nullopt);
    QWidget *page = history.view();
    page->resize(780, 570);
    page->show();
    spinUntil([&] { return history.hasLoaded(); });
    page->repaint();
    const double elapsed = clock.nsecsElapsed() / 1e6;
    const std::vector<QVScanHistoryRow> &rows = history.rows();
    std::fprintf(stderr, "  %zu rows listed, the newest changed by %s\n", rows.size(),
                 rows.empty() ? "nothing" : qPrintable(rows.front().change));
    if (rows.size() != historyScans) {
        std::fprintf(stderr, "qv-bench-reports: Scan History lists %zu scans of %zu\n", rows.size(), historyScans);
        std::exit(1);
    }
    return {{"history_window_ms", elapsed}};
}

// Storage Growth from the browser's Tools menu, on the root of the newest
// retained scan: the earlier scans are found by their metadata and the
// newest of them is read and compared.
std::vector<Figure> storageGrowth(QVScanBrowserViewController &browser)
{
    QElapsedTimer clock;
    clock.start();
    browser.showStorageGrowth(nullptr);
    QVStorageGrowthViewController *growth = nullptr;
    spinUntil([&] {
        growth = qobject_cast<QVStorageGrowthViewController *>(browser.visualReportController());
        return growth && growth->comparison() && growth->isViewLoaded() && growth->view()->isVisible();
    });
    growth->view()->repaint();
    const double elapsed = clock.nsecsElapsed() / 1e6;
    std::fprintf(stderr, "  %zu earlier scans to compare with, %zu changed folders\n", growth->baselines().size(),
                 growth->rows().size());
    growth->close(nullptr);
    return {{"growth_ms", elapsed}};
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The retained scans go to a data folder of the benchmark's own.
    QTemporaryDir home;
    qputenv("XDG_DATA_HOME", home.filePath(QStringLiteral("data")).toUtf8());
    qputenv("XDG_CONFIG_HOME", home.filePath(QStringLiteral("config")).toUtf8());
    QApplication application(argc, argv);

    QTemporaryDir folder;
    // QV_BENCH_KEEP_DATABASE=1 keeps the scan database for a look at it.
    if (const char *keep = getenv("QV_BENCH_KEEP_DATABASE"))
        folder.setAutoRemove(std::string(keep) != "1");
    SavedScan scan;
    scan.databasePath = folder.filePath(QStringLiteral("bench.sqlite")).toStdString();
    std::fprintf(stderr, "building the tree of %s…\n", scan.databasePath.c_str());
    scan.store = saveAndReopen(buildTree("/bench/root"), scan.databasePath, "qv-bench-reports");
    if (!scan.store)
        return 1;

    std::fprintf(stderr, "writing %zu retained scans of %zu items…\n", historyScans, historyItems);
    const std::shared_ptr<QVScanStore> retainedStore = writeRetainedHistory(home.path().toStdString());
    if (!retainedStore)
        return 1;

    // Fonts, styles and the platform window are loaded before any report
    // opens in the application: a small page does that here.
    {
        QWidget warmUp;
        warmUp.resize(200, 200);
        warmUp.show();
        warmUp.repaint();
    }

    scan.root = scan.store->rootNode();

    // The browser on the newest retained scan, open before the steps.
    auto browser = std::make_unique<QVScanBrowserViewController>(retainedStore->rootNode());
    browser->view()->resize(1400, 860);
    browser->view()->show();
    spinUntil([&] { return !browser->sunburstView()->segments().empty(); });

    const std::vector<std::pair<const char *, std::function<std::vector<Figure>(const SavedScan &)>>> steps = {
        {"file types", fileTypes},
        {"history window", [](const SavedScan &) { return historyWindow(); }},
        {"storage growth", [&](const SavedScan &) { return storageGrowth(*browser); }},
    };
    StallMonitor stalls;
    stalls.start();
    std::vector<Figure> figures;
    for (const auto &[name, step] : steps) {
        for (const Figure &figure : step(scan))
            figures.push_back(figure);
        stalls.endPhase(name);
    }
    stalls.stop();
    QVWaitForBackgroundWork();
    browser.reset();
    const double idleStall = idleStallMs(stalls.elapsedMs());

    std::printf("items: %d\n", treeItemCount);
    for (const Figure &figure : figures)
        std::printf("%s: %.1f\n", figure.key, figure.value);
    std::printf("longest_stall_ms: %.1f\n", stalls.longestMs());
    std::printf("idle_stall_ms: %.1f\n", idleStall);
    return 0;
}
