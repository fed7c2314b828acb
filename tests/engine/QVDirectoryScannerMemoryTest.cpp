// Scans on a system that runs out of memory (an address-space limit, as
// `ulimit -v` sets, or a system that does not overcommit memory), run in a
// process of their own so that the limit touches no other test.

#include "engine/QVDirectoryScanner.h"
#include "engine/QVScanSettings.h"
#include "platform/QVDispatch.h"
#include "platform/QVSanitizedBuild.h"
#include "support/QVTestSupport.h"
#include "support/QVTestSystem.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <sys/resource.h>

namespace {

// The address space this process uses now, in bytes.
rlim_t addressSpaceInUse()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmSize:", 0) == 0)
            return rlim_t(std::stoull(line.substr(7))) * 1024;
    return 0;
}

struct ScanEnd {
    bool ended = false;
    QVScanNodePtr root;
    std::optional<QVError> error;
    bool cancelled = false;
};

// Starts a scan of `path` whose end lands in the result. The main thread
// takes it only once events are processed: while memory is short it does
// nothing (a Qt event loop cannot live through running out of memory).
std::shared_ptr<ScanEnd> startScan(QVDirectoryScanner &scanner, const std::string &path)
{
    auto end = std::make_shared<ScanEnd>();
    scanner.scanURL(path, QVScanSettings(), 0, nullptr,
                    [end](QVScanNodePtr root, std::optional<QVError> error, bool cancelled) {
                        *end = ScanEnd{true, std::move(root), std::move(error), cancelled};
                    });
    return end;
}

} // namespace

// A scan that runs out of memory while it walks, and one that cannot even
// get a thread to walk on, each end with the message that there was not
// enough memory to finish them, without a tree; the process goes on, and
// once memory is back a scan completes.
TEST(QVDirectoryScannerOutOfMemory, ScansEndWithAMessageAndTheProcessGoesOn)
{
    if (QV_SANITIZED_ALLOCATOR)
        GTEST_SKIP() << "the sanitizer's allocator reserves far more address space than any limit leaves";
    if (!qvtest::isTestChild()) {
        qvtest::TempTree tree;
        // Long names: the tree needs far more memory than the limit leaves.
        const std::string padding(240, 'n');
        for (int i = 0; i < 60000; ++i)
            tree.makeFile("big/" + std::to_string(i % 60) + "/" + padding + std::to_string(i), 0);
        tree.makeFile("small/file", 4096);
        const qvtest::ChildResult child = qvtest::runCurrentTestInChild({{"QV_TEST_ROOT", tree.path()}});
        EXPECT_EQ(child.exitCode, 0) << child.output;
        return;
    }
    const std::string root = ::getenv("QV_TEST_ROOT");
    const std::string big = root + "/big";
    constexpr rlim_t MiB = 1 << 20;

    QVDirectoryScanner withoutThread;
    std::shared_ptr<ScanEnd> noThread;
    {
        // No room for a thread's stack (several MiB) is left.
        const qvtest::ScopedSoftLimit limit(RLIMIT_AS, addressSpaceInUse() + 1 * MiB);
        noThread = startScan(withoutThread, big);
    }
    QVDirectoryScanner walking;
    std::shared_ptr<ScanEnd> outOfMemory;
    {
        // Room for the walk's thread, not for the tree.
        const qvtest::ScopedSoftLimit limit(RLIMIT_AS, addressSpaceInUse() + 24 * MiB);
        outOfMemory = startScan(walking, big);
        ASSERT_TRUE(QVWaitForBackgroundWork());
    }
    ASSERT_TRUE(qvtest::spinUntil([&] { return noThread->ended && outOfMemory->ended; }, std::chrono::minutes(2)));
    const QString message =
        QStringLiteral("There was not enough memory to finish the scan of \u201C%1\u201D.").arg(QString::fromStdString(big));
    for (const ScanEnd *end : {noThread.get(), outOfMemory.get()}) {
        EXPECT_EQ(end->root, nullptr);
        EXPECT_FALSE(end->cancelled);
        ASSERT_TRUE(end->error.has_value());
        EXPECT_EQ(end->error->localizedDescription, message);
    }

    QVDirectoryScanner again;
    const std::shared_ptr<ScanEnd> small = startScan(again, root + "/small");
    ASSERT_TRUE(qvtest::spinUntil([&] { return small->ended; }, std::chrono::minutes(1)));
    ASSERT_NE(small->root, nullptr);
    EXPECT_FALSE(small->error.has_value());
    EXPECT_EQ(small->root->size(), qvtest::allocatedBytes(root + "/small") + qvtest::allocatedBytes(root + "/small/file"));
}
