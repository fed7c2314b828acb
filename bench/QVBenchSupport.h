#pragma once
// Pieces the benchmarks share: the reproducible scan tree of about a
// million items, running the event loop until something is done, and the
// monitor of how long the main thread keeps its event loop waiting.

#include "engine/QVScanNode.h"

#include <QElapsedTimer>
#include <QTimer>

#include <functional>
#include <memory>
#include <string>

class QVScanStore;

namespace qvbench {

// The tree's shape: 90 folders of 100 folders of 100 files, and one folder
// ("many") of 100,000 files, sizes spread deterministically in 4 KiB steps.
inline constexpr int topFolders = 90;
inline constexpr int subFolders = 100;
inline constexpr int filesPerFolder = 100;
inline constexpr int manyFiles = 100000;
inline constexpr int treeItemCount = topFolders * subFolders * (filesPerFolder + 1) + topFolders + manyFiles + 2;

// The next of a deterministic spread of file sizes (4 KiB blocks, up to
// ~4 MiB) drawn from `state`.
uint64_t nextFileSize(uint64_t &state);
// A file node of `tree` named `name` of `size` bytes (a tree is built in
// its own tree, node by node).
QVScanNodePtr fileNode(QVScanTree &tree, const std::string &name, uint64_t size);

// Names a file of the tree's folders from its index in its folder and its
// index among all of them.
using FileNamer = std::function<std::string(int indexInFolder, uint64_t indexInTree)>;

// The tree at `path`, sorted and grouped as a scan leaves it; its folders'
// files are named by `fileName` ("file<N>.dat" without one).
QVScanNodePtr buildMillionItemTree(const std::string &path, const FileNamer &fileName = {});

// A scan of `items` entries at `location`: folders of 999 files under the
// root, dated 1,700,000,000. `variant` shifts the files' sizes, so that
// scans of two variants differ in every folder.
QVScanNodePtr buildFolderedTree(const std::string &location, size_t items, unsigned variant = 0);

// Gives a copy of a scan database its own location and scan date (its
// metadata only: the rows keep their paths).
bool relabelScanDatabase(const std::string &path, const std::string &location, double scanDate);

// Saves `tree` as the scan database `databasePath` and opens it again,
// with its root read back; null (and a message on stderr naming `program`)
// when either step fails.
std::shared_ptr<QVScanStore> saveAndReopen(const QVScanNodePtr &tree, const std::string &databasePath,
                                           const char *program);

// The child of `folder` named `name`, or null.
QVScanNodePtr childNamed(const QVScanNodePtr &folder, const std::string &name);

// Runs the event loop until `done` answers true, at most a minute.
void spinUntil(const std::function<bool()> &done);

// Points the user's folders (HOME, XDG_DATA_HOME, XDG_CONFIG_HOME) into
// `home`, before anything reads them: the real settings, saved scans and
// Trash are never touched.
void isolateUserFolders(const std::string &home);

// The longest gap between two ticks of a 1 ms timer: how long the main
// thread kept the event loop waiting.
class StallMonitor {
public:
    // `describeSlowest`, when given, names the slowest event of a phase.
    explicit StallMonitor(std::function<std::string()> describeSlowest = {});
    void start();
    void stop();
    double longestMs() const { return longest_ / 1e6; }
    qint64 elapsedMs() const { return clock_.elapsed(); }
    // Reports the longest stall since the last phase on stderr, and
    // returns it in milliseconds.
    double endPhase(const char *name);

private:
    void tick();
    std::function<std::string()> describeSlowest_;
    QTimer timer_;
    QElapsedTimer clock_;
    qint64 last_ = 0;
    qint64 longest_ = 0;
    qint64 phaseLongest_ = 0;
};

// The longest stall of a monitor left to run `milliseconds` with nothing
// to do: the machine's own jitter, against which a stall figure is read.
double idleStallMs(qint64 milliseconds);

} // namespace qvbench
