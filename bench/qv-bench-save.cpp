// qv-bench-save: the application's save of a large scan, and a cleanup
// asked for the moment that save begins.
//
//   qv-bench-save TREE
//
// Scans TREE as the application does, then hands the finished scan to the
// real application object, which saves it (the History file, then its copy
// as the scan cache) while the browser shows it. At that moment one file of
// the tree is put in the Delete Queue and moved to the Trash as the Delete
// button does after its question: the cleanup waits for the saved scan (a
// look every 0.25 s, 60 s at most) and then moves it. Prints, as
// "key: value" lines:
//   nodes, scan_seconds        the scan
//   scan_peak_rss_kb           peak resident size once the scan is done
//   save_seconds               the save until the scan's database is open
//                              and its cache copy in place
//   save_result                "saved", or "failed" (a disk without the
//                              room the save keeps free, say)
//   save_peak_rss_kb           peak resident size once the save is done
//   history_bytes              the size of the History file
//   cleanup_wait_seconds       how long the cleanup waited for the database
//   cleanup_wait_looks         its looks (it gives up after 241)
//   cleanup_seconds            from the question to the file in the Trash
//   cleanup_result             "moved", or the status the cleanup ended on
//   main_stall_ms              the longest the main thread kept the event
//                              loop waiting meanwhile (idle_stall_ms: the
//                              same of an idle loop, the machine's jitter)
//   deep_estimate_seconds      the save's size estimate of a folder 100,000
//                              levels deep, as the walk makes it
// The user's folders (settings, History, cache, Trash) are made in a
// temporary home beside TREE's disk's temporary folder, and removed
// afterwards with the file that was moved (made for the run, before the
// scan). Offscreen unless a display platform is set.

#include "QVBenchSupport.h"
#include "app/QVAppDelegate.h"
#include "browser/QVScanBrowserViewController.h"
#include "cleanup/QVTrashCleanup.h"
#include "engine/QVScanNode.h"
#include "engine/store/QVScanHistoryFiles.h"
#include "engine/store/QVScanStore.h"
#include "platform/QVDispatch.h"
#include "settings/QVSettingsFile.h"
#include "tools/QVToolScan.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <optional>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using qvbench::spinUntil;

namespace {

constexpr const char *victimName = "qv-bench-save-victim.bin";

long peakResidentKilobytes()
{
    struct rusage usage {};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// The save's estimate of a chain of folders 100,000 deep, one letter each.
double deepEstimateSeconds()
{
    QVScanNodePtr root = QVScanNode::create("/srv/deep", true);
    QVScanNode *folder = root.get();
    for (int level = 0; level < 100000; ++level) {
        QVScanNodePtr next = QVScanNode::createNamed("d", true);
        next->setSize(4096);
        QVScanNode *inner = next.get();
        folder->addChild(std::move(next));
        folder = inner;
    }
    QElapsedTimer clock;
    clock.start();
    const uint64_t estimate = QVScanStore::estimatedFileSize(root);
    const double seconds = double(clock.nsecsElapsed()) / 1e9;
    std::printf("deep_estimated_bytes: %llu\n", static_cast<unsigned long long>(estimate));
    return seconds;
}

void print(const char *key, double value, const char *format = "%.3f")
{
    std::printf("%s: ", key);
    std::printf(format, value);
    std::printf("\n");
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: qv-bench-save TREE\n");
        return 2;
    }
    if (!std::getenv("QT_QPA_PLATFORM"))
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    const std::string tree = argv[1];
    QTemporaryDir home;
    if (!home.isValid()) {
        std::fprintf(stderr, "qv-bench-save: no temporary folder\n");
        return 1;
    }
    qvbench::isolateUserFolders(home.path().toStdString());
    QApplication application(argc, argv);

    const std::string victim = tree + "/" + victimName;
    const int fd = ::open(victim.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0 || ::write(fd, "victim", 6) != 6) {
        std::fprintf(stderr, "qv-bench-save: cannot make %s\n", victim.c_str());
        return 1;
    }
    ::close(fd);

    print("deep_estimate_seconds", deepEstimateSeconds());
    QElapsedTimer clock;
    clock.start();
    QVScanNodePtr root = QVToolScanFolder(tree);
    if (!root) {
        std::fprintf(stderr, "qv-bench-save: the scan of %s did not complete\n", tree.c_str());
        ::unlink(victim.c_str());
        return 1;
    }
    print("scan_seconds", double(clock.nsecsElapsed()) / 1e9);
    std::printf("nodes: %zu\n", QVScanNodeCountStored(*root));
    std::printf("scan_peak_rss_kb: %ld\n", peakResidentKilobytes());
    print("idle_stall_ms", qvbench::idleStallMs(1000), "%.1f");

    QVAppDelegate delegate(QVSettingsFile::standard());
    delegate.setTerminateHandler([](int) {});
    bool saved = false;
    delegate.setScanSaveObserver([&saved] { saved = true; });
    delegate.applicationWillFinishLaunching();
    delegate.applicationDidFinishLaunching();
    delegate.showBrowserWithRoot(root);
    QVScanBrowserViewController *browser = delegate.browserController();
    std::optional<bool> queued;
    if (browser) {
        browser->collectURL(victim, [&queued](bool answer) { queued = answer; });
        qvbench::spinUntil([&queued] { return queued.has_value(); });
    }
    if (!queued.value_or(false)) {
        std::fprintf(stderr, "qv-bench-save: cannot queue %s\n", victim.c_str());
        ::unlink(victim.c_str());
        return 1;
    }

    qvbench::StallMonitor stalls;
    stalls.start();
    clock.start();
    delegate.acceptCompletedScan(root);
    QVTrashCleanup *cleanup = browser->trashCleanup();
    cleanup->moveCollectedItemsToTrash();
    double storeSeconds = 0;
    uint64_t looks = 0;
    double cleanupSeconds = 0;
    spinUntil([&] {
        if (storeSeconds == 0 && root->scanStore()) {
            storeSeconds = double(clock.nsecsElapsed()) / 1e9;
            looks = cleanup->snapshotWaitAttempts();
        }
        if (cleanupSeconds == 0 && !cleanup->isBusy())
            cleanupSeconds = double(clock.nsecsElapsed()) / 1e9;
        // A save that failed (for want of space, say) leaves the cleanup
        // waiting until it gives up: there is nothing more to time.
        return saved && (cleanupSeconds != 0 || !root->scanStore());
    });
    const double saveSeconds = double(clock.nsecsElapsed()) / 1e9;
    stalls.stop();

    const bool moved = ::access(victim.c_str(), F_OK) != 0;
    print("save_seconds", saveSeconds);
    std::printf("save_result: %s\n", root->scanStore() ? "saved" : "failed (the application's alert says why)");
    std::printf("save_peak_rss_kb: %ld\n", peakResidentKilobytes());
    struct stat facts {};
    const std::string cache = QVScanHistoryFiles::cachePath();
    std::printf("history_bytes: %lld\n", ::stat(cache.c_str(), &facts) == 0 ? static_cast<long long>(facts.st_size) : -1LL);
    print("cleanup_wait_seconds", storeSeconds);
    std::printf("cleanup_wait_looks: %llu\n", static_cast<unsigned long long>(looks));
    print("cleanup_seconds", cleanupSeconds);
    std::printf("cleanup_result: %s\n", moved ? "moved" : "not moved");
    print("main_stall_ms", stalls.longestMs(), "%.1f");
    std::fflush(stdout);

    if (!moved)
        ::unlink(victim.c_str());
    root = nullptr;
    QVWaitForBackgroundWork();
    return moved ? 0 : 1;
}
