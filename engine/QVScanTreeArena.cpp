#include "engine/QVScanTreeArena.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdlib>
#include <new>

namespace {

constexpr size_t alignment = 8;
// Chunks from this size on are mapped on their own, so that a freed tree's
// memory goes back to the system at once instead of staying in the heap.
constexpr size_t mappedChunk = 64 * 1024;
// A block larger than this is allocated apart: it would leave too much of
// a chunk unused.
constexpr size_t largestBlockInChunk = 4096;

size_t roundUp(size_t bytes)
{
    return (bytes + alignment - 1) & ~(alignment - 1);
}

uint8_t shiftOf(size_t bytes)
{
    uint8_t shift = 0;
    while ((size_t(1) << shift) < bytes)
        ++shift;
    return shift;
}

} // namespace

QVScanTreeArena::QVScanTreeArena(QVScanTree *owner) : owner_(owner) {}

QVScanTreeArena::~QVScanTreeArena()
{
    for (const Chunk &chunk : chunks_)
        freeLargeBlock(chunk.header, chunk.bytes);
    for (const auto &[block, bytes] : largeBlocks_)
        freeLargeBlock(block, bytes);
}

// A block as large as a mapped chunk is mapped on its own too, so that it
// goes back to the system with the tree.
void *QVScanTreeArena::allocateLargeBlock(size_t bytes)
{
    if (bytes < mappedChunk) {
        void *block = std::malloc(bytes);
        if (!block)
            throw std::bad_alloc();
        return block;
    }
    void *mapped = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED)
        throw std::bad_alloc();
    return mapped;
}

void QVScanTreeArena::freeLargeBlock(void *block, size_t bytes)
{
    if (bytes < mappedChunk)
        std::free(block);
    else
        ::munmap(block, bytes);
}

QVScanTreeArena::ChunkHeader *QVScanTreeArena::mapChunk(size_t bytes)
{
    if (bytes < mappedChunk) {
        void *memory = std::aligned_alloc(bytes, bytes);
        if (!memory)
            throw std::bad_alloc();
        return static_cast<ChunkHeader *>(memory);
    }
    // Twice the size, so that an aligned chunk lies within; the rest is
    // given back at once.
    void *mapped = ::mmap(nullptr, 2 * bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED)
        throw std::bad_alloc();
    const uintptr_t start = reinterpret_cast<uintptr_t>(mapped);
    const uintptr_t aligned = (start + bytes - 1) & ~uintptr_t(bytes - 1);
    if (aligned > start)
        ::munmap(mapped, aligned - start);
    const uintptr_t tail = aligned + bytes;
    const uintptr_t mappedEnd = start + 2 * bytes;
    if (mappedEnd > tail)
        ::munmap(reinterpret_cast<void *>(tail), mappedEnd - tail);
    return reinterpret_cast<ChunkHeader *>(aligned);
}

// Under mutex_.
void QVScanTreeArena::startChunk(size_t bytes)
{
    ChunkHeader *header = mapChunk(bytes);
    header->tree = owner_;
    header->bytes = bytes;
    chunks_.push_back({header, bytes});
    reserved_ += bytes;
    cursor_ = reinterpret_cast<char *>(header) + roundUp(sizeof(ChunkHeader));
    end_ = reinterpret_cast<char *>(header) + bytes;
    currentShift_ = shiftOf(bytes);
    nextChunkBytes_ = std::min(largestChunk, bytes * 2);
}

void *QVScanTreeArena::allocateInChunk(size_t bytes, uint8_t &chunkShift)
{
    bytes = roundUp(std::max<size_t>(bytes, 1));
    if (bytes > largestChunkBlock)
        throw std::bad_alloc();
    std::lock_guard guard(mutex_);
    if (!cursor_ || size_t(end_ - cursor_) < bytes)
        startChunk(nextChunkBytes_);
    void *block = cursor_;
    cursor_ += bytes;
    chunkShift = currentShift_;
    return block;
}

void *QVScanTreeArena::allocate(size_t bytes)
{
    bytes = roundUp(std::max<size_t>(bytes, 1));
    if (bytes <= largestBlockInChunk) {
        std::lock_guard guard(mutex_);
        // A small chunk that cannot hold the block is left for a larger one.
        if (!cursor_ || size_t(end_ - cursor_) < bytes) {
            size_t chunkBytes = nextChunkBytes_;
            while (chunkBytes - roundUp(sizeof(ChunkHeader)) < bytes)
                chunkBytes *= 2;
            startChunk(chunkBytes);
        }
        void *block = cursor_;
        cursor_ += bytes;
        return block;
    }
    void *block = allocateLargeBlock(bytes);
    std::lock_guard guard(mutex_);
    largeBlocks_.emplace_back(block, bytes);
    reserved_ += bytes;
    return block;
}

void QVScanTreeArena::adopt(QVScanTreeArena &other)
{
    if (&other == this)
        return;
    std::scoped_lock guard(mutex_, other.mutex_);
    for (Chunk &chunk : other.chunks_)
        chunk.header->tree = owner_;
    chunks_.insert(chunks_.end(), other.chunks_.begin(), other.chunks_.end());
    largeBlocks_.insert(largeBlocks_.end(), other.largeBlocks_.begin(), other.largeBlocks_.end());
    reserved_ += other.reserved_;
    other.chunks_.clear();
    other.largeBlocks_.clear();
    other.reserved_ = 0;
    other.cursor_ = other.end_ = nullptr;
}

size_t QVScanTreeArena::reservedBytes() const
{
    std::lock_guard guard(mutex_);
    return reserved_;
}
