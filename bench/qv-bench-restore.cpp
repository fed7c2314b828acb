// Measures what a launch does before the overview shows its saved results:
// picking the newest scan of every location among the History files and
// reading each one's root (metadata and root rows only, never a tree).
//
//   qv-bench-restore [items] [files] [locations]
//       defaults: 300,000 items per scan, 200 History files, 20 locations
//
// Prints "key: value" lines; restore_200_ms is the median of five restores.

#include "QVBenchSupport.h"
#include "engine/store/QVScanHistoryFiles.h"
#include "engine/store/QVScanStore.h"
#include "platform/QVPath.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double millisecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Arguments are read with strtoull, so a non-numeric argument counts as 0.
    const size_t items = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 300000;
    const size_t files = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 200;
    // The location count is clamped to at least 1 so the k % locations below never divides by
    // zero.
    const size_t locations = std::max<size_t>(1, argc > 3 ? std::strtoull(argv[3], nullptr, 10) : 20);

    QTemporaryDir home;
    const std::string base = home.path().toStdString();
    ::setenv("XDG_DATA_HOME", base.c_str(), 1);

    const std::string source = base + "/source.sqlite";
    Clock::time_point start = Clock::now();
    QVError error;
    if (!QVScanStore::writeRootNode(qvbench::buildFolderedTree("/srv/bench", items), source, &error)) {
        std::fprintf(stderr, "cannot write the scan: %s\n", qPrintable(error.localizedDescription));
        return 1;
    }
    const double writeMs = millisecondsSince(start);
    // Each file is a copy of the one source, relabelled to location k % locations and dated
    // 1700000000 + k. With the defaults, each of 20 locations gets 10 files, and location-3's
    // newest is k = 183.
    for (size_t k = 0; k < files; ++k) {
        const double scanDate = 1700000000.0 + double(k);
        const std::string path = QVScanHistoryFiles::newHistoryPath(scanDate);
        std::filesystem::copy_file(source, path);
        if (!qvbench::relabelScanDatabase(path, "/srv/location-" + std::to_string(k % locations), scanDate)) {
            std::fprintf(stderr, "cannot relabel %s\n", path.c_str());
            return 1;
        }
    }

    std::vector<double> runs;
    size_t restored = 0;
    // The first run is reported on its own; the median of five is runs[2] after sorting.
    for (int run = 0; run < 5; ++run) {
        start = Clock::now();
        const QVScanHistoryFiles::Restored result = QVScanHistoryFiles::restoreNewestScans({});
        runs.push_back(millisecondsSince(start));
        restored = result.roots.size();
        if (result.readError) {
            std::fprintf(stderr, "restore failed: %s\n", qPrintable(result.readError->localizedDescription));
            return 1;
        }
        for (const QVScanNodePtr &root : result.roots) {
            // Any root with loaded children fails the run, because a restore must read only root
            // rows.
            if (root->childrenLoaded()) {
                std::fprintf(stderr, "a restored root read its children\n");
                return 1;
            }
        }
    }
    const double firstMs = runs.front();
    std::sort(runs.begin(), runs.end());
    std::printf("items_per_scan: %zu\n", items);
    std::printf("history_files: %zu\n", files);
    std::printf("restored_locations: %zu\n", restored);
    std::printf("write_one_scan_ms: %.0f\n", writeMs);
    std::printf("restore_first_ms: %.1f\n", firstMs);
    std::printf("restore_200_ms: %.1f\n", runs[runs.size() / 2]);
    return 0;
}
