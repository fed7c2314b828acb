#pragma once
// The memory of one scan tree: its nodes, their side records, names, paths
// and child lists. A walk makes millions of small nodes; each is carved
// from chunks that belong to its tree alone, with no header of its own, and
// nothing is ever freed on its own: the tree only grows until it goes, and
// then every chunk goes back to the system at once, whatever the number of
// nodes in it.
//
// Chunks are aligned to their size, a power of two, and start with a
// header that names the tree: a node finds its tree from its own address
// and its chunk's size (treeOf()), so it needs no pointer to it. A tree's
// first chunk is small (a tree of a few nodes, such as the answer to one
// query, costs little); each next one is twice as large, up to
// largestChunk. Blocks too large for chunks (the child list of a folder of
// a million files, a long path) are allocated apart and freed with the
// rest.
//
// Thread-safe: blocks may be taken from any thread at once.

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

class QVScanTree;

class QVScanTreeArena {
public:
    static constexpr size_t firstChunk = 512;
    static constexpr size_t largestChunk = 256 * 1024;
    // The largest block allocateInChunk() hands out: a node with the
    // longest inline name, or a side record.
    static constexpr size_t largestChunkBlock = 320;

    explicit QVScanTreeArena(QVScanTree *owner);
    ~QVScanTreeArena();
    QVScanTreeArena(const QVScanTreeArena &) = delete;
    QVScanTreeArena &operator=(const QVScanTreeArena &) = delete;

    // A block of at least `bytes` (at most largestChunkBlock), aligned to
    // 8 bytes, inside a chunk: treeOf() finds the tree from it with
    // `chunkShift`.
    void *allocateInChunk(size_t bytes, uint8_t &chunkShift);
    // A block of at least `bytes`, aligned to 8 bytes, of any size.
    void *allocate(size_t bytes);

    // The tree a block of allocateInChunk() belongs to.
    static QVScanTree *treeOf(const void *block, uint8_t chunkShift)
    {
        const uintptr_t chunk = reinterpret_cast<uintptr_t>(block) & ~((uintptr_t(1) << chunkShift) - 1);
        return reinterpret_cast<const ChunkHeader *>(chunk)->tree;
    }

    // Takes over every block of `other`, whose blocks then belong to this
    // arena's tree; `other` is left empty. Only while no other thread
    // uses `other`'s blocks.
    void adopt(QVScanTreeArena &other);

    // Bytes taken from the system, chunks and large blocks.
    size_t reservedBytes() const;

private:
    struct ChunkHeader {
        QVScanTree *tree;
        size_t bytes;
    };
    struct Chunk {
        ChunkHeader *header;
        size_t bytes;
    };

    void startChunk(size_t bytes);
    static ChunkHeader *mapChunk(size_t bytes);
    static void *allocateLargeBlock(size_t bytes);
    // Gives back a large block or a chunk: below a mapped chunk's size
    // both come from the heap, from it up both are mapped.
    static void freeLargeBlock(void *block, size_t bytes);

    mutable std::mutex mutex_;
    QVScanTree *owner_;
    std::vector<Chunk> chunks_;
    std::vector<std::pair<void *, size_t>> largeBlocks_;
    char *cursor_ = nullptr; // the next free byte of the newest chunk
    char *end_ = nullptr;
    uint8_t currentShift_ = 0;
    size_t nextChunkBytes_ = firstChunk;
    size_t reserved_ = 0;
};
