// Digests of files that must still be the file that was checked, and the
// pool helper that reads them in parallel.

#include "engine/QVFileHasher.h"
#include "platform/QVParallelFor.h"
#include "platform/QVDispatch.h"
#include "support/QVTestSupport.h"

#include <QThreadPool>
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <atomic>
#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <thread>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// One-shot SHA-256 of a string, giving the digest the hasher's results are compared with.
QVFileHasher::Digest sha256(const std::string &bytes)
{
    QVFileHasher::Digest digest{};
    EVP_Digest(bytes.data(), bytes.size(), digest.data(), nullptr, EVP_sha256(), nullptr);
    return digest;
}

} // namespace

TEST(QVFileHasher, DigestsOfAnUnchangedFile)
{
    qvtest::TempTree tree;
    // The lengths straddle the whole-file limit of two 4 KiB ends: 8192 is still read whole and
    // 8193 is not. Seeding with the length gives each file different bytes.
    for (const size_t length : {size_t(0), size_t(1), size_t(5000), size_t(8192), size_t(8193), size_t(3 * 1048576 + 17)}) {
        SCOPED_TRACE(length);
        const std::string content = qvtest::randomBytes(length, unsigned(length));
        const std::string path = tree.makeFileWithContent("f" + std::to_string(length), content);
        const std::optional<QVFileState> state = QVFileHasher::stateAtPath(path);
        ASSERT_TRUE(state && state->regular);
        EXPECT_EQ(state->byteSize, length);

        EXPECT_EQ(QVFileHasher::hashContents(path, *state), sha256(content));
        const std::optional<QVFileHasher::Ends> ends = QVFileHasher::hashEnds(path, *state);
        ASSERT_TRUE(ends.has_value());
        // Up to two ends' worth the whole file is read, and the signature
        // is the digest; beyond, it covers the first and last 4 KiB only.
        EXPECT_EQ(ends->wholeFile, length <= 2 * QVFileHasher::endLength);
        if (ends->wholeFile) {
            EXPECT_EQ(ends->signature, sha256(content));
        } else {
            const size_t last = length - QVFileHasher::endLength;
            // These are the first and last bytes of the head end and of the tail end, the edges
            // that the signature must still cover.
            for (const size_t changed : {size_t(0), QVFileHasher::endLength - 1, last, length - 1}) {
                std::string other = content;
                other[changed] = char(other[changed] ^ 1);
                const std::string otherPath = tree.makeFileWithContent("other", other);
                const std::optional<QVFileState> otherState = QVFileHasher::stateAtPath(otherPath);
                ASSERT_TRUE(otherState.has_value());
                EXPECT_NE(QVFileHasher::hashEnds(otherPath, *otherState)->signature, ends->signature) << changed;
            }
            std::string middle = content;
            // For 8193 bytes, `length / 2` is 4096, the only byte between the head (0–4095) and
            // the tail (4097–8192). Changing it must leave the signature as it was.
            middle[length / 2] = char(middle[length / 2] ^ 1);
            const std::string middlePath = tree.makeFileWithContent("middle", middle);
            EXPECT_EQ(QVFileHasher::hashEnds(middlePath, *QVFileHasher::stateAtPath(middlePath))->signature,
                      ends->signature);
        }
    }
}

// Whatever happened to the file since it was checked, no digest comes
// back unless it is still the same regular file, unchanged.
TEST(QVFileHasher, NoDigestOfAFileThatIsNoLongerTheCheckedOne)
{
    using Change = std::function<void(qvtest::TempTree &, const std::string &path, const std::string &content,
                                      const QVFileState &checked)>;
    struct Case {
        const char *name;
        Change change;
    };
    // Each change is applied after the state was taken, and the old state is then used to ask for
    // digests.
    const Case cases[] = {
        {"removed", [](qvtest::TempTree &, const std::string &path, const std::string &, const QVFileState &) {
             ::unlink(path.c_str());
         }},
        // Same bytes, same size, same time: only the inode tells.
        {"replaced by an identical copy",
         [](qvtest::TempTree &tree, const std::string &path, const std::string &content, const QVFileState &checked) {
             const std::string copy = tree.makeFileWithContent("copy", content);
             // Access time is left alone and the copy gets the checked modification time, so size,
             // time and bytes all match the original.
             const timespec times[2] = {{0, UTIME_OMIT}, {checked.modifiedSeconds, checked.modifiedNanoseconds}};
             ::utimensat(AT_FDCWD, copy.c_str(), times, 0);
             ::rename(copy.c_str(), path.c_str());
         }},
        {"grown", [](qvtest::TempTree &, const std::string &path, const std::string &, const QVFileState &) {
             // Appending changes the size while the first bytes stay the same.
             FILE *f = std::fopen(path.c_str(), "ab");
             std::fputs("more", f);
             std::fclose(f);
         }},
        {"touched", [](qvtest::TempTree &, const std::string &path, const std::string &, const QVFileState &) {
             // Moves the modification time to a fixed value unlike the checked one, with the bytes
             // untouched.
             const timespec times[2] = {{0, UTIME_OMIT}, {1000000000, 0}};
             ::utimensat(AT_FDCWD, path.c_str(), times, 0);
         }},
        {"a symbolic link now",
         [](qvtest::TempTree &tree, const std::string &path, const std::string &content, const QVFileState &) {
             // The link points at identical bytes, so a hasher that followed it would read the
             // same content.
             const std::string target = tree.makeFileWithContent("target", content);
             ::unlink(path.c_str());
             ::symlink(target.c_str(), path.c_str());
         }},
        {"a FIFO now", [](qvtest::TempTree &, const std::string &path, const std::string &, const QVFileState &) {
             ::unlink(path.c_str());
             ::mkfifo(path.c_str(), 0644);
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // 6000 bytes takes the whole-file branch of `hashEnds` and 20000 takes the two-ends
        // branch, so both branches see each change.
        for (const size_t length : {size_t(6000), size_t(20000)}) {
            // A fresh tree for each run keeps the "copy" and "target" names from clashing with
            // earlier runs.
            qvtest::TempTree tree;
            const std::string content = qvtest::randomBytes(length, 7);
            const std::string path = tree.makeFileWithContent("file", content);
            const std::optional<QVFileState> state = QVFileHasher::stateAtPath(path);
            ASSERT_TRUE(state.has_value());
            c.change(tree, path, content, *state);
            EXPECT_EQ(QVFileHasher::hashContents(path, *state), std::nullopt);
            EXPECT_FALSE(QVFileHasher::hashEnds(path, *state).has_value());
        }
    }
}

TEST(QVParallelFor, EveryIndexOnce)
{
    // With a count of 0 the function must call nothing. The other counts check that no index is
    // skipped or repeated.
    for (const size_t count : {size_t(0), size_t(1), size_t(7), size_t(1000)}) {
        // The counters are atomic because indices run on several threads at once.
        std::vector<std::atomic<int>> calls(count);
        QVParallelFor::run(count, 8, [&](size_t i) { calls[i]++; });
        for (size_t i = 0; i < count; ++i)
            EXPECT_EQ(calls[i].load(), 1) << i;
    }
}

// Callers that are themselves pool threads, with every pool thread busy,
// still finish: a caller never waits for a helper that has not started.
TEST(QVParallelFor, CallersOnAFullPoolFinish)
{
    QThreadPool *pool = QVUserInitiatedPool();
    // One caller per pool thread, so while callers wait, no thread is left for helpers.
    const int callers = pool->maxThreadCount();
    std::atomic<int> started{0};
    std::atomic<size_t> total{0};
    for (int c = 0; c < callers; ++c) {
        QVDispatchUserInitiated([&] {
            started++;
            // Every caller waits until all have started, so the pool is full before any of them
            // calls `run`.
            while (started.load() < callers)
                std::this_thread::yield();
            QVParallelFor::run(64, 8, [&](size_t) { total++; });
        });
    }
    // Waits at most 20 seconds; a deadlocked pool would fail here instead of hanging the test.
    EXPECT_TRUE(pool->waitForDone(20000));
    QVSeeFinishedWork();
    // Each caller ran all 64 of its indices.
    EXPECT_EQ(total.load(), size_t(callers) * 64);
}
