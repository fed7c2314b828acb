#pragma once
// Helpers shared by the tests: temporary folders with real files, and
// running the event loop until asynchronous work has reported back.

#include <QTemporaryDir>
#include <QThreadPool>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

namespace qvtest {

// Points HOME, XDG_DATA_HOME and XDG_CONFIG_HOME at a fresh temporary
// folder for the whole test process, so no test touches the real ones, and
// makes it the working folder: a file dialog opened without a folder, or a
// helper program, looks there rather than into the build tree.
void isolateUserFolders();

// A temporary folder whose path is a byte string, removed afterwards.
class TempTree {
public:
    TempTree();
    // A temporary folder inside `parentFolder`, for a test that needs a
    // parent of its own around the folder under test (a scan of the parent,
    // a look one level up): never the system's temporary folder itself.
    explicit TempTree(const std::string &parentFolder);
    // Removes the tree by its bytes: names that are not UTF-8 included.
    ~TempTree();
    const std::string &path() const { return path_; }
    // Creates folders as needed. Returns the full path.
    std::string makeDir(const std::string &relative);
    // Writes `bytes` bytes of `fill` (non-zero content, so the file
    // really allocates blocks), placed on the disk before it returns (see
    // settleWrittenFile). Returns the full path.
    std::string makeFile(const std::string &relative, size_t bytes, char fill = 'x');
    std::string makeFileWithContent(const std::string &relative, const std::string &content);
    std::string pathOf(const std::string &relative) const;
private:
    QTemporaryDir dir_;
    std::string path_;
};

// The whole content of the file at `path` ("" when it cannot be read).
std::string contentOf(const std::string &path);
// Whether anything is at `path`, a symbolic link leading nowhere included.
bool itemExists(const std::string &path);

// Writes `content` into the file at `path` (made when missing) at `offset`,
// then waits until the file system has placed it (see settleWrittenFile).
void writeContentAt(const std::string &path, uint64_t offset, const std::string &content);
// Writes `bytes` bytes of `fill` into the file `path` at `offset` (its size
// appends), placed as writeContentAt places them.
void writeBytesAt(const std::string &path, uint64_t offset, size_t bytes, char fill);

// Makes the block count of the open file `fd` final: what a walk of it
// sees then is what a count made before or after it sees. ext4, XFS and
// btrfs place written data only when they write it back, and the count
// moves as they do (a reservation becomes an allocation, a large file takes
// an extent block), so the file is written back and waited for; XFS keeps
// room set aside past the end of a file that grew, which it trims at some
// later time, so that room is cut off at once (a truncation at the file's
// own size). This waits for this one file only, never for what other tests
// write to the same disk, and forces no journal commit. Every file the
// fixtures write goes through it.
void settleWrittenFile(int fd);

// `length` pseudo-random bytes, the same for the same `seed`.
std::string randomBytes(size_t length, unsigned seed);

// Allocated bytes of one item (st_blocks * 512), without following links.
unsigned long long allocatedBytes(const std::string &path);
// The inode number of the item at `path` itself (a link not followed); 0
// when there is none.
uint64_t inodeOf(const std::string &path);

// A gate that workers wait at until the test opens it: it stands in for a
// call that does not come back (a dead network mount). Hold it through a
// shared pointer captured by the workers, so a worker still leaving the gate
// never outlives it.
class Gate {
public:
    // Blocks until the gate is open; counts the callers that got through.
    void wait();
    void open();
    int arrived() const;
    int passed() const;

private:
    mutable std::mutex mutex_;
    std::condition_variable opened_;
    bool open_ = false;
    int arrived_ = 0;
    int passed_ = 0;
};

// Runs the Qt event loop until `done` answers true or the timeout passes.
// Returns whether `done` became true.
bool spinUntil(const std::function<bool()> &done,
               std::chrono::milliseconds timeout = std::chrono::seconds(60));

// Runs the event loop until every block posted to the main thread before
// this call has run (a block posted now runs after them). A test that
// checks that something did not happen waits for this first, so that a
// late delivery would have been seen.
bool drainMainThread(std::chrono::milliseconds timeout = std::chrono::seconds(60));
// Waits until `pool` runs no more than `busyWorkers` workers (those a test
// keeps stuck on purpose), then until what the finished work posted to the
// main thread has run.
bool waitUntilSettled(QThreadPool *pool, int busyWorkers = 0,
                      std::chrono::milliseconds timeout = std::chrono::seconds(60));

// Waits, at the end of a test binary, for the work its tests left on the
// pools, so that it ends before the application it reports to is taken
// apart. Work stuck on a dead mount never ends: then the answer is false
// and the binary must end at once (std::_Exit), as the application does.
bool waitForBackgroundWorkAtExit();

} // namespace qvtest
