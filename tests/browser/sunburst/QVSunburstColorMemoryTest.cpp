#include "QVSunburstTestTree.h"

#include "browser/sunburst/QVSunburstColorMemory.h"
#include "platform/QVDispatch.h"

#include <gtest/gtest.h>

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

// The memory holds the tree of the nodes it remembers, so a remembered
// node's address can never be taken by a node of another tree; a node of
// another tree clears it and lets the old tree go.
TEST(QVSunburstColorMemory, RemembersTheNodesOfOneTreeAndHoldsIt)
{
    QVSunburstColorMemory memory;
    QVScanNodePtr root = build(dir("r", {sizedDir("A", 5)}));
    QVScanTree *first = &root->tree();
    memory.remember(root->children()[0], 0.4);
    const uint64_t holdsWithoutRoot = first->holdCount() - 1;
    root = nullptr;
    EXPECT_EQ(first->holdCount(), holdsWithoutRoot) << "the memory still holds the tree";
    ASSERT_GT(holdsWithoutRoot, 0u);

    const QVScanNodePtr other = build(dir("s", {sizedDir("A", 5)}));
    ASSERT_TRUE(QVWaitForBackgroundWork()); // trees earlier tests let go
    const uint64_t live = QVScanTree::liveCount();
    EXPECT_EQ(memory.position(other->children()[0].get()), std::nullopt);
    EXPECT_EQ(memory.size(), 0u) << "a node of another tree clears the memory";
    ASSERT_TRUE(QVWaitForBackgroundWork());
    EXPECT_EQ(QVScanTree::liveCount(), live - 1) << "and lets the old tree go";
}

} // namespace
