/*
 * Checks that QVPhysicalRangeSet::claim returns only the bytes a claim adds to what the set
 * already holds, and that runs which touch or overlap end up as one range. A table of cases runs
 * claims in order against a fresh set and checks each claim's count, then the set's total bytes
 * and range count. A second test claims alternate extents and then fills the gaps, so the many
 * ranges it builds must collapse into one.
 */
#include "engine/QVPhysicalRangeSet.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

namespace {

// One call to claim: where it starts, how long it is, and how many of its bytes the set did not
// hold before.
struct Claim {
    uint64_t start;
    uint64_t length;
    uint64_t expectedNew;
};

// bytes and ranges are the set's totals after all of the case's claims have been made, in order.
struct RangeCase {
    std::string name;
    std::vector<Claim> claims;
    uint64_t bytes;
    size_t ranges;
};

// In the clipped case, the claim at top - 10 of length 100 counts only the 10 bytes up to top. The
// claim at top - 20 of length 15 then adds the 10 bytes below that and touches the first run,
// giving 20 bytes in one range.
constexpr uint64_t top = std::numeric_limits<uint64_t>::max();

} // namespace

// Each claim answers only the bytes the set did not hold; touching and
// overlapping runs end up as one range.
TEST(QVPhysicalRangeSet, CountsEachByteOnceAndMergesRuns)
{
    // Spanning held runs, worked: 10–20, 30–40 and 50–60 are held, so claiming 0–70 adds only the
    // gaps 0–10, 20–30, 40–50 and 60–70, which is 40 bytes.
    const std::vector<RangeCase> cases = {
        {"separate runs", {{0, 10, 10}, {20, 10, 10}, {40, 5, 5}}, 25, 3},
        {"the same run twice", {{100, 50, 50}, {100, 50, 0}}, 50, 1},
        {"touching runs merge", {{0, 10, 10}, {10, 10, 10}, {30, 10, 10}, {20, 10, 10}}, 40, 1},
        {"overlap on the left", {{50, 50, 50}, {30, 40, 20}}, 70, 1},
        {"overlap on the right", {{50, 50, 50}, {80, 40, 20}}, 70, 1},
        {"inside a held run", {{0, 100, 100}, {10, 20, 0}}, 100, 1},
        {"spanning held runs counts the gaps", {{10, 10, 10}, {30, 10, 10}, {50, 10, 10}, {0, 70, 40}}, 70, 1},
        {"reaching into the next run", {{0, 10, 10}, {20, 10, 10}, {5, 20, 10}}, 30, 1},
        {"empty claims add nothing", {{5, 0, 0}, {0, 10, 10}, {10, 0, 0}}, 10, 1},
        {"clipped at the end of the address space", {{top - 10, 100, 10}, {top - 20, 15, 10}}, 20, 1},
    };
    for (const RangeCase &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        QVPhysicalRangeSet set;
        for (const Claim &claim : testCase.claims)
            EXPECT_EQ(set.claim(claim.start, claim.length), claim.expectedNew)
                << "claim " << claim.start << "+" << claim.length;
        EXPECT_EQ(set.byteCount(), testCase.bytes);
        EXPECT_EQ(set.rangeCount(), testCase.ranges);
    }
}

// Extents met out of order (every other one first) leave gaps; once the
// gaps are claimed the whole run is a single range again.
TEST(QVPhysicalRangeSet, FilledGapsLeaveOneRange)
{
    QVPhysicalRangeSet set;
    constexpr uint64_t extent = 128 * 1024;
    constexpr uint64_t count = 10000;
    // Even-numbered extents leave a gap one extent wide after each, so none of them touch and
    // there are count / 2 = 5000 ranges.
    for (uint64_t i = 0; i < count; i += 2)
        EXPECT_EQ(set.claim(i * extent, extent), extent);
    EXPECT_EQ(set.rangeCount(), count / 2);
    for (uint64_t i = 1; i < count; i += 2)
        EXPECT_EQ(set.claim(i * extent, extent), extent);
    EXPECT_EQ(set.rangeCount(), 1u);
    // Claiming the whole span again adds nothing, because every byte is already held.
    EXPECT_EQ(set.claim(0, count * extent), 0u);
    EXPECT_EQ(set.byteCount(), count * extent);
}
