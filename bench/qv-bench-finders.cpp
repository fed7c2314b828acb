// qv-bench-finders: how fast the file finders answer from a scan of a
// million items, and whether the window keeps answering meanwhile.
//
// Saves the benchmarks' tree of about 1,000,000 items, with 6,000 cleanup
// candidates added (old caches, old downloads, desktop metadata files), as
// a scan database, opens it in the browser and opens the finders on its
// root through the browser's presenter. Duplicates are found in a real
// folder of 20,000 files of one size (pairs and triples of identical files
// among look-alikes that differ in one byte), scanned and saved first,
// and the same folder is given to jdupes; both must find the same groups.
// Prints, as "key: value" lines:
//   big_files_ms          Find Big Files opened until its 500 rows show
//   search_keystroke_ms   the slowest of a series of keystrokes in Search,
//                         each typed until its rows show (stale answers of
//                         earlier keystrokes are dropped)
//   recommendations_ms    Cleanup Recommendations opened until its rows show
//   duplicates_ms         Find Duplicates opened on the real folder (no
//                         digests stored yet) until its groups show
//   jdupes_ms             jdupes -r -q on the same folder
//   duplicate_groups_same whether both found the same groups
//   longest_stall_ms      the longest the event loop waited meanwhile
//   idle_stall_ms         the same for as long again with nothing to do:
//                         the machine's own jitter
// Run without arguments (offscreen unless a display platform is set).

#include "QVBenchSupport.h"
#include "appearance/QVSpinner.h"
#include "browser/QVScanBrowserViewController.h"
#include "browser/sunburst/QVSunburstView.h"
#include "cleanup/QVFeatureFilesViewController.h"
#include "engine/store/QVScanStore.h"
#include "platform/QVClock.h"
#include "platform/QVDispatch.h"
#include "platform/QVPath.h"
#include "platform/gui/QVReduceMotion.h"
#include "tools/QVToolScan.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMainWindow>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <memory>
#include <random>
#include <set>
#include <sys/stat.h>
#include <vector>

namespace {

using Groups = std::set<std::vector<std::string>>;

constexpr int cleanupFolders = 2000;
constexpr uint64_t mebibyte = 1048576;
constexpr int duplicateFiles = 20000;
constexpr size_t duplicateFileSize = 32768;

// Old caches, old downloads and metadata files below the root, so the
// recommendations have candidates to decide on.
void addCleanupCandidates(const QVScanNodePtr &root)
{
    const double now = QVSecondsSince1970();
    QVScanNodePtr home = QVScanNode::createNamed(root->tree(), "home", true);
    QVScanNodePtr cache = QVScanNode::createNamed(root->tree(), ".cache", true);
    QVScanNodePtr downloads = QVScanNode::createNamed(root->tree(), "Downloads", true);
    home->addChild(cache);
    home->addChild(downloads);
    uint64_t cacheSize = 0, downloadsSize = 0, metadataSize = 0;
    for (int i = 0; i < cleanupFolders; ++i) {
        QVScanNodePtr app = QVScanNode::createNamed(root->tree(), "app" + std::to_string(i), true);
        QVScanNodePtr blob = qvbench::fileNode(root->tree(), "blob", (110 + uint64_t(i % 50)) * mebibyte);
        blob->setModificationDate(now - 60 * 86400);
        app->addChild(blob);
        app->setSize(blob->size());
        app->setModificationDate(now - 45 * 86400);
        cache->addChild(app);
        cacheSize += app->size();
        QVScanNodePtr image = qvbench::fileNode(root->tree(), "installer" + std::to_string(i) + ".dmg", (120 + uint64_t(i % 30)) * mebibyte);
        image->setModificationDate(now - 300 * 86400);
        downloads->addChild(image);
        downloadsSize += image->size();
        QVScanNodePtr metadata = qvbench::fileNode(root->tree(), ".DS_Store", 8192);
        QVScanNodePtr folder = QVScanNode::createNamed(root->tree(), "folder" + std::to_string(i), true);
        folder->addChild(metadata);
        folder->setSize(metadata->size());
        home->addChild(folder);
        metadataSize += metadata->size();
    }
    cache->setSize(cacheSize);
    downloads->setSize(downloadsSize);
    home->setSize(cacheSize + downloadsSize + metadataSize);
    root->addChild(home);
    root->setSize(root->size() + home->size());
    root->sortRecursively();
}

void writeFile(const std::string &path, const std::string &content)
{
    std::ofstream file(path, std::ios::binary);
    file.write(content.data(), std::streamsize(content.size()));
}

// A folder of same-size files: 100 pairs and 50 triples of identical
// files, 1,000 pairs that differ in their middle byte and 200 in their
// last byte, the rest unique. Returns the groups it made.
Groups makeDuplicateFolder(const std::string &root)
{
    std::mt19937_64 random(42);
    const auto content = [&random] {
        std::string bytes(duplicateFileSize, '\0');
        for (size_t i = 0; i < bytes.size(); i += 8) {
            const uint64_t word = random();
            std::memcpy(bytes.data() + i, &word, std::min<size_t>(8, bytes.size() - i));
        }
        return bytes;
    };
    int count = 0;
    const auto put = [&](const std::string &bytes) {
        const std::string folder = root + "/d" + std::to_string(count / 500);
        ::mkdir(folder.c_str(), 0755);
        const std::string path = folder + "/f" + std::to_string(count++);
        writeFile(path, bytes);
        return path;
    };
    Groups groups;
    for (int copies : {2, 3}) {
        for (int g = 0; g < (copies == 2 ? 100 : 50); ++g) {
            const std::string bytes = content();
            std::vector<std::string> members;
            for (int c = 0; c < copies; ++c)
                members.push_back(put(bytes));
            std::sort(members.begin(), members.end());
            groups.insert(members);
        }
    }
    for (size_t at : {duplicateFileSize / 2, duplicateFileSize - 1}) {
        for (int p = 0; p < (at == duplicateFileSize - 1 ? 200 : 1000); ++p) {
            std::string bytes = content();
            put(bytes);
            bytes[at] = char(bytes[at] ^ 0x5a);
            put(bytes);
        }
    }
    while (count < duplicateFiles)
        put(content());
    return groups;
}

Groups groupsOf(const QVDuplicateGroups &byPath)
{
    Groups groups;
    for (const auto &[path, group] : byPath) {
        std::vector<std::string> members;
        for (const QVScanNodePtr &node : *group)
            members.push_back(QVStandardizePath(node->url()));
        std::sort(members.begin(), members.end());
        groups.insert(members);
    }
    return groups;
}

// jdupes' groups: one path a line, a blank line after each group.
Groups jdupesGroups(const QByteArray &output)
{
    Groups groups;
    std::vector<std::string> group;
    for (const QByteArray &line : output.split('\n')) {
        if (line.isEmpty()) {
            if (!group.empty()) {
                std::sort(group.begin(), group.end());
                groups.insert(group);
            }
            group.clear();
        } else {
            group.push_back(line.toStdString());
        }
    }
    return groups;
}

// The browser's window, for the sheets.
struct Window {
    explicit Window(const QVScanNodePtr &root) : browser(std::make_unique<QVScanBrowserViewController>(root))
    {
        window.setCentralWidget(browser->view());
        window.resize(1400, 860);
        window.show();
        qvbench::spinUntil([&] { return !browser->sunburstView()->segments().empty(); });
    }
    ~Window()
    {
        browser.reset();
        QVWaitForBackgroundWork();
    }
    QMainWindow window;
    std::unique_ptr<QVScanBrowserViewController> browser;
};

bool settled(const QVFeatureFilesViewController *finder)
{
    return finder && !finder->progress()->isAnimating();
}

// Opens a finder and waits until its first list shows; milliseconds.
double openFinder(QVScanBrowserViewController &browser, QVFeatureFilesMode mode)
{
    QElapsedTimer clock;
    clock.start();
    if (!browser.presentSpecialFeaturesMode(mode)) {
        std::fprintf(stderr, "qv-bench-finders: the finder did not open\n");
        return -1;
    }
    qvbench::spinUntil([&] { return settled(browser.specialFeaturesController()); });
    QCoreApplication::processEvents();
    return clock.nsecsElapsed() / 1e6;
}

void closeFinder(QVScanBrowserViewController &browser)
{
    if (QVFeatureFilesViewController *finder = browser.specialFeaturesController())
        finder->closeSheet(nullptr);
    QCoreApplication::processEvents();
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    QVSetReduceMotionOverride(true);
    QTemporaryDir folder;

    std::fprintf(stderr, "building and saving the tree…\n");
    const std::string databasePath = folder.filePath(QStringLiteral("bench.sqlite")).toStdString();
    std::shared_ptr<QVScanStore> store;
    {
        const QVScanNodePtr tree = qvbench::buildMillionItemTree("/bench/root");
        addCleanupCandidates(tree);
        store = qvbench::saveAndReopen(tree, databasePath, "qv-bench-finders");
    }
    if (!store)
        return 1;
    const QVScanNodePtr root = store->rootNode();

    std::fprintf(stderr, "writing the duplicates folder…\n");
    const std::string duplicatesRoot = folder.filePath(QStringLiteral("duplicates")).toStdString();
    ::mkdir(duplicatesRoot.c_str(), 0755);
    const Groups made = makeDuplicateFolder(duplicatesRoot);
    const std::string duplicatesDatabase = folder.filePath(QStringLiteral("duplicates.sqlite")).toStdString();
    std::shared_ptr<QVScanStore> duplicatesStore =
        qvbench::saveAndReopen(QVToolScanFolder(duplicatesRoot), duplicatesDatabase, "qv-bench-finders");
    if (!duplicatesStore)
        return 1;
    const QVScanNodePtr duplicatesRootNode = duplicatesStore->rootNode();

    qvbench::StallMonitor stalls;
    stalls.start();
    double bigFiles = 0, keystroke = 0, recommendations = 0, duplicates = 0;
    size_t bigRows = 0, recommendationRows = 0;
    Groups found;
    {
        Window million(root);
        stalls.endPhase("opening the browser");
        bigFiles = openFinder(*million.browser, QVFeatureFilesMode::BigFiles);
        bigRows = million.browser->specialFeaturesController()->results().size();
        closeFinder(*million.browser);
        stalls.endPhase("Find Big Files");

        const double indexMs = openFinder(*million.browser, QVFeatureFilesMode::Search);
        std::fprintf(stderr, "  search opened, names indexed in %.0f ms\n", indexMs);
        QVFeatureFilesViewController *search = million.browser->specialFeaturesController();
        for (const char *typed : {"f", "fi", "fil", "file", "file9", "file99", "file99.", "file99.dat", "*.bin",
                                  "item12?45*", "no such name", "i", "it", "ite", "item"}) {
            QElapsedTimer clock;
            clock.start();
            search->searchField()->setText(QString::fromUtf8(typed));
            qvbench::spinUntil([&] { return settled(search); });
            QCoreApplication::processEvents();
            const double ms = clock.nsecsElapsed() / 1e6;
            std::fprintf(stderr, "  \"%s\": %zu rows in %.1f ms\n", typed, search->results().size(), ms);
            keystroke = std::max(keystroke, ms);
        }
        closeFinder(*million.browser);
        stalls.endPhase("Search");

        recommendations = openFinder(*million.browser, QVFeatureFilesMode::Recommendations);
        recommendationRows = million.browser->specialFeaturesController()->results().size();
        closeFinder(*million.browser);
        stalls.endPhase("Cleanup Recommendations");
    }
    if (duplicatesRootNode) {
        Window window(duplicatesRootNode);
        duplicates = openFinder(*window.browser, QVFeatureFilesMode::Duplicates);
        found = groupsOf(window.browser->specialFeaturesController()->duplicateGroupsByPath());
        closeFinder(*window.browser);
        stalls.endPhase("Find Duplicates");
    }
    stalls.stop();

    double jdupes = -1;
    Groups jdupesFound;
    {
        QProcess process;
        QElapsedTimer clock;
        clock.start();
        process.start(QStringLiteral("jdupes"), {QStringLiteral("-r"), QStringLiteral("-q"), QString::fromStdString(duplicatesRoot)});
        if (process.waitForStarted(5000) && process.waitForFinished(600000)) {
            jdupes = clock.nsecsElapsed() / 1e6;
            jdupesFound = jdupesGroups(process.readAllStandardOutput());
        } else {
            std::fprintf(stderr, "qv-bench-finders: jdupes could not be run\n");
        }
    }

    const qint64 measuredMs = stalls.elapsedMs();
    qvbench::StallMonitor idle;
    idle.start();
    qvbench::spinUntil([&] { return idle.elapsedMs() >= measuredMs; });
    idle.stop();

    std::fprintf(stderr, "big files rows %zu, recommendations %zu, duplicate groups %zu (made %zu, jdupes %zu)\n",
                 bigRows, recommendationRows, found.size(), made.size(), jdupesFound.size());
    std::printf("big_files_ms: %.1f\n", bigFiles);
    std::printf("search_keystroke_ms: %.1f\n", keystroke);
    std::printf("recommendations_ms: %.1f\n", recommendations);
    std::printf("duplicates_ms: %.1f\n", duplicates);
    std::printf("jdupes_ms: %.1f\n", jdupes);
    std::printf("duplicate_groups_same: %s\n", found == made && (jdupes < 0 || found == jdupesFound) ? "yes" : "no");
    std::printf("longest_stall_ms: %.1f\n", stalls.longestMs());
    std::printf("idle_stall_ms: %.1f\n", idle.longestMs());
    return 0;
}
