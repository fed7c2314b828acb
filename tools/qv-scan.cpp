// qv-scan: runs one scan exactly as the application does (the same scanner,
// the settings given as options, defaults otherwise) and prints its figures as
// "key: value" lines. A developer tool for checking and timing the walk and
// the scan database.
//
//   qv-scan [--no-skip-packages] [--exclude PATH]... [--pattern PAT]... [--db OUT] PATH
//   qv-scan --load DB
//   qv-scan --duplicates DB
//   qv-scan --largest DB
//
// --db also saves the finished tree as a scan database at OUT, as the
// application saves every completed scan. --load opens a saved scan, reads
// its root and then every folder's children through the lazy loaders.
// --duplicates runs the duplicate detection at the root of a saved scan
// (digests brought up to date, then the verified groups); --largest asks
// for the 500 largest files at its root.

#include "engine/QVDirectoryScanner.h"
#include "engine/store/QVScanStore.h"
#include "platform/QVOpenFileLimit.h"
#include "platform/QVPath.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <charconv>
#include <cstdio>
#include <fstream>
#include <optional>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// What to do with a saved scan instead of scanning.
enum class SavedScanTask { None, Load, Duplicates, Largest };

struct SavedScanOption {
    const char *name;
    SavedScanTask task;
};
constexpr SavedScanOption savedScanOptions[] = {
    {"--load", SavedScanTask::Load},
    {"--duplicates", SavedScanTask::Duplicates},
    {"--largest", SavedScanTask::Largest},
};

struct Options {
    QVScanSettings settings;
    std::string path;
    std::string databasePath; // --db
    SavedScanTask savedScanTask = SavedScanTask::None;
    std::string savedScanPath;
};

SavedScanTask savedScanTaskNamed(const std::string &argument)
{
    for (const SavedScanOption &option : savedScanOptions) {
        if (argument == option.name)
            return option.task;
    }
    return SavedScanTask::None;
}

// The size of the largest-files list of the tools and reports.
constexpr uint64_t largestFilesLimit = 500;

struct Timings {
    qint64 walkDoneNs = -1;
    qint64 sortDoneNs = -1;
    uint64_t countedItems = 0;
    uint64_t countedBytes = 0;
};

int usage(const char *message)
{
    if (message)
        std::fprintf(stderr, "qv-scan: %s\n", message);
    std::fprintf(stderr, "usage: qv-scan [--no-skip-packages] [--exclude PATH]... [--pattern PAT]... [--db OUT] PATH\n"
                         "       qv-scan --load DB\n"
                         "       qv-scan --duplicates DB\n"
                         "       qv-scan --largest DB\n");
    return 2;
}

bool parseArguments(int argc, char **argv, Options &options, const char *&problem)
{
    int savedScanTasks = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        const SavedScanTask savedScanTask = savedScanTaskNamed(argument);
        const bool takesValue = argument == "--exclude" || argument == "--pattern" || argument == "--db"
            || savedScanTask != SavedScanTask::None;
        if (takesValue && i + 1 >= argc) {
            problem = "missing value after an option";
            return false;
        }
        if (argument == "--no-skip-packages")
            options.settings.skipPackages = false;
        else if (argument == "--exclude")
            options.settings.excludedPaths.push_back(argv[++i]);
        else if (argument == "--pattern")
            options.settings.excludedPatterns.push_back(argv[++i]);
        else if (argument == "--db")
            options.databasePath = argv[++i];
        else if (savedScanTask != SavedScanTask::None) {
            options.savedScanTask = savedScanTask;
            options.savedScanPath = argv[++i];
            ++savedScanTasks;
        } else if (!argument.empty() && argument[0] == '-') {
            problem = "unknown option";
            return false;
        } else if (options.path.empty())
            options.path = argument;
        else {
            problem = "only one PATH can be scanned";
            return false;
        }
    }
    if (savedScanTasks != 0) {
        if (savedScanTasks > 1 || !options.path.empty() || !options.databasePath.empty())
            problem = "--load, --duplicates and --largest take one DB and no PATH or --db";
        return problem == nullptr;
    }
    if (options.path.empty())
        problem = "no PATH given";
    return !options.path.empty();
}

std::string absolutePath(const std::string &path)
{
    if (!path.empty() && path[0] == '/')
        return QVStandardizePath(path);
    std::vector<char> cwd(4096);
    while (!::getcwd(cwd.data(), cwd.size()) && errno == ERANGE)
        cwd.resize(cwd.size() * 2);
    return QVStandardizePath(std::string(cwd.data()) + "/" + path);
}

uint64_t peakResidentKilobytes()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stoull(line.substr(6));
    return 0;
}

std::string decimal(uint64_t value)
{
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

std::string hexadecimal(uint64_t value)
{
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, 16);
    std::string digits(buffer, result.ptr);
    return std::string(16 - digits.size(), '0') + digits;
}

std::string seconds(qint64 nanoseconds, int decimals = 3)
{
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, double(nanoseconds) / 1e9,
                                      std::chars_format::fixed, decimals);
    return std::string(buffer, result.ptr);
}

void printValue(const char *key, const std::string &value)
{
    std::fwrite(key, 1, std::strlen(key), stdout);
    std::fwrite(": ", 1, 2, stdout);
    std::fwrite(value.data(), 1, value.size(), stdout);
    std::fputc('\n', stdout);
}

void printResult(const QVScanNodePtr &root, const Timings &timings)
{
    printValue("root_path", root->url());
    printValue("volume_root", root->isVolumeRoot() ? "1" : "0");
    printValue("root_size", decimal(root->size()));
    // What the walk found; at a volume root the root stands for the used space.
    printValue("walked_bytes", decimal(timings.countedBytes));
    printValue("items", decimal(timings.countedItems));
    printValue("nodes", decimal(QVScanNodeCountStored(*root)));
    printValue("issues", decimal(root->scanIssues().size()));
    printValue("source_fingerprint", hexadecimal(root->sourceFingerprint()));
    printValue("source_item_count", decimal(root->sourceItemCount()));
    printValue("walk_seconds", seconds(timings.walkDoneNs));
    printValue("sort_seconds", seconds(timings.sortDoneNs - timings.walkDoneNs));
    printValue("peak_rss_kb", decimal(peakResidentKilobytes()));
}

std::string fileBytes(const std::string &path)
{
    struct stat info {};
    return decimal(::stat(path.c_str(), &info) == 0 ? uint64_t(info.st_size) : 0);
}

// Saves the tree as the application saves a completed scan, after the
// estimate of the file's size that a save checks the free space with.
bool writeDatabase(const QVScanNodePtr &root, const std::string &path)
{
    QElapsedTimer clock;
    clock.start();
    const uint64_t estimate = QVScanStore::estimatedFileSize(root);
    printValue("estimate_seconds", seconds(clock.nsecsElapsed()));
    printValue("estimated_db_bytes", decimal(estimate));
    clock.start();
    QVError error;
    if (!QVScanStore::writeRootNode(root, path, &error)) {
        std::fprintf(stderr, "qv-scan: cannot save %s: %s\n", path.c_str(), qPrintable(error.localizedDescription));
        return false;
    }
    printValue("write_seconds", seconds(clock.nsecsElapsed()));
    printValue("db_bytes", fileBytes(path));
    // peak_rss_kb above is the scan's own.
    printValue("write_peak_rss_kb", decimal(peakResidentKilobytes()));
    return true;
}

// The saved scan at `path` and its root, or a message on stderr: the open
// error, else the store's read error, else why the file holds no scan.
bool openSavedScan(const std::string &path, std::shared_ptr<QVScanStore> &store, QVScanNodePtr &root)
{
    QVError error;
    store = QVScanStore::storeWithURL(path, &error);
    root = store ? store->rootNode() : nullptr;
    if (root)
        return true;
    const std::optional<QVError> readError = store ? store->lastReadError() : std::nullopt;
    QString text = readError ? readError->localizedDescription : error.localizedDescription;
    if (text.isEmpty() && !store)
        text = QVScanStore::unreadableReasonAtURL(path).localizedDescription;
    std::fprintf(stderr, "qv-scan: cannot read %s: %s\n", path.c_str(),
                 text.isEmpty() ? "no scan database" : qPrintable(text));
    return false;
}

// Opens a saved scan and loads every folder's children through the lazy
// loaders, keeping the whole tree in memory as a browser that opened every
// folder would. A damaged file stops the load with the store's message.
int loadDatabase(const std::string &path)
{
    QElapsedTimer clock;
    clock.start();
    std::shared_ptr<QVScanStore> store;
    QVScanNodePtr root;
    if (!openSavedScan(path, store, root))
        return 1;
    const qint64 openedNs = clock.nsecsElapsed();
    uint64_t nodes = 0;
    std::vector<QVScanNodePtr> stack{root};
    while (!stack.empty()) {
        const QVScanNodePtr node = std::move(stack.back());
        stack.pop_back();
        ++nodes;
        for (const QVScanNodePtr &child : node->children())
            stack.push_back(child);
        if (node->isDirectory()) {
            if (const std::optional<QVError> error = store->lastReadError()) {
                std::fprintf(stderr, "qv-scan: cannot read %s: %s\n", path.c_str(),
                             qPrintable(error->localizedDescription));
                return 1;
            }
        }
    }
    const qint64 loadedNs = clock.nsecsElapsed();
    printValue("root_size", decimal(root->size()));
    printValue("nodes", decimal(nodes));
    printValue("open_seconds", seconds(openedNs, 6));
    printValue("load_seconds", seconds(loadedNs - openedNs));
    printValue("peak_rss_kb", decimal(peakResidentKilobytes()));
    return 0;
}

// Opens the saved scan at `path` and times `query` on its root. The query
// returns its failure, if any; on success `report` prints its figures with
// the time taken.
template <class Query, class Report>
int timeSavedScanQuery(const std::string &path, Query query, Report report)
{
    std::shared_ptr<QVScanStore> store;
    QVScanNodePtr root;
    if (!openSavedScan(path, store, root))
        return 1;
    QElapsedTimer clock;
    clock.start();
    const std::optional<QVError> error = query(*store, root);
    const qint64 elapsed = clock.nsecsElapsed();
    if (error) {
        std::fprintf(stderr, "qv-scan: %s\n", qPrintable(error->localizedDescription));
        return 1;
    }
    report(elapsed);
    return 0;
}

// The duplicate detection at the root, as the duplicate finder runs it.
int findDuplicates(const std::string &path)
{
    QVDuplicateGroups groups;
    QVScanNodeList duplicates;
    return timeSavedScanQuery(
        path,
        [&](QVScanStore &store, const QVScanNodePtr &root) -> std::optional<QVError> {
            QVError error;
            duplicates = store.duplicateFilesUnderNode(root, &groups, &error);
            return error.isNull() ? std::nullopt : std::optional<QVError>(error);
        },
        [&](qint64 elapsed) {
            std::set<const QVScanNodeList *> distinct;
            for (const auto &[memberPath, group] : groups)
                distinct.insert(group.get());
            printValue("duplicate_groups", decimal(distinct.size()));
            printValue("duplicate_files", decimal(duplicates.size()));
            printValue("duplicate_seconds", seconds(elapsed));
        });
}

int findLargestFiles(const std::string &path)
{
    QVScanNodeList largest;
    return timeSavedScanQuery(
        path,
        [&](QVScanStore &store, const QVScanNodePtr &root) {
            largest = store.largestFilesUnderNode(root, largestFilesLimit);
            return store.lastReadError();
        },
        [&](qint64 elapsed) {
            printValue("largest_files", decimal(largest.size()));
            printValue("largest_seconds", seconds(elapsed, 4));
        });
}

int runSavedScanTask(SavedScanTask task, const std::string &path)
{
    switch (task) {
    case SavedScanTask::Load:
        return loadDatabase(path);
    case SavedScanTask::Duplicates:
        return findDuplicates(path);
    case SavedScanTask::Largest:
        return findLargestFiles(path);
    case SavedScanTask::None:
        break;
    }
    return usage(nullptr);
}

} // namespace

int main(int argc, char **argv)
{
    // The scan runs as the application's does, with as many files open.
    QVRaiseOpenFileLimit();
    QCoreApplication app(argc, argv);
    Options options;
    const char *problem = nullptr;
    if (!parseArguments(argc, argv, options, problem))
        return usage(problem);
    if (options.savedScanTask != SavedScanTask::None)
        return runSavedScanTask(options.savedScanTask, absolutePath(options.savedScanPath));
    const std::string path = absolutePath(options.path);
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        std::fprintf(stderr, "qv-scan: %s: not a readable folder\n", path.c_str());
        return 1;
    }

    // With an estimate the scanner reports each finishing stage once; the
    // arrival times of "walk done" and "sort done" split the two stages.
    constexpr uint64_t anyEstimate = 1;
    Timings timings;
    QElapsedTimer clock;
    QVScanNodePtr result;
    std::optional<QVError> failure;
    bool cancelled = false;
    QVDirectoryScanner scanner;
    clock.start();
    scanner.scanURL(
        path, options.settings, anyEstimate,
        [&](uint64_t bytes, uint64_t items, double fraction) {
            timings.countedBytes = bytes;
            timings.countedItems = items;
            if (fraction == QVDirectoryScanner::walkDoneFraction)
                timings.walkDoneNs = clock.nsecsElapsed();
            else if (fraction == QVDirectoryScanner::sortDoneFraction)
                timings.sortDoneNs = clock.nsecsElapsed();
        },
        [&](QVScanNodePtr root, std::optional<QVError> error, bool wasCancelled) {
            result = std::move(root);
            failure = std::move(error);
            cancelled = wasCancelled;
            QCoreApplication::quit();
        });
    QCoreApplication::exec();
    if (failure) {
        std::fprintf(stderr, "qv-scan: %s\n", qPrintable(failure->localizedDescription));
        return 1;
    }
    if (cancelled || !result) {
        std::fprintf(stderr, "qv-scan: the scan did not complete\n");
        return 1;
    }
    printResult(result, timings);
    if (!options.databasePath.empty() && !writeDatabase(result, absolutePath(options.databasePath)))
        return 1;
    return 0;
}
