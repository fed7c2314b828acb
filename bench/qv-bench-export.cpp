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
//                          exports ran and a browser opened afresh on the
//                          same database entered folders (the same browsing
//                          without an export, and the rates of the export
//                          thread's processor time, go to the error output)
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
#include <ctime>
#include <functional>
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

// The processor time the calling thread has used, in seconds.
double threadCPUSeconds()
{
    timespec now {};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// Enters the next top folder (read from the database when first entered)
// and goes back, until `stop` answers true.
void browseUntil(QVScanBrowserViewController &browser, int &nextFolder, const std::function<bool()> &stop)
{
    while (!stop()) {
        const std::string name = "top" + std::to_string(nextFolder++ % qvbench::topFolders);
        const QVScanNodePtr top = qvbench::childNamed(browser.scanRoot(), name);
        if (!top)
            break;
        browser.navigateToNode(top, true);
        qvbench::spinUntil([&] { return stop() || browser.sunburstView()->rootNode() == top; });
        browser.navigateBack(nullptr);
        qvbench::spinUntil([&] { return stop() || !browser.sunburstView()->isAnimating(); });
    }
}

struct ExportTime {
    double seconds = 0;
    // The export thread's own processor time: what the rate would be on a
    // machine with a processor to spare.
    double cpuSeconds = 0;
};

// Exports `node` on the export's pool; while `browsing`, the browser
// meanwhile keeps opening folders of the same database.
ExportTime exportOnPool(const QVScanNodePtr &node, const std::string &target, QVExportFormat format,
                        QVScanBrowserViewController &browser, bool browsing, int &nextFolder)
{
    std::atomic<bool> done{false};
    const QVCancellationFlag cancelled;
    QVSummaryExport::Outcome outcome = QVSummaryExport::Outcome::Failed;
    QVError error;
    ExportTime time;
    QElapsedTimer clock;
    clock.start();
    QVDispatchUserInitiated([&] {
        const double cpuStart = threadCPUSeconds();
        const auto writer = QVExportRowWriter::forFormat(format);
        outcome = QVSummaryExport::writeRows(node, target, *writer, cancelled, &error);
        time.cpuSeconds = threadCPUSeconds() - cpuStart;
        done = true;
    });
    if (browsing)
        browseUntil(browser, nextFolder, [&] { return bool(done); });
    qvbench::spinUntil([&] { return bool(done); });
    time.seconds = clock.nsecsElapsed() / 1e9;
    if (outcome != QVSummaryExport::Outcome::Written)
        std::fprintf(stderr, "qv-bench-export: export failed: %s\n", qPrintable(error.localizedDescription));
    return time;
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
    // The saved scan opened afresh in a new browser: its folders are read
    // from the database when first entered.
    std::shared_ptr<QVScanStore> store;
    std::unique_ptr<QVScanBrowserViewController> browser;
    const auto openScan = [&]() -> QVScanNodePtr {
        browser.reset();
        store = QVScanStore::storeWithURL(databasePath, nullptr);
        const QVScanNodePtr root = store ? store->rootNode() : nullptr;
        if (!root)
            return nullptr;
        browser = std::make_unique<QVScanBrowserViewController>(root);
        browser->view()->resize(1400, 860);
        browser->view()->show();
        qvbench::spinUntil([&] { return !browser->sunburstView()->segments().empty(); });
        return root;
    };
    QVScanNodePtr root = openScan();
    if (!root) {
        std::fprintf(stderr, "qv-bench-export: cannot open the saved scan\n");
        return 1;
    }

    // The exports alone, the window open: the rates.
    int nextFolder = 0;
    const std::string csvPath = folder.filePath(QStringLiteral("export.csv")).toStdString();
    const ExportTime csvTime = exportOnPool(root, csvPath, QVExportFormat::CSV, *browser, false, nextFolder);
    const std::string jsonPath = folder.filePath(QStringLiteral("export.json")).toStdString();
    const ExportTime jsonTime = exportOnPool(root, jsonPath, QVExportFormat::JSON, *browser, false, nextFolder);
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

    // Each again while a browser on the same database, opened afresh,
    // keeps entering folders: how long the window is kept waiting. Then
    // the same browsing as long without an export, to read them against.
    // The opening of each browser is not measured.
    const auto measured = [&](const char *phase, const std::function<void()> &work) {
        nextFolder = 0;
        root = openScan();
        qvbench::StallMonitor stalls;
        stalls.start();
        work();
        stalls.endPhase(phase);
        stalls.stop();
        return std::pair(stalls.longestMs(), stalls.elapsedMs());
    };
    double csvBrowsingSeconds = 0;
    double jsonBrowsingSeconds = 0;
    const auto [csvStall, csvMs] = measured("CSV export, browsing", [&] {
        csvBrowsingSeconds = exportOnPool(root, csvPath, QVExportFormat::CSV, *browser, true, nextFolder).seconds;
    });
    const auto [jsonStall, jsonMs] = measured("JSON export, browsing", [&] {
        jsonBrowsingSeconds = exportOnPool(root, jsonPath, QVExportFormat::JSON, *browser, true, nextFolder).seconds;
    });
    const double exportingLongest = std::max(csvStall, jsonStall);
    const qint64 browsingMs = std::max(csvMs, jsonMs);
    measured("browsing alone", [&] {
        QElapsedTimer browsingClock;
        browsingClock.start();
        browseUntil(*browser, nextFolder, [&] { return browsingClock.elapsed() >= browsingMs; });
    });
    std::fprintf(stderr,
                 "rows per second while browsing: CSV %.0f, JSON %.0f\n"
                 "rows per second of the export thread's processor time: CSV %.0f, JSON %.0f\n",
                 csvRows / csvBrowsingSeconds, jsonRows / jsonBrowsingSeconds, csvRows / csvTime.cpuSeconds,
                 jsonRows / jsonTime.cpuSeconds);
    browser.reset();
    root = nullptr;
    store.reset();
    QVWaitForBackgroundWork();

    const double idleStall = qvbench::idleStallMs(csvMs + jsonMs + browsingMs);

    std::printf("rows: %llu\n", static_cast<unsigned long long>(csvRows));
    std::printf("csv_rows_per_second: %.0f\n", csvRows / csvTime.seconds);
    std::printf("json_rows_per_second: %.0f\n", jsonRows / jsonTime.seconds);
    std::printf("pdf_seconds: %.2f\n", pdfSeconds);
    std::printf("longest_stall_ms: %.1f\n", exportingLongest);
    std::printf("idle_stall_ms: %.1f\n", idleStall);
    return 0;
}
