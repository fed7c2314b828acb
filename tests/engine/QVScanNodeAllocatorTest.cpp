#include "engine/QVScanNode.h"
#include "engine/QVScanNodeAllocator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

namespace {

struct Block {
    unsigned char *bytes;
    size_t size;
    unsigned char fill;
};

bool holdsItsFill(const Block &block)
{
    return std::all_of(block.bytes, block.bytes + block.size, [&](unsigned char c) { return c == block.fill; });
}

// A name of `length` bytes, different for each `index`.
std::string nameOf(size_t length, size_t index)
{
    std::string name(length, 'n');
    const std::string digits = std::to_string(index);
    std::copy(digits.begin(), digits.end(), name.end() - long(std::min(length, digits.size())));
    return name;
}

} // namespace

// Every size up to the largest, freed in a scrambled order: blocks are
// aligned, never overlap (each keeps what was written into it while the
// others are written and freed), and sizes too large are refused.
TEST(QVScanNodeAllocator, BlocksOfEverySizeKeepTheirBytesUntilFreed)
{
    std::vector<Block> blocks;
    for (int round = 0; round < 40; ++round)
        for (size_t size = 1; size <= QVScanNodeAllocator::largestBlock; ++size) {
            auto *bytes = static_cast<unsigned char *>(QVScanNodeAllocator::allocate(size));
            ASSERT_EQ(reinterpret_cast<uintptr_t>(bytes) % 8, 0u) << size;
            const auto fill = static_cast<unsigned char>(blocks.size() * 37 + 11);
            std::memset(bytes, fill, size);
            blocks.push_back({bytes, size, fill});
        }
    std::mt19937 random(7);
    std::shuffle(blocks.begin(), blocks.end(), random);
    // Free half, make new blocks in their place, then check every block.
    const size_t half = blocks.size() / 2;
    for (size_t i = 0; i < half; ++i)
        QVScanNodeAllocator::deallocate(blocks[i].bytes);
    for (size_t i = 0; i < half; ++i) {
        blocks[i].bytes = static_cast<unsigned char *>(QVScanNodeAllocator::allocate(blocks[i].size));
        blocks[i].fill = static_cast<unsigned char>(i * 13 + 1);
        std::memset(blocks[i].bytes, blocks[i].fill, blocks[i].size);
    }
    for (const Block &block : blocks) {
        EXPECT_TRUE(holdsItsFill(block)) << "a block of " << block.size << " bytes was overwritten";
        QVScanNodeAllocator::deallocate(block.bytes);
    }
    EXPECT_THROW(QVScanNodeAllocator::allocate(QVScanNodeAllocator::largestBlock + 1), std::bad_alloc);
}

// A large tree that is let go gives its slabs back: only one empty slab per
// size is kept for the next nodes.
TEST(QVScanNodeAllocator, ATreeThatIsLetGoGivesItsMemoryBack)
{
    if (!QVScanNodeAllocator::usesSlabs())
        GTEST_SKIP() << "this build gives nodes to the general allocator";
    // Names of one length: every node in one size class.
    constexpr size_t nameLength = 21;
    const size_t before = QVScanNodeAllocator::reservedBytes();
    {
        QVScanNodePtr root = QVScanNode::createNamed(nameOf(nameLength, 0), true);
        for (size_t folder = 0; folder < 100; ++folder) {
            QVScanNodePtr child = QVScanNode::createNamed(nameOf(nameLength, folder), true);
            for (size_t file = 0; file < 2000; ++file)
                child->addChild(QVScanNode::createNamed(nameOf(nameLength, file), false));
            root->addChild(std::move(child));
        }
        const size_t nodeBytes = 200000 * (sizeof(QVScanNode) + nameLength);
        EXPECT_GE(QVScanNodeAllocator::reservedBytes(), before + nodeBytes);
        // No header per node: the slabs hold little more than the nodes.
        EXPECT_LE(QVScanNodeAllocator::reservedBytes(), before + nodeBytes + nodeBytes / 10);
    }
    const size_t slabBytes = 256 * 1024;
    // The folders' side records and the nodes: two sizes, a spare slab each.
    EXPECT_LE(QVScanNodeAllocator::reservedBytes(), before + 2 * slabBytes);
    // The spare slabs, their pages given back, serve the next nodes.
    std::vector<QVScanNodePtr> next;
    for (size_t i = 0; i < 5000; ++i)
        next.push_back(QVScanNode::createNamed(nameOf(nameLength, i), i % 2 == 0));
    for (size_t i = 0; i < next.size(); ++i) {
        next[i]->addChild(QVScanNode::createNamed(nameOf(nameLength, i + 1), false));
        ASSERT_EQ(next[i]->nameView(), nameOf(nameLength, i));
    }
    for (size_t i = 0; i < next.size(); ++i)
        EXPECT_EQ(next[i]->storedChildren().front()->nameView(), nameOf(nameLength, i + 1));
}

// Nodes made on one thread and freed on others, while those threads make
// and free nodes of their own: every node keeps its name.
TEST(QVScanNodeAllocator, NodesMadeAndFreedOnSeveralThreadsKeepTheirNames)
{
    constexpr size_t perThread = 20000;
    constexpr int threads = 4;
    std::vector<std::vector<QVScanNodePtr>> handedOver(threads);
    for (int t = 0; t < threads; ++t)
        for (size_t i = 0; i < perThread; ++i)
            handedOver[t].push_back(QVScanNode::createNamed(nameOf(1 + (i % 60), i), false));
    std::atomic<size_t> wrongNames{0};
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t)
        workers.emplace_back([&, t] {
            std::vector<QVScanNodePtr> own;
            for (size_t i = 0; i < perThread; ++i) {
                own.push_back(QVScanNode::createNamed(nameOf(1 + (i % 200), i + 7), i % 3 == 0));
                if (i % 2 == 1)
                    handedOver[t][i] = nullptr; // freed here, made on the first thread
                if (i % 5 == 4)
                    own[i - 2] = nullptr;
            }
            for (size_t i = 0; i < perThread; ++i) {
                if (own[i] && own[i]->nameView() != nameOf(1 + (i % 200), i + 7))
                    ++wrongNames;
                if (handedOver[t][i] && handedOver[t][i]->nameView() != nameOf(1 + (i % 60), i))
                    ++wrongNames;
            }
        });
    for (std::thread &worker : workers)
        worker.join();
    EXPECT_EQ(wrongNames.load(), 0u);
}
