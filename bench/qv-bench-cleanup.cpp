// qv-bench-cleanup: how fast the Delete Queue takes a big selection, and how
// fast a big queue moves to the Trash.
//
// Prints, as "key: value" lines:
//   queue_100k_ms      every row of a folder of 100,000 files selected in the
//                      browser's list and put in the Delete Queue at once,
//                      until the list, the badge and the panel show it
//   trash_10k_seconds  10,000 real files checked, moved to the Trash (with
//                      their records) and marked deleted in their scan
//                      database, as the Delete button does it
// Runs in a temporary home of its own (HOME, XDG_DATA_HOME and
// XDG_CONFIG_HOME point into it), so the real Trash is never touched. Run
// without arguments (offscreen unless a display platform is set).

#include "QVBenchSupport.h"
#include "browser/QVScanBrowserViewController.h"
#include "cleanup/QVTrashCleanup.h"
#include "engine/QVScanNode.h"
#include "engine/store/QVScanStore.h"
#include "platform/QVDispatch.h"
#include "platform/gui/QVReduceMotion.h"
#include "widgets/QVBrowserListModel.h"
#include "widgets/QVKeyTableView.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using qvbench::spinUntil;

namespace {

constexpr int queuedFiles = 100000;
constexpr int trashedFiles = 10000;

double queueHundredThousandRows()
{
    QVScanNodePtr root = QVScanNode::create("/bench/root", true);
    QVScanNodePtr many = QVScanNode::create(root->tree(), "/bench/root/many", true);
    uint64_t state = 1;
    uint64_t total = 0;
    for (int i = 0; i < queuedFiles; ++i) {
        const uint64_t size = qvbench::nextFileSize(state);
        many->addChild(qvbench::fileNode(root->tree(), "item" + std::to_string(i) + ".bin", size));
        total += size;
    }
    many->setSize(total);
    root->addChild(many);
    root->addChild(qvbench::fileNode(root->tree(), "other.bin", 4096));
    root->setSize(total + 4096);
    // Left unsorted: a sort would fold the many small files into a group,
    // and the list would show one row.

    QVScanBrowserViewController browser(root);
    browser.view()->resize(1200, 780);
    browser.view()->show();
    spinUntil([&] { return browser.listModel()->displayedNode() == root; });
    browser.navigateToNode(many, true);
    spinUntil([&] { return browser.listModel()->displayedNode() == many; });
    browser.tableView()->selectAll();
    const size_t listed = browser.listModel()->children().size();

    QElapsedTimer clock;
    clock.start();
    browser.collectSelectedItem(nullptr);
    QApplication::processEvents();
    const double elapsed = double(clock.nsecsElapsed()) / 1e6;
    if (browser.collectedNodes().size() != listed || !browser.listModel()->children().empty())
        std::fprintf(stderr, "qv-bench-cleanup: %zu of %zu rows queued\n", browser.collectedNodes().size(), listed);
    QVWaitForBackgroundWork();
    return elapsed;
}

double trashTenThousandFiles(const std::string &folder)
{
    const std::string base = folder + "/files";
    ::mkdir(base.c_str(), 0700);
    QVScanNodePtr root = QVScanNode::create(base, true);
    std::vector<std::string> paths;
    paths.reserve(trashedFiles);
    for (int i = 0; i < trashedFiles; ++i) {
        const std::string name = "file" + std::to_string(i) + ".txt";
        paths.push_back(base + "/" + name);
        const int fd = ::open(paths.back().c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd < 0 || ::write(fd, "x", 1) != 1) {
            std::fprintf(stderr, "qv-bench-cleanup: cannot write %s\n", paths.back().c_str());
            std::exit(1);
        }
        ::close(fd);
        root->addChild(qvbench::fileNode(root->tree(), name, 4096));
    }
    root->setSize(uint64_t(trashedFiles) * 4096);
    root->sortRecursively();
    const std::string database = folder + "/scan.sqlite";
    QVError error;
    if (!QVScanStore::writeRootNode(root, database, &error)) {
        std::fprintf(stderr, "qv-bench-cleanup: %s\n", error.localizedDescription.toUtf8().constData());
        std::exit(1);
    }
    const std::shared_ptr<QVScanStore> store = QVScanStore::storeWithURL(database, &error);

    // Each file as the queue hands it over: a file below the scanned folder.
    std::vector<QVTrashRequest> requests;
    requests.reserve(paths.size());
    for (const std::string &path : paths) {
        const QVScanNodePtr node = QVScanNode::create(path, false);
        node->setSize(4096);
        requests.push_back(QVTrashCleanup::trashRequest(*node, base));
    }

    QElapsedTimer clock;
    clock.start();
    const QVTrashCleanup::MoveOutcome outcome = QVTrashCleanup::moveToTrash(std::move(requests), base, store);
    const double elapsed = double(clock.nsecsElapsed()) / 1e9;
    if (outcome.refused || outcome.moved.size() != paths.size() || outcome.marked.size() != paths.size()
        || outcome.snapshotError)
        std::fprintf(stderr, "qv-bench-cleanup: %zu of %zu files moved, %zu marked%s\n", outcome.moved.size(),
                     paths.size(), outcome.marked.size(), outcome.snapshotError ? ", marking failed" : "");
    return elapsed;
}

} // namespace

int main(int argc, char **argv)
{
    if (!std::getenv("QT_QPA_PLATFORM"))
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QTemporaryDir home;
    if (!home.isValid()) {
        std::fprintf(stderr, "qv-bench-cleanup: no temporary folder\n");
        return 1;
    }
    qvbench::isolateUserFolders(home.path().toStdString());
    QApplication application(argc, argv);
    QVSetReduceMotionOverride(false);

    const double queueMs = queueHundredThousandRows();
    const double trashSeconds = trashTenThousandFiles(home.path().toStdString());
    std::printf("queue_100k_ms: %.1f\n", queueMs);
    std::printf("trash_10k_seconds: %.2f\n", trashSeconds);
    QVWaitForBackgroundWork();
    return 0;
}
