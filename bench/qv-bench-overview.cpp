// Measures the overview's responsiveness:
//  - restore_200_ms: 200 saved scans (one of them a 300,000-item scan) read
//    from their scan databases, metadata and root rows only, and shown as
//    rows;
//  - progress_updates_per_second: how often progress reaches a row while
//    four scans run at once (the slowest row's rate);
//  - longest_stall_ms: the longest gap of the main thread's event loop
//    while those four scans run.
//
//   qv-bench-overview          (no arguments; works in a temporary folder)

#include "engine/QVDirectoryScanner.h"
#include "engine/store/QVScanStore.h"
#include "overview/QVOverviewViewController.h"
#include "platform/QVDispatch.h"
#include "settings/QVSettingsFile.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

double millisecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Pumps the event loop in slices of at most 10 ms until done() is true, and never returns if it
// stays false. Deferred deletes are sent by hand because processEvents alone does not run them, so
// objects released with deleteLater would otherwise pile up while spinning.
void spinUntil(const std::function<bool()> &done)
{
    while (!done()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// Makes count files named file0 to file{count-1}, each holding bytes 'x' characters; a file that
// already exists is truncated and rewritten.
void writeFiles(const std::string &folder, int count, size_t bytes)
{
    std::filesystem::create_directories(folder);
    const std::string content(bytes, 'x');
    for (int i = 0; i < count; ++i) {
        std::ofstream file(folder + "/file" + std::to_string(i));
        file << content;
    }
}

// A tree of `folders` × `filesPerFolder` files below `location`, in memory.
QVScanNodePtr syntheticTree(const std::string &location, int folders, int filesPerFolder)
{
    // File i gets 4096 × (1 + i % 7) bytes, so sizes cycle through 4096…28672. For 1000 files that
    // is 142 full cycles of 114,688 bytes plus files 994–999 at 86,016, or 16,371,712 per folder.
    // With 300 folders the root holds 4,911,513,600 bytes in 300,301 nodes.
    QVScanNodePtr root = QVScanNode::create(location, true);
    uint64_t total = 0;
    for (int f = 0; f < folders; ++f) {
        QVScanNodePtr folder = QVScanNode::createNamed(root->tree(), "folder" + std::to_string(f), true);
        uint64_t folderSize = 0;
        // Reserving filesPerFolder slots up front avoids repeated growth of the child list while
        // the 1000 files are added.
        folder->reserveChildren(size_t(filesPerFolder));
        for (int i = 0; i < filesPerFolder; ++i) {
            QVScanNodePtr file = QVScanNode::createNamed(root->tree(), "file" + std::to_string(i) + ".dat", false);
            file->setSize(4096 * uint64_t(1 + i % 7));
            folderSize += file->size();
            folder->addChild(file);
        }
        folder->setSize(folderSize);
        total += folderSize;
        root->addChild(folder);
    }
    root->setSize(total);
    return root;
}

// Runs one real scan synchronously by spinning the event loop until the completion callback fires.
// The error and the flag passed to the callback are ignored, so whatever root the callback hands
// over is returned as is.
QVScanNodePtr scanNow(const std::string &path)
{
    QVDirectoryScanner scanner;
    QVScanNodePtr result;
    bool done = false;
    scanner.scanURL(path, QVScanSettings{}, 0, nullptr, [&](QVScanNodePtr root, std::optional<QVError>, bool) {
        result = root;
        done = true;
    });
    spinUntil([&] { return done; });
    return result;
}

// 200 scan databases of 200 folders, the first of a 300,000-item scan.
std::vector<std::string> writeSavedScans(const std::string &base)
{
    std::vector<std::string> files;
    for (int k = 0; k < 200; ++k) {
        const std::string location = base + "/locations/place" + std::to_string(k);
        QVScanNodePtr root;
        // Only place0 is the synthetic tree, dated 1.7e9. That is the oldest date, so after the
        // newest-first sort in measureRestore it comes last; the other 199 are real scans of three
        // 100-byte files.
        if (k == 0) {
            std::filesystem::create_directories(location);
            root = syntheticTree(location, 300, 1000);
            root->setScanDate(1.7e9);
            root->sortRecursively();
        } else {
            writeFiles(location, 3, 100);
            root = scanNow(location);
            root->setScanDate(1.7e9 + k);
        }
        const std::string file = base + "/History/scan" + std::to_string(k) + ".sqlite";
        std::filesystem::create_directories(base + "/History");
        QVError error;
        // A store that cannot be written ends the whole process with status 1, since later
        // measurements assume all 200 files exist.
        if (!QVScanStore::writeRootNode(root, file, &error)) {
            std::fprintf(stderr, "cannot write %s: %s\n", file.c_str(), error.localizedDescription.toUtf8().constData());
            std::exit(1);
        }
        files.push_back(file);
    }
    return files;
}

// Only the work from opening the stores to the repaint is timed; building and showing the window
// happens before start. A file whose store does not open is skipped, and a mismatch in row count
// is reported but does not stop the run.
double measureRestore(const std::vector<std::string> &files, QVSettingsFile &defaults)
{
    QVOverviewViewController overview(defaults);
    overview.setVolumeListProvider([] { return std::vector<std::string>(); });
    QWidget *view = overview.view();
    view->resize(980, 650);
    view->show();
    QCoreApplication::processEvents();

    const Clock::time_point start = Clock::now();
    QVScanNodeList roots;
    // Every opened store is held here until the function returns, alongside the roots read from
    // it.
    std::vector<std::shared_ptr<QVScanStore>> stores;
    for (const std::string &file : files) {
        QVError error;
        std::shared_ptr<QVScanStore> store = QVScanStore::storeWithURL(file, &error);
        if (!store)
            continue;
        if (QVScanNodePtr root = store->rootNode())
            roots.push_back(root);
        stores.push_back(std::move(store));
    }
    // Sorted by descending scan date, so place199 (1.7e9 + 199) is first and place0 last.
    std::sort(roots.begin(), roots.end(),
              [](const QVScanNodePtr &a, const QVScanNodePtr &b) { return a->scanDate() > b->scanDate(); });
    overview.restoreCachedScanRoots(roots);
    // Posted events are flushed and the view repainted synchronously so the timed span includes
    // the rows actually being laid out and drawn.
    QCoreApplication::sendPostedEvents();
    view->repaint();
    const double elapsed = millisecondsSince(start);
    if (overview.folderRows().size() != files.size())
        std::fprintf(stderr, "restored %zu rows of %zu\n", overview.folderRows().size(), files.size());
    // The freshness checks the restore started finish before the next part.
    spinUntil([&] { return overview.checkingFolderPaths().empty(); });
    return elapsed;
}

struct ScanFigures {
    double updatesPerSecond = 0;
    double longestStall = 0;
};

// Each of the four disks gets 40 folders of 1000 one-byte files, 40,000 files in all, written
// before the overview is built.
ScanFigures measureScans(const std::string &base, QVSettingsFile &defaults)
{
    std::vector<std::string> disks;
    for (int k = 0; k < 4; ++k) {
        const std::string root = base + "/disk" + std::to_string(k);
        for (int f = 0; f < 40; ++f)
            writeFiles(root + "/folder" + std::to_string(f), 1000, 1);
        disks.push_back(root);
    }
    // The trees are on disk before anything is measured.
    ::sync();
    QVOverviewViewController overview(defaults);
    overview.setVolumeListProvider([&] { return disks; });
    // The four "disks" are folders: their figures make the estimate the
    // size of the tree, as a disk's used space would.
    overview.setVolumeReader([](const std::string &path) {
        // 40,000 files × 4096 bytes gives 163,840,000, and twice that 327,680,000. The name is the
        // text after the last '/', for example "disk2".
        return QVVolumeFigures{true, path.substr(path.rfind('/') + 1), 2 * 40000 * 4096ull, 40000 * 4096ull, true};
    });
    QWidget *view = overview.view();
    view->resize(980, 650);
    view->show();
    // Waits until every disk has a button whose totalBytes is nonzero, meaning the volume figures
    // have reached it.
    spinUntil([&] {
        for (const std::string &disk : disks)
            if (!overview.volumeButtonForPath(disk) || overview.volumeButtonForPath(disk)->totalBytes() == 0)
                return false;
        return true;
    });

    // The window's first paint is done before the scans start.
    const Clock::time_point shown = Clock::now();
    spinUntil([&] { return millisecondsSince(shown) > 300; });

    std::map<QString, int> updates;
    std::map<QString, Clock::time_point> started;
    std::map<QString, double> durations;
    QObject::connect(&overview, &QVOverviewViewController::scanProgressShown,
                     [&](const QString &path, double) { ++updates[path]; });
    // The key comes from root->url(), which must equal the disk string used at scan start for the
    // duration to pair with its start time and update count.
    overview.setScanCompletedHandler([&](QVScanNodePtr root) {
        const QString path = QString::fromStdString(root->url());
        durations[path] = millisecondsSince(started[path]);
    });

    double longestGap = 0;
    Clock::time_point lastTick = Clock::now();
    // A 1 ms timer records the largest gap between its timeouts, which is the longest time the
    // event loop could not service it.
    QTimer ticker;
    ticker.setInterval(1);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const Clock::time_point now = Clock::now();
        longestGap = std::max(longestGap, std::chrono::duration<double, std::milli>(now - lastTick).count());
        lastTick = now;
    });
    ticker.start();
    // lastTick is reset just before the scans start, so time spent setting up the ticker is not
    // counted as a stall.
    lastTick = Clock::now();
    for (const std::string &disk : disks) {
        started[QString::fromStdString(disk)] = Clock::now();
        overview.scanURL(disk, overview.volumeButtonForPath(disk));
    }
    spinUntil([&] { return overview.runningScanCount() == 0; });
    ticker.stop();

    ScanFigures figures;
    figures.longestStall = longestGap;
    // The 1e12 sentinel lets the first real rate win the minimum; 50 updates over a 2,000 ms scan
    // give 25 per second. If any scan never completed, the figure is forced to 0.
    figures.updatesPerSecond = 1e12;
    for (const auto &[path, duration] : durations)
        figures.updatesPerSecond = std::min(figures.updatesPerSecond, updates[path] / (duration / 1000.0));
    if (durations.size() != disks.size())
        figures.updatesPerSecond = 0;
    return figures;
}

} // namespace

int main(int argc, char **argv)
{
    // Offscreen unless a platform is already set, so the benchmark runs without a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    QTemporaryDir work;
    const std::string base = work.path().toStdString();
    QVSettingsFile defaults(work.filePath(QStringLiteral("defaults.conf")));

    const std::vector<std::string> files = writeSavedScans(base);
    ::sync();
    const double restore = measureRestore(files, defaults);
    const ScanFigures scans = measureScans(base, defaults);
    QVWaitForBackgroundWork();

    std::printf("restore_200_ms: %.1f\n", restore);
    std::printf("progress_updates_per_second: %.1f\n", scans.updatesPerSecond);
    std::printf("longest_stall_ms: %.1f\n", scans.longestStall);
    return 0;
}
