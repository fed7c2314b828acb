// What a disk row shows for what is known of its disk.

#include "overview/QVDiskRowState.h"

#include <gtest/gtest.h>

#include <optional>

// Each case gives a path, the figures if any, and an earlier gauge value, together with the texts
// and gauge range that make must produce for them.
TEST(OverviewDiskRowState, ShowsTheDisksFiguresAsFarAsTheyAreKnown)
{
    struct Case {
        const char *what;
        const char *path;
        std::optional<QVVolumeFigures> figures;
        std::optional<double> idleGaugeValue;
        const char *name, *detail, *used, *available;
        double gaugeMaximum, gaugeValue;
    };
    // 16 MiB is 16777216 bytes, shown as 16.8 MB, so sizes print in decimal megabytes. With a
    // quarter free, that gives 4.2 MB available and 12.6 MB used. When free space exceeds the
    // total, used and the gauge stay at zero. The earlier gauge value of 42 is kept even though
    // the used text is full.
    const uint64_t mebibytes16 = 16u << 20;
    const Case cases[] = {
        {"not read yet", "/media/usb", std::nullopt, std::nullopt, "usb", "volume", "", "", 1, 0},
        {"the startup disk, not read yet", "/", std::nullopt, std::nullopt, "Startup Disk", "startup disk", "", "", 1,
         0},
        {"did not answer in time", "/media/share", QVVolumeFigures{}, std::nullopt, "share", "Unknown capacity", "", "",
         1, 0},
        {"read", "/media/usb", QVVolumeFigures{true, "Photos", mebibytes16, mebibytes16 / 4, true}, std::nullopt,
         "Photos", "16.8 MB volume", "12.6 MB used", "4.2 MB", double(mebibytes16), double(mebibytes16 / 4 * 3)},
        {"more free than its total", "/media/usb", QVVolumeFigures{true, "Odd", 1000, 2000, true}, std::nullopt, "Odd",
         "1.0 KB volume", "0.0 MB used", "0.0 MB", 1000, 0},
        {"the value from before its scan", "/media/usb", QVVolumeFigures{true, "Photos", mebibytes16, 0, true}, 42.0,
         "Photos", "16.8 MB volume", "16.8 MB used", "0.0 MB", double(mebibytes16), 42},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Only the path, figures and idle gauge value vary; the other fields stay null, false and
        // true in every case.
        const QVDiskRowState state = QVDiskRowState::make(
            {c.path, c.figures ? &*c.figures : nullptr, nullptr, false, true, c.idleGaugeValue});
        EXPECT_EQ(state.name, QString::fromUtf8(c.name));
        EXPECT_EQ(state.detail, QString::fromUtf8(c.detail));
        EXPECT_EQ(state.usedText, QString::fromUtf8(c.used));
        EXPECT_EQ(state.availableText, QString::fromUtf8(c.available));
        EXPECT_EQ(state.gaugeMaximum, c.gaugeMaximum);
        EXPECT_EQ(state.gaugeValue, c.gaugeValue);
    }
}
