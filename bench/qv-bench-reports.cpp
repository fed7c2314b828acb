// qv-bench-reports: how fast the reports open on a large scan, and the
// longest time the main thread is kept from its event loop meanwhile.
//
// Builds the benchmarks' scan of about 1,000,000 items (its folders' files
// with extensions of every category, some unknown and some without one),
// saves it as a scan database, and opens the reports on the scan
// read back from it. Prints, as "key: value" lines:
//   file_types_ms      the File-Type Breakdown of the whole scan, from
//                      opening the page until its chart is drawn
//   longest_stall_ms   the longest the event loop waited during the steps
//   idle_stall_ms      the same for as long again with nothing to do: the
//                      machine's own jitter, for reading the figure above
// Each report is one step of the list in main(); a step returns its own
// figures. Run without arguments (offscreen unless a display platform is
// set).

#include "QVBenchSupport.h"
#include "engine/QVScanNode.h"
#include "engine/store/QVScanStore.h"
#include "platform/QVDispatch.h"
#include "reports/QVFileTypeReportViewController.h"
#include "reports/QVPieChartView.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QWidget>

#include <cstdio>
#include <cstdlib>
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

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);

    QTemporaryDir folder;
    // QV_BENCH_KEEP_DATABASE=1 keeps the scan database for a look at it.
    if (const char *keep = getenv("QV_BENCH_KEEP_DATABASE"))
        folder.setAutoRemove(std::string(keep) != "1");
    SavedScan scan;
    scan.databasePath = folder.filePath(QStringLiteral("bench.sqlite")).toStdString();
    std::fprintf(stderr, "building the tree of %s…\n", scan.databasePath.c_str());
    {
        const QVScanNodePtr root = buildTree("/bench/root");
        std::fprintf(stderr, "saving it…\n");
        QVError error;
        if (!QVScanStore::writeRootNode(root, scan.databasePath, &error)) {
            std::fprintf(stderr, "qv-bench-reports: cannot save: %s\n", qPrintable(error.localizedDescription));
            return 1;
        }
    }

    // Fonts, styles and the platform window are loaded before any report
    // opens in the application: a small page does that here.
    {
        QWidget warmUp;
        warmUp.resize(200, 200);
        warmUp.show();
        warmUp.repaint();
    }

    scan.store = QVScanStore::storeWithURL(scan.databasePath, nullptr);
    scan.root = scan.store ? scan.store->rootNode() : QVScanNodePtr();
    if (!scan.root) {
        std::fprintf(stderr, "qv-bench-reports: cannot read the saved scan back\n");
        return 1;
    }

    const std::vector<std::pair<const char *, std::function<std::vector<Figure>(const SavedScan &)>>> steps = {
        {"file types", fileTypes},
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
    const double idleStall = idleStallMs(stalls.elapsedMs());

    std::printf("items: %d\n", treeItemCount);
    for (const Figure &figure : figures)
        std::printf("%s: %.1f\n", figure.key, figure.value);
    std::printf("longest_stall_ms: %.1f\n", stalls.longestMs());
    std::printf("idle_stall_ms: %.1f\n", idleStall);
    return 0;
}
