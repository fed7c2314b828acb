// qv-bench-export: how fast the summary export writes a scan of a million
// items, and whether the window keeps answering meanwhile.
//
// Saves the benchmarks' tree of about 1,000,000 items as a scan database,
// opens it in the browser, and exports its root from the database as CSV
// and as JSON on the export's pool, then each again while the browser
// keeps opening folders of the same database (the rates meanwhile go to
// the error output). Prints, as "key: value" lines:
//   csv_rows_per_second    rows written per second, CSV
//   json_rows_per_second   the same, JSON
//   pdf_seconds            the PDF summary of the same root, gathered from
//                          the database and drawn
//   longest_stall_ms       the longest the event loop waited while the
//                          exports ran and the browser opened folders
//   idle_stall_ms          the same for as long again with nothing to do:
//                          the machine's own jitter
// Run without arguments (offscreen unless a display platform is set).

#include "QVBenchSupport.h"
#include "browser/QVScanBrowserViewController.h"
#include "browser/sunburst/QVSunburstView.h"
#include "engine/store/QVScanStore.h"
#include "platform/QVDispatch.h"
#include "platform/gui/QVReduceMotion.h"
#include "reports/QVSummaryExport.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QWidget>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <memory>

namespace {

uint64_t countLines(const std::string &path)
{
    std::ifstream file(path, std::ios::binary);
    uint64_t lines = 0;
    char buffer[1 << 16];
    while (file.read(buffer, sizeof buffer) || file.gcount() > 0) {
        const std::streamsize read = file.gcount();
        for (std::streamsize i = 0; i < read; ++i)
            lines += buffer[i] == '\n';
        if (!file)
            break;
    }
    return lines;
}

uint64_t countOccurrences(const std::string &path, const std::string &needle)
{
    std::ifstream file(path, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(file)), {});
    uint64_t count = 0;
    for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + needle.size()))
        ++count;
    return count;
}

// Exports `node` on the export's pool; while `browsing`, the browser
// meanwhile enters one top folder after another (each read from the same
// database when first entered) and goes back. Returns the seconds the
// export took.
double exportOnPool(const QVScanNodePtr &node, const std::string &target, QVExportFormat format,
                    QVScanBrowserViewController &browser, bool browsing, int &nextFolder)
{
    std::atomic<bool> done{false};
    const QVCancellationFlag cancelled;
    QVSummaryExport::Outcome outcome = QVSummaryExport::Outcome::Failed;
    QVError error;
    QElapsedTimer clock;
    clock.start();
    QVDispatchUserInitiated([&] {
        const auto writer = QVExportRowWriter::forFormat(format);
        outcome = QVSummaryExport::writeRows(node, target, *writer, cancelled, &error);
        done = true;
    });
    while (!done && browsing) {
        const QVScanNodePtr top = qvbench::childNamed(browser.scanRoot(), "top" + std::to_string(nextFolder++ % qvbench::topFolders));
        if (!top)
            break;
        browser.navigateToNode(top, true);
        qvbench::spinUntil([&] { return done || browser.sunburstView()->rootNode() == top; });
        browser.navigateBack(nullptr);
        qvbench::spinUntil([&] { return done || !browser.sunburstView()->isAnimating(); });
    }
    qvbench::spinUntil([&] { return bool(done); });
    const double seconds = clock.nsecsElapsed() / 1e9;
    if (outcome != QVSummaryExport::Outcome::Written)
        std::fprintf(stderr, "qv-bench-export: export failed: %s\n", qPrintable(error.localizedDescription));
    return seconds;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    QVSetReduceMotionOverride(true);

    QTemporaryDir folder;
    const std::string databasePath = folder.filePath(QStringLiteral("bench.sqlite")).toStdString();
    std::fprintf(stderr, "building and saving the tree…\n");
    {
        QVError error;
        if (!QVScanStore::writeRootNode(qvbench::buildMillionItemTree("/bench/root"), databasePath, &error)) {
            std::fprintf(stderr, "qv-bench-export: cannot save: %s\n", qPrintable(error.localizedDescription));
            return 1;
        }
    }
    std::shared_ptr<QVScanStore> store = QVScanStore::storeWithURL(databasePath, nullptr);
    const QVScanNodePtr root = store ? store->rootNode() : nullptr;
    if (!root) {
        std::fprintf(stderr, "qv-bench-export: cannot open the saved scan\n");
        return 1;
    }

    auto browser = std::make_unique<QVScanBrowserViewController>(root);
    browser->view()->resize(1400, 860);
    browser->view()->show();
    qvbench::spinUntil([&] { return !browser->sunburstView()->segments().empty(); });

    // The exports alone, the window open: the rates.
    int nextFolder = 0;
    const std::string csvPath = folder.filePath(QStringLiteral("export.csv")).toStdString();
    const double csvSeconds = exportOnPool(root, csvPath, QVExportFormat::CSV, *browser, false, nextFolder);
    const std::string jsonPath = folder.filePath(QStringLiteral("export.json")).toStdString();
    const double jsonSeconds = exportOnPool(root, jsonPath, QVExportFormat::JSON, *browser, false, nextFolder);
    // The PDF summary, as the export writes it.
    const std::string pdfPath = folder.filePath(QStringLiteral("export.pdf")).toStdString();
    QElapsedTimer pdfClock;
    pdfClock.start();
    QVError pdfError;
    const QVSummaryExport::Outcome pdfOutcome =
        QVSummaryExport::write(root, root, pdfPath, QVExportFormat::PDF, QVCancellationFlag(), &pdfError);
    const double pdfSeconds = pdfClock.nsecsElapsed() / 1e9;
    if (pdfOutcome != QVSummaryExport::Outcome::Written)
        std::fprintf(stderr, "qv-bench-export: PDF failed: %s\n", qPrintable(pdfError.localizedDescription));
    const uint64_t csvRows = countLines(csvPath) - 1;
    const uint64_t jsonRows = countOccurrences(jsonPath, "{\"name\":");

    // Each again while the browser keeps opening folders of the same
    // database: how long the window is kept waiting.
    qvbench::StallMonitor stalls;
    stalls.start();
    const double csvBrowsingSeconds = exportOnPool(root, csvPath, QVExportFormat::CSV, *browser, true, nextFolder);
    stalls.endPhase("CSV export, browsing");
    const double jsonBrowsingSeconds = exportOnPool(root, jsonPath, QVExportFormat::JSON, *browser, true, nextFolder);
    stalls.endPhase("JSON export, browsing");
    stalls.stop();
    std::fprintf(stderr, "folders entered while exporting: %d; rows per second meanwhile: CSV %.0f, JSON %.0f\n",
                 nextFolder, csvRows / csvBrowsingSeconds, jsonRows / jsonBrowsingSeconds);
    browser.reset();
    QVWaitForBackgroundWork();

    const double idleStall = qvbench::idleStallMs(stalls.elapsedMs());

    std::printf("rows: %llu\n", static_cast<unsigned long long>(csvRows));
    std::printf("csv_rows_per_second: %.0f\n", csvRows / csvSeconds);
    std::printf("json_rows_per_second: %.0f\n", jsonRows / jsonSeconds);
    std::printf("pdf_seconds: %.2f\n", pdfSeconds);
    std::printf("longest_stall_ms: %.1f\n", stalls.longestMs());
    std::printf("idle_stall_ms: %.1f\n", idleStall);
    return 0;
}
