#include "engine/QVScanTree.h"
#include "engine/QVScanTreeArena.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

namespace {

struct Block {
    unsigned char *bytes;
    size_t size;
    unsigned char fill;
    uint8_t shift; // 0 for a block not made in a chunk
};

bool holdsItsFill(const Block &block)
{
    return std::all_of(block.bytes, block.bytes + block.size, [&](unsigned char c) { return c == block.fill; });
}

// A tree held for the test's length, with its own arena.
struct HeldTree {
    HeldTree() : ref(QVScanTree::make()) {}
    QVScanTree &tree() { return *ref; }
    QVScanTreeRef ref;
};

} // namespace

// Blocks of every size, in chunks and apart, made from several threads at
// once: each is aligned, keeps what was written into it while the others
// are written, and a block made in a chunk names its tree from its own
// address, whatever chunk size it fell in. Larger blocks than a chunk
// holds are refused there.
TEST(QVScanTreeArena, BlocksKeepTheirBytesAndNameTheirTree)
{
    HeldTree held;
    QVScanTreeArena &arena = held.tree().arena();
    constexpr int threads = 4;
    std::vector<std::vector<Block>> made(threads);
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t)
        workers.emplace_back([&, t] {
            for (int round = 0; round < 30; ++round)
                for (size_t size = 1; size <= QVScanTreeArena::largestChunkBlock; size += 7) {
                    const bool inChunk = (size + size_t(round)) % 3 != 0;
                    uint8_t shift = 0;
                    const size_t bytes = inChunk ? size : size * 40;
                    auto *block = static_cast<unsigned char *>(inChunk ? arena.allocateInChunk(bytes, shift)
                                                                       : arena.allocate(bytes));
                    const auto fill = static_cast<unsigned char>(made[t].size() * 37 + size_t(t) * 11 + 1);
                    std::memset(block, fill, bytes);
                    made[t].push_back({block, bytes, fill, inChunk ? shift : uint8_t(0)});
                }
        });
    for (std::thread &worker : workers)
        worker.join();
    std::vector<uint8_t> shifts;
    for (const std::vector<Block> &blocks : made)
        for (const Block &block : blocks) {
            ASSERT_EQ(reinterpret_cast<uintptr_t>(block.bytes) % 8, 0u) << block.size;
            EXPECT_TRUE(holdsItsFill(block)) << "a block of " << block.size << " bytes was overwritten";
            if (block.shift != 0) {
                EXPECT_EQ(QVScanTreeArena::treeOf(block.bytes, block.shift), &held.tree());
                shifts.push_back(block.shift);
            }
        }
    std::sort(shifts.begin(), shifts.end());
    EXPECT_GT(shifts.back(), shifts.front()) << "the chunks grow as the tree does";
    uint8_t shift = 0;
    EXPECT_THROW(arena.allocateInChunk(QVScanTreeArena::largestChunkBlock + 1, shift), std::bad_alloc);
}

// A tree taken into another brings its blocks along: they name the other
// tree, keep their bytes, and count in its memory.
TEST(QVScanTreeArena, AnAdoptedTreesBlocksNameTheirNewTree)
{
    HeldTree kept;
    QVScanTree *joining = QVScanTree::make();
    std::vector<Block> blocks;
    for (size_t i = 0; i < 2000; ++i) {
        uint8_t shift = 0;
        auto *block = static_cast<unsigned char *>(joining->arena().allocateInChunk(48, shift));
        std::memset(block, int(i % 251), 48);
        blocks.push_back({block, 48, static_cast<unsigned char>(i % 251), shift});
    }
    const size_t joiningBytes = joining->reservedBytes();
    const size_t keptBytes = kept.tree().reservedBytes();
    const uint64_t liveBefore = QVScanTree::liveCount();
    kept.tree().adopt(joining);
    EXPECT_EQ(QVScanTree::liveCount(), liveBefore - 1) << "the tree taken in is gone";
    EXPECT_EQ(kept.tree().reservedBytes(), keptBytes + joiningBytes);
    for (const Block &block : blocks) {
        EXPECT_EQ(QVScanTreeArena::treeOf(block.bytes, block.shift), &kept.tree());
        EXPECT_TRUE(holdsItsFill(block));
    }
}
