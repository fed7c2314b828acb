#include "engine/QVSourceItemHash.h"

#include <gtest/gtest.h>

TEST(QVSourceItemHash, HashesRelativePathFlagSizeAndDate)
{
    // Reference values computed independently (FNV-1a, 64-bit prime, start
    // 0x14650FB0739D0383) over "/docs/a.txt", 0, 1234 and 1700000000.5 as
    // little-endian fields.
    EXPECT_EQ(QVSourceItemHash("/root", "/root/docs/a.txt", {false, 1234, 1700000000.5}), 0xb7902df25cb21b7fULL);
    EXPECT_EQ(QVSourceItemHash("/other/place", "/other/place/docs", {true, 0, std::nullopt}), 0xdcac307f08bf90beULL);

    const QVSourceItemFacts facts{false, 1234, 1700000000.5};
    const uint64_t base = QVSourceItemHash("/r", "/r/docs/a.txt", facts);
    EXPECT_NE(QVSourceItemHash("/r", "/r/docs/b.txt", facts), base);
    EXPECT_NE(QVSourceItemHash("/r", "/r/docs/a.txt", {true, 1234, 1700000000.5}), base);
    EXPECT_NE(QVSourceItemHash("/r", "/r/docs/a.txt", {false, 1235, 1700000000.5}), base);
    EXPECT_NE(QVSourceItemHash("/r", "/r/docs/a.txt", {false, 1234, 1700000000.25}), base);
    // Names are bytes: two names that differ only in invalid bytes differ.
    EXPECT_NE(QVSourceItemHash("/r", "/r/caf\xe9", facts), QVSourceItemHash("/r", "/r/caf\xe8", facts));

    // Swapping the sizes of two files changes the sum though the total stays.
    const auto pair = [](uint64_t first, uint64_t second) {
        return QVSourceItemHash("/r", "/r/a", {false, first, 1.0}) + QVSourceItemHash("/r", "/r/b", {false, second, 1.0});
    };
    EXPECT_NE(pair(10, 20), pair(20, 10));
}

TEST(QVSourceItemHash, PiecesGiveTheSameHash)
{
    const QVSourceItemFacts facts{false, 77, 12.5};
    const uint64_t state = QVSourceItemHashAppend(QVSourceItemHashAppend(QVSourceItemHashBegin(), "/docs"), "/a.txt");
    EXPECT_EQ(QVSourceItemHashEnd(state, facts), QVSourceItemHash("/r", "/r/docs/a.txt", facts));
    // Below the root "/", the relative path has no leading "/".
    EXPECT_EQ(QVSourceItemHash("/", "/docs", facts),
              QVSourceItemHashEnd(QVSourceItemHashAppend(QVSourceItemHashBegin(), "docs"), facts));
}
