#include "platform/QVScanDate.h"

#include "platform/QVClock.h"
#include "platform/QVDateFormat.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>

// A date read from a damaged or hand-made scan file is shown only when a
// scan can have been made then: after 1970 and at most a day ahead of the
// clock. Any other, or none, is shown as unknown rather than as 1970 or a
// year of hundreds of digits.
TEST(QVScanDate, OnlyADateAScanCanHaveBeenMadeAtIsShown)
{
    const double now = QVSecondsSince1970();
    const double hour = 3600;
    const struct {
        const char *name;
        std::optional<double> date;
        bool plausible;
    } cases[] = {
        {"none", std::nullopt, false},
        {"0 (a missing date)", 0.0, false},
        {"before 1970", -1.0, false},
        {"not a number", std::numeric_limits<double>::quiet_NaN(), false},
        {"infinity", std::numeric_limits<double>::infinity(), false},
        {"minus infinity", -std::numeric_limits<double>::infinity(), false},
        {"two days ahead", now + 48 * hour, false},
        {"the first second after 1970", 1.0, true},
        {"November 2023", 1700000000.0, true},
        {"half a day ahead (another clock)", now + 12 * hour, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.date) {
            EXPECT_EQ(QVIsPlausibleScanDate(*c.date), c.plausible);
        }
        const QString shown = QVFormatScanDate(c.date);
        EXPECT_EQ(shown.toStdString(),
                  c.plausible ? QVFormatMediumDateShortTime(*c.date).toStdString() : std::string("Not recorded"));
    }
}
