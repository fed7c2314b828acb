/*
 * Helpers shared by the tests: temporary folder trees whose files are written and pushed to disk,
 * home and XDG folders moved into a temporary place, and waits that pump the Qt event loop until a
 * condition holds or a timeout passes. It also has a gate that holds threads until it is opened,
 * counting them. File writes all go through writeAndSettle, which ends in settleWrittenFile. Waits
 * on pools build on spinUntil and then drain the main thread.
 */
#include "support/QVTestSupport.h"

#include "platform/QVDispatch.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace qvtest {

namespace {

// Writes `content` at `offset` of the file at `path`, opened with `flags`
// beside those that make it when missing, and places it on the disk.
void writeAndSettle(const std::string &path, int flags, uint64_t offset, const std::string &content)
{
    // O_CREAT with mode 0644 makes the file when it is missing. makeFileWithContent adds O_TRUNC
    // to replace it, while writeContentAt passes 0 to patch it in place.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | flags, 0644);
    if (fd < 0)
        throw std::runtime_error("open " + path + ": " + std::strerror(errno));
    size_t done = 0;
    // pwrite may write fewer bytes than asked, so the loop resumes at offset plus what is done. A
    // return of zero or less throws after closing the descriptor, with errno saved first because
    // close may change it.
    while (done < content.size()) {
        const ssize_t n = ::pwrite(fd, content.data() + done, content.size() - done, off_t(offset + done));
        if (n <= 0) {
            const int error = errno;
            ::close(fd);
            throw std::runtime_error("write " + path + ": " + std::strerror(error));
        }
        done += size_t(n);
    }
    settleWrittenFile(fd);
    ::close(fd);
}

} // namespace

void isolateUserFolders()
{
    // Static: the folder is made on the first call and lives until the process ends, so the
    // variables set below keep naming an existing folder.
    static QTemporaryDir home;
    const QByteArray base = home.path().toLocal8Bit();
    const QByteArray data = base + "/.local/share";
    const QByteArray config = base + "/.config";
    ::mkdir((base + "/.local").constData(), 0700);
    ::mkdir(data.constData(), 0700);
    ::mkdir(config.constData(), 0700);
    ::setenv("HOME", base.constData(), 1);
    ::setenv("XDG_DATA_HOME", data.constData(), 1);
    ::setenv("XDG_CONFIG_HOME", config.constData(), 1);
    // Relative paths a test uses then land inside the temporary home.
    if (::chdir(base.constData()) != 0)
        throw std::runtime_error("cannot enter the test's home folder");
}

TempTree::TempTree() : path_(dir_.path().toLocal8Bit().toStdString())
{
    // An invalid folder throws, so a TempTree that exists always has a real folder.
    if (!dir_.isValid())
        throw std::runtime_error("cannot create a temporary folder");
}

TempTree::TempTree(const std::string &parentFolder)
    : dir_(QString::fromLocal8Bit(parentFolder + "/qv-XXXXXX")), path_(dir_.path().toLocal8Bit().toStdString())
{
    if (!dir_.isValid())
        throw std::runtime_error("cannot create a temporary folder in " + parentFolder);
}

TempTree::~TempTree()
{
    std::error_code ignored;
    // The error_code form keeps the destructor from throwing; a tree that cannot be removed is
    // left behind.
    std::filesystem::remove_all(path_, ignored);
}

std::string TempTree::pathOf(const std::string &relative) const
{
    // An empty relative path names the root itself.
    return relative.empty() ? path_ : path_ + "/" + relative;
}

std::string TempTree::makeDir(const std::string &relative)
{
    std::string full = path_;
    size_t start = 0;
    // Makes each component in turn: "a/b/c" makes .../a, then .../a/b, then .../a/b/c. Folders
    // that already exist are accepted.
    while (start <= relative.size()) {
        size_t slash = relative.find('/', start);
        if (slash == std::string::npos)
            slash = relative.size();
        full += "/" + relative.substr(start, slash - start);
        if (::mkdir(full.c_str(), 0755) != 0 && errno != EEXIST)
            throw std::runtime_error("mkdir " + full + ": " + std::strerror(errno));
        start = slash + 1;
    }
    return full;
}

std::string TempTree::makeFileWithContent(const std::string &relative, const std::string &content)
{
    const size_t slash = relative.rfind('/');
    // Parent folders are made first, so "x/y/f" needs no earlier makeDir call.
    if (slash != std::string::npos)
        makeDir(relative.substr(0, slash));
    const std::string full = pathOf(relative);
    writeAndSettle(full, O_TRUNC, 0, content);
    return full;
}

std::string TempTree::makeFile(const std::string &relative, size_t bytes, char fill)
{
    return makeFileWithContent(relative, std::string(bytes, fill));
}

std::string contentOf(const std::string &path)
{
    std::ifstream stream(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>());
}

bool itemExists(const std::string &path)
{
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}

void writeContentAt(const std::string &path, uint64_t offset, const std::string &content)
{
    writeAndSettle(path, 0, offset, content);
}

void writeBytesAt(const std::string &path, uint64_t offset, size_t bytes, char fill)
{
    writeContentAt(path, offset, std::string(bytes, fill));
}

void settleWrittenFile(int fd)
{
    // Offset and length 0 cover the whole file: writeback is started and waited for, both before
    // and after.
    constexpr unsigned int writeAndWait =
        SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER;
    struct stat info {};
    if (::sync_file_range(fd, 0, 0, writeAndWait) != 0 || ::fstat(fd, &info) != 0
        || ::ftruncate(fd, info.st_size) != 0)
        throw std::runtime_error(std::string("cannot settle a written file: ") + std::strerror(errno));
}

std::string randomBytes(size_t length, unsigned seed)
{
    // The same seed gives the same bytes on every run. Each byte is the low eight bits of one
    // generator output.
    std::mt19937 random(seed);
    std::string bytes(length, '\0');
    for (char &c : bytes)
        c = char(random());
    return bytes;
}

uint64_t inodeOf(const std::string &path)
{
    struct stat info {};
    // 0 stands for a path that cannot be examined. Through lstat, a symbolic link gives its own
    // inode.
    return ::lstat(path.c_str(), &info) == 0 ? uint64_t(info.st_ino) : 0;
}

unsigned long long allocatedBytes(const std::string &path)
{
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0)
        return 0;
    // st_blocks counts 512-byte units whatever the file system's block size, so 8 blocks give
    // 4096. A sparse file reports less than its length.
    return (unsigned long long)st.st_blocks * 512ULL;
}

bool spinUntil(const std::function<bool()> &done, std::chrono::milliseconds timeout)
{
    QElapsedTimer timer;
    timer.start();
    // The condition is tested before the timeout, so one already true returns true even with a
    // zero timeout. Each round runs events for up to 20 ms, then sleeps 1 ms.
    while (!done()) {
        if (timer.elapsed() > timeout.count())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(1);
    }
    return true;
}

bool drainMainThread(std::chrono::milliseconds timeout)
{
    // Shared ownership keeps the flag alive if the posted work runs after a timed-out return.
    auto reached = std::make_shared<std::atomic<bool>>(false);
    QVDispatchMain([reached] { *reached = true; });
    return spinUntil([&] { return reached->load(); }, timeout);
}

bool waitUntilSettled(QThreadPool *pool, int busyWorkers, std::chrono::milliseconds timeout)
{
    // Waits until at most busyWorkers threads of pool are active, then delivers finished work and
    // drains the main thread. Each wait gets the full timeout, so the total can reach twice it.
    const bool settled = spinUntil([&] { return pool->activeThreadCount() <= busyWorkers; }, timeout);
    QVSeeFinishedWork();
    return settled && drainMainThread(timeout);
}

bool waitForBackgroundWorkAtExit()
{
    // Long enough for a preview or a probe of a local file on a loaded
    // machine; a probe stuck on a dead mount outlasts any bound.
    constexpr int probeBoundMs = 30000;
    // False if background work or the probe pool does not end in time. The test main then leaves
    // through _Exit without destroying the application.
    return QVWaitForBackgroundWork() && QVProbePool()->waitForDone(probeBoundMs);
}

void Gate::wait()
{
    std::unique_lock lock(mutex_);
    // arrived_ counts threads before waiting and passed_ after, so their difference is the threads
    // still held.
    ++arrived_;
    opened_.wait(lock, [this] { return open_; });
    ++passed_;
}

void Gate::open()
{
    {
        std::lock_guard lock(mutex_);
        // open_ is never reset, so every later wait passes at once.
        open_ = true;
    }
    opened_.notify_all();
}

int Gate::arrived() const
{
    std::lock_guard lock(mutex_);
    return arrived_;
}

int Gate::passed() const
{
    std::lock_guard lock(mutex_);
    return passed_;
}

} // namespace qvtest
