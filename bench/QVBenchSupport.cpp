/*
 * Builds scan trees whose shape and sizes come out the same on every run, and saves them to a scan
 * database and reads them back. StallMonitor's 1 ms precise timer records the gap between ticks,
 * and any handler that holds up the event loop widens one gap. spinUntil drives the loop while the
 * monitor samples, and idleStallMs gives the idle baseline.
 */
#include "QVBenchSupport.h"
#include "engine/store/QVScanStore.h"

#include <QApplication>

#include <sqlite3.h>

#include <algorithm>
#include <cstdlib>
#include <sys/stat.h>
#include <cstdio>

namespace qvbench {

uint64_t nextFileSize(uint64_t &state)
{
    // A 64-bit linear congruential step, so the same seed replays the same sizes.
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    // The upper bits pick 1 to 1024 blocks of 4096 bytes, so sizes run from 4 KiB to 4 MiB.
    return 4096 * (1 + ((state >> 33) % 1024));
}

QVScanNodePtr fileNode(QVScanTree &tree, const std::string &name, uint64_t size)
{
    QVScanNodePtr node = QVScanNode::createNamed(tree, name, false);
    node->setSize(size);
    return node;
}

QVScanNodePtr buildMillionItemTree(const std::string &path, const FileNamer &fileName)
{
    // A fixed seed, so every run builds the same sizes; the "many" folder continues the same
    // sequence.
    uint64_t state = 42;
    uint64_t fileIndex = 0;
    QVScanNodePtr root = QVScanNode::create(path, true);
    uint64_t rootSize = 0;
    for (int t = 0; t < topFolders; ++t) {
        QVScanNodePtr top = QVScanNode::createNamed(root->tree(), "top" + std::to_string(t), true);
        root->addChild(top);
        uint64_t topSize = 0;
        for (int s = 0; s < subFolders; ++s) {
            QVScanNodePtr sub = QVScanNode::createNamed(root->tree(), "sub" + std::to_string(s), true);
            top->addChild(sub);
            uint64_t subSize = 0;
            sub->reserveChildren(filesPerFolder);
            for (int f = 0; f < filesPerFolder; ++f) {
                const uint64_t size = nextFileSize(state);
                // Without a namer, each folder's files are "file0.dat" to "file99.dat". fileIndex
                // counts across all folders, for the namer's second argument.
                sub->addChild(fileNode(root->tree(), fileName ? fileName(f, fileIndex) : "file" + std::to_string(f) + ".dat", size));
                ++fileIndex;
                subSize += size;
            }
            sub->setSize(subSize);
            topSize += subSize;
        }
        top->setSize(topSize);
        rootSize += topSize;
    }
    QVScanNodePtr many = QVScanNode::createNamed(root->tree(), "many", true);
    root->addChild(many);
    many->reserveChildren(manyFiles);
    uint64_t manySize = 0;
    for (int f = 0; f < manyFiles; ++f) {
        const uint64_t size = nextFileSize(state);
        many->addChild(fileNode(root->tree(), "item" + std::to_string(f) + ".bin", size));
        manySize += size;
    }
    many->setSize(manySize);
    root->setSize(rootSize + manySize);
    root->sortRecursively();
    return root;
}

QVScanNodePtr buildFolderedTree(const std::string &location, size_t items, unsigned variant)
{
    QVScanNodePtr root = QVScanNode::create(location, true);
    uint64_t total = 0;
    // `made` starts at 1 for the root and counts each folder and file, so the tree has exactly
    // `items` nodes. 1,001 items gives the root and one folder of 999 files; 0 or 1 item gives the
    // root alone.
    for (size_t made = 1, folder = 0; made < items; ++folder) {
        QVScanNodePtr directory = QVScanNode::createNamed(root->tree(), "folder " + std::to_string(folder), true);
        ++made;
        uint64_t folderSize = 0;
        for (size_t file = 0; file < 999 && made < items; ++file, ++made) {
            QVScanNodePtr node = QVScanNode::createNamed(root->tree(), "file " + std::to_string(file) + ".bin", false);
            // Sizes cycle through 1 to 17 blocks of 4096 bytes. `variant` times a factor of 1 to 5
            // per folder shifts where each folder's cycle starts: file 0 of folder 0 is 8,192
            // bytes in variant 1 and 4,096 in variant 0.
            node->setSize(4096 * (1 + (file + variant * (folder % 5 + 1)) % 17));
            folderSize += node->size();
            directory->addChild(std::move(node));
        }
        directory->setSize(folderSize);
        total += folderSize;
        root->addChild(std::move(directory));
    }
    root->setSize(total);
    root->setScanDate(1700000000);
    root->sortRecursively();
    return root;
}

bool relabelScanDatabase(const std::string &path, const std::string &location, double scanDate)
{
    sqlite3 *database = nullptr;
    // The file must already exist. The handle is closed on failure too, since sqlite3_open_v2 can
    // leave one behind.
    if (sqlite3_open_v2(path.c_str(), &database, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        sqlite3_close_v2(database);
        return false;
    }
    sqlite3_stmt *statement = nullptr;
    // There is no WHERE clause, so every metadata row takes the new location and date.
    bool ok = sqlite3_prepare_v2(database, "UPDATE scan_metadata SET root_path=?1, scan_date=?2", -1, &statement,
                                 nullptr) == SQLITE_OK;
    // SQLITE_TRANSIENT makes SQLite copy the text, so `location` need not outlive the call.
    ok = ok && sqlite3_bind_text(statement, 1, location.data(), int(location.size()), SQLITE_TRANSIENT) == SQLITE_OK;
    ok = ok && sqlite3_bind_double(statement, 2, scanDate) == SQLITE_OK;
    ok = ok && sqlite3_step(statement) == SQLITE_DONE;
    sqlite3_finalize(statement);
    sqlite3_close_v2(database);
    return ok;
}

std::shared_ptr<QVScanStore> saveAndReopen(const QVScanNodePtr &tree, const std::string &databasePath,
                                           const char *program)
{
    QVError error;
    if (!tree || !QVScanStore::writeRootNode(tree, databasePath, &error)) {
        std::fprintf(stderr, "%s: cannot save %s: %s\n", program, databasePath.c_str(),
                     qPrintable(error.localizedDescription));
        return nullptr;
    }
    std::shared_ptr<QVScanStore> store = QVScanStore::storeWithURL(databasePath, &error);
    // A store that opens but yields no root also counts as a failure.
    if (!store || !store->rootNode()) {
        std::fprintf(stderr, "%s: cannot read %s back: %s\n", program, databasePath.c_str(),
                     qPrintable(error.localizedDescription));
        return nullptr;
    }
    return store;
}

QVScanNodePtr childNamed(const QVScanNodePtr &folder, const std::string &name)
{
    for (const QVScanNodePtr &child : folder->children())
        if (child->nameView() == name)
            return child;
    return nullptr;
}

// Sleeps between events instead of spinning: processEvents() with a time
// limit returns at once when nothing is pending, and a main thread looping
// on it takes a core from the pool threads whose work is being measured.
// A timer wakes the wait every millisecond, for a condition that comes
// true on another thread without an event; work that holds the main
// thread up still holds up every event, and the stall monitor's timer.
void spinUntil(const std::function<bool()> &done)
{
    QElapsedTimer limit;
    limit.start();
    QTimer wake;
    wake.setTimerType(Qt::PreciseTimer);
    wake.start(1);
    // Returns after 60,000 ms even if `done` never held, and nothing tells the caller which way it
    // ended.
    while (!done() && limit.elapsed() < 60000)
        QApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

StallMonitor::StallMonitor(std::function<std::string()> describeSlowest)
    : describeSlowest_(std::move(describeSlowest))
{
    timer_.setInterval(1);
    timer_.setTimerType(Qt::PreciseTimer);
    // The connection has no context object, so the lambda's `this` must outlive the timer; the
    // timer is a member, which keeps that true.
    QObject::connect(&timer_, &QTimer::timeout, [this] { tick(); });
}

void StallMonitor::start()
{
    clock_.start();
    last_ = 0;
    timer_.start();
}

void StallMonitor::stop()
{
    // A last tick counts the gap since the final timer event, so a stall just before stop is not
    // lost.
    tick();
    timer_.stop();
}

double StallMonitor::endPhase(const char *name)
{
    tick();
    // Gaps are kept in nanoseconds, so 2,500,000 becomes 2.5 ms.
    const double longest = phaseLongest_ / 1e6;
    std::fprintf(stderr, "  %-24s longest stall %.1f ms%s%s\n", name, longest,
                 describeSlowest_ ? "; slowest " : "", describeSlowest_ ? describeSlowest_().c_str() : "");
    phaseLongest_ = 0;
    return longest;
}

void StallMonitor::tick()
{
    const qint64 now = clock_.nsecsElapsed();
    longest_ = std::max(longest_, now - last_);
    phaseLongest_ = std::max(phaseLongest_, now - last_);
    last_ = now;
}

void isolateUserFolders(const std::string &home)
{
    const std::string data = home + "/.local/share";
    // mkdir leaves an existing folder as it is, and setenv's last argument 1 replaces any value
    // already set.
    const std::string config = home + "/.config";
    ::mkdir((home + "/.local").c_str(), 0700);
    ::mkdir(data.c_str(), 0700);
    ::mkdir(config.c_str(), 0700);
    ::setenv("HOME", home.c_str(), 1);
    ::setenv("XDG_DATA_HOME", data.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
}

double idleStallMs(qint64 milliseconds)
{
    // A fresh monitor measures only this idle wait; the loop has nothing to run but its own timer
    // and spinUntil's.
    StallMonitor idle;
    idle.start();
    spinUntil([&] { return idle.elapsedMs() >= milliseconds; });
    idle.stop();
    return idle.longestMs();
}

} // namespace qvbench
