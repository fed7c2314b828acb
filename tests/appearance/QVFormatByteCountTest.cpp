#include "appearance/QVFormatByteCount.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace {

struct ByteCountCase {
    uint64_t bytes;
    const char *expected;
};

class QVFormatByteCountTest : public ::testing::TestWithParam<ByteCountCase> {};

TEST_P(QVFormatByteCountTest, WritesDecimalUnitsWithOneDecimal)
{
    EXPECT_EQ(QVFormatByteCount(GetParam().bytes).toStdString(), GetParam().expected) << GetParam().bytes;
}

INSTANTIATE_TEST_SUITE_P(
    Table, QVFormatByteCountTest,
    ::testing::Values(
        ByteCountCase{0, "0"},
        ByteCountCase{1, "1 B"},
        ByteCountCase{999, "999 B"},
        ByteCountCase{1000, "1.0 KB"},
        ByteCountCase{1049, "1.0 KB"},
        // 1.05 is stored slightly above: rounds up.
        ByteCountCase{1050, "1.1 KB"},
        // 1.15 is stored slightly below: rounds down.
        ByteCountCase{1150, "1.1 KB"},
        // Exact ties round to even, as C's printf does.
        ByteCountCase{1250, "1.2 KB"},
        ByteCountCase{1750, "1.8 KB"},
        ByteCountCase{2250, "2.2 KB"},
        // 1.35 is stored slightly above.
        ByteCountCase{1350, "1.4 KB"},
        ByteCountCase{1536000, "1.5 MB"},
        // The unit steps only while the unrounded value is 1000 or more.
        ByteCountCase{999949, "999.9 KB"},
        ByteCountCase{999950, "1000.0 KB"},
        ByteCountCase{999999, "1000.0 KB"},
        ByteCountCase{1000000, "1.0 MB"},
        ByteCountCase{999999999, "1000.0 MB"},
        ByteCountCase{1000000000, "1.0 GB"},
        ByteCountCase{1000000000000ULL, "1.0 TB"},
        ByteCountCase{1000000000000000ULL, "1.0 PB"},
        ByteCountCase{123456789012345678ULL, "123.5 PB"},
        // There is no unit above PB.
        ByteCountCase{1000000000000000000ULL, "1000.0 PB"},
        ByteCountCase{std::numeric_limits<uint64_t>::max(), "18446.7 PB"}));

// An amount on its own says its unit even when it is zero; any other
// amount reads as in a column of sizes.
TEST(QVFormatByteAmount, NamesZeroInWordsAndOtherwiseMatchesTheColumns)
{
    EXPECT_EQ(QVFormatByteAmount(0).toStdString(), "Zero KB");
    for (uint64_t bytes : {uint64_t(1), uint64_t(999), uint64_t(1536000)})
        EXPECT_EQ(QVFormatByteAmount(bytes), QVFormatByteCount(bytes)) << bytes;
}

} // namespace

#include "appearance/QVFormatNumber.h"

#include <clocale>

namespace {

// Percentages, days and hours: rounded as C's printf rounds, with a decimal
// point whatever the locale says.
TEST(QVFormatFixed, RoundsAsPrintfAndAlwaysWritesAPoint)
{
    const struct {
        double value;
        int decimals;
        const char *expected;
    } cases[] = {
        {1.25, 1, "1.2"},  {1.75, 1, "1.8"},   {0.05, 1, "0.1"},      {1e-9, 1, "0.0"},
        {12.5, 0, "12"},   {13.5, 0, "14"},    {36499.6, 0, "36500"}, {99.95, 1, "100.0"},
        {-0.04, 1, "-0.0"}, {2.0, 2, "2.00"},  {86399.0 / 3600, 1, "24.0"},
    };
    const char *before = std::setlocale(LC_NUMERIC, nullptr);
    const std::string saved = before ? before : "C";
    // A locale with a decimal comma, where the machine has one.
    std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
    for (const auto &c : cases)
        EXPECT_EQ(QVFormatFixed(c.value, c.decimals).toStdString(), c.expected) << c.value;
    std::setlocale(LC_NUMERIC, saved.c_str());
}

} // namespace

namespace {

// The same rounding for the figures shown beside byte counts, whatever the
// locale's decimal separator.
TEST(QVFormatOneDecimal, RoundsAsPrintfWithADecimalPoint)
{
    const struct {
        double value;
        const char *text;
    } cases[] = {{0, "0.0"}, {1.25, "1.2"}, {1.35, "1.4"}, {99.95, "100.0"}, {12.0, "12.0"}, {-0.04, "-0.0"}};
    for (const auto &c : cases)
        EXPECT_EQ(QVFormatOneDecimal(c.value).toStdString(), c.text) << c.value;
}

} // namespace
