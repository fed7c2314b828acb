/*
 * Checks how QVStorageStatusFor turns a scan's volume flag, capacity and free bytes into a status
 * word, band and detail text, and how QVStorageStatusColor colours each band. The cases walk each
 * band edge in turn and then cover the two scans that have no figures to judge by.
 */
#include "appearance/QVColors.h"
#include "reports/QVStorageStatus.h"

#include <gtest/gtest.h>

namespace {

// The bands by percent free, their edges, and the two scans without
// figures to judge by.
TEST(QVStorageStatus, NamesTheBandOfThePercentFree)
{
    // With 100000 bytes, each free byte is 0.001 percent, so the edge cases land just below and at
    // 5, 10 and 20 percent.
    constexpr uint64_t capacity = 100000;
    struct Case {
        bool volume;
        uint64_t capacity;
        uint64_t free;
        const char *word;
        QVStorageBand band;
        const char *detail;
        QColor color;
    };
    // The band follows the exact share while the detail is rounded to one decimal: 4999 free is
    // 4.999%, which shows as "5.0% free" yet stays Critical.
    const Case cases[] = {
        {true, capacity, 0, "Critical", QVStorageBand::Critical, "0.0% free", QVSystemRedColor()},
        {true, capacity, 4999, "Critical", QVStorageBand::Critical, "5.0% free", QVSystemRedColor()},
        {true, capacity, 5000, "Low", QVStorageBand::Low, "5.0% free", QVSystemOrangeColor()},
        {true, capacity, 9999, "Low", QVStorageBand::Low, "10.0% free", QVSystemOrangeColor()},
        {true, capacity, 10000, "Watch", QVStorageBand::Watch, "10.0% free", QVSystemOrangeColor()},
        {true, capacity, 12000, "Watch", QVStorageBand::Watch, "12.0% free", QVSystemOrangeColor()},
        {true, capacity, 19999, "Watch", QVStorageBand::Watch, "20.0% free", QVSystemOrangeColor()},
        {true, capacity, 20000, "Healthy", QVStorageBand::Healthy, "20.0% free", QVSystemGreenColor()},
        {true, capacity, capacity, "Healthy", QVStorageBand::Healthy, "100.0% free", QVSystemGreenColor()},
        // A disk scan that recorded no capacity is not a full disk.
        {true, 0, 0, "Unknown", QVStorageBand::Unknown, "Capacity not recorded", QVSecondaryTextColor()},
        {true, 0, 5000, "Unknown", QVStorageBand::Unknown, "Capacity not recorded", QVSecondaryTextColor()},
        // A folder scan has no disk figures, whatever its root carries.
        {false, 0, 0, "Scanned", QVStorageBand::Folder, "Folder scan", QVPrimaryTextColor()},
        {false, capacity, 100, "Scanned", QVStorageBand::Folder, "Folder scan", QVPrimaryTextColor()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.free) + " free of " + std::to_string(c.capacity));
        const QVStorageStatus status = QVStorageStatusFor(c.volume, c.capacity, c.free);
        EXPECT_EQ(status.word, QString::fromLatin1(c.word));
        EXPECT_EQ(status.band, c.band);
        EXPECT_EQ(status.detail, QString::fromLatin1(c.detail));
        EXPECT_EQ(QVStorageStatusColor(status.band), c.color);
        // A percentage exists only for a volume with a nonzero capacity. The Unknown and Folder
        // cases carry none.
        EXPECT_EQ(status.percentFree.has_value(), c.volume && c.capacity != 0);
    }
}

} // namespace
