#include "QVSunburstTestTree.h"

#include "browser/sunburst/QVSunburstColorMemory.h"
#include "platform/QVDispatch.h"

#include <gtest/gtest.h>

#include <cstdint>

using namespace sunburst_test;

namespace {

TEST(QVSunburstColorMemory, RemembersWhileTheNodeLives)
{
    QVSunburstColorMemory memory;
    const QVScanNodePtr root = build(dir("r", {sizedDir("A", 5)}));
    const QVScanNodePtr A = root->children()[0];
    memory.remember(A, 0.4);
    memory.remember(A, 0.6);
    EXPECT_EQ(memory.position(A.get()), 0.6);
    EXPECT_EQ(memory.position(root.get()), std::nullopt);
    EXPECT_EQ(memory.position(nullptr), std::nullopt);
}

// A node freed with its tree takes its entry along: a node made later at the
// same address is a different folder and gets no remembered colour.
TEST(QVSunburstColorMemory, NeverHandsAFreedNodesColourToANewNode)
{
    QVSunburstColorMemory memory;
    QVScanNodePtr root = build(dir("r", {sizedDir("A", 5)}));
    const uintptr_t freedAddress = uintptr_t(root->children()[0].get());
    memory.remember(root->children()[0], 0.4);
    root = nullptr; // the tree goes; only the memory still knows A
    EXPECT_EQ(memory.position(reinterpret_cast<const QVScanNode *>(freedAddress)), std::nullopt);
    EXPECT_EQ(memory.size(), 0u);
    QVWaitForBackgroundWork(); // A is freed off the main thread

    // New nodes of the same kind and size; the allocator hands a freed
    // block out again, so one of them usually lands where A was.
    std::vector<QVScanNodePtr> fresh;
    bool reused = false;
    for (int i = 0; i < 256 && !reused; ++i) {
        fresh.push_back(QVScanNode::createNamed("A", true));
        reused = uintptr_t(fresh.back().get()) == freedAddress;
    }
    for (const QVScanNodePtr &node : fresh)
        EXPECT_EQ(memory.position(node.get()), std::nullopt);
    if (!reused)
        GTEST_LOG_(INFO) << "the allocator did not reuse the freed address (sanitizer quarantine?)";
}

TEST(QVSunburstColorMemory, KeepsEntriesOfNodesStillHeldElsewhere)
{
    QVSunburstColorMemory memory;
    QVScanNodePtr root = build(dir("r", {sizedDir("A", 5)}));
    const QVScanNodePtr A = root->children()[0]; // the browser still shows A
    memory.remember(A, 0.4);
    root = nullptr;
    EXPECT_EQ(memory.position(A.get()), 0.4);
}

} // namespace
