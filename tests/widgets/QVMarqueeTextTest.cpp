#include "widgets/QVMarqueeText.h"

#include <QFontMetricsF>
#include <gtest/gtest.h>

#include <cmath>

namespace {

TEST(QVMarqueeTextTest, OffsetFollowsRestScrollRestBackForANameSixtyEightPixelsTooWide)
{
    // 68 px at 34 px/s: 2 s each way, a cycle of 2 × 2 + 3 × 0.55 = 5.65 s.
    const double m = 68;
    EXPECT_DOUBLE_EQ(QVMarqueeText::cycleDuration(m), 5.65);
    const struct {
        double seconds;
        double offset;
    } cases[] = {
        {0.0, 0},     {0.3, 0},     {0.549, 0},   // resting at the start
        {0.55, 0},    {1.55, 34},   {2.5, 66.3},  // scrolling to the end
        {2.55, 68},   {3.0, 68},    {3.099, 68},  // resting at the end
        {3.1, 68},    {4.1, 34},    {5.0, 3.4},   // scrolling back
        {5.1, 0},     {5.6, 0},                   // resting before the next cycle
        {5.65, 0},    {5.65 + 1.55, 34},          // the next cycle repeats
        {-1.0, 0},                                // a clock that went back
    };
    for (const auto &c : cases)
        EXPECT_NEAR(QVMarqueeText::offsetAt(m, c.seconds), c.offset, 1e-9) << "at " << c.seconds << " s";
}

TEST(QVMarqueeTextTest, ANameThatFitsNeverMoves)
{
    for (double seconds : {0.0, 0.6, 1.0, 2.0})
        EXPECT_EQ(QVMarqueeText::offsetAt(0, seconds), 0.0);
}

TEST(QVMarqueeTextTest, PrefixEndsAfterTheFirstTwoSpaces)
{
    const struct {
        QString text;
        qsizetype start;
        QString prefix;
        QString name;
    } cases[] = {
        {QStringLiteral("●  Photos"), 3, QStringLiteral("●  "), QStringLiteral("Photos")},
        // Only the first pair splits; later ones belong to the name.
        {QStringLiteral("○  a  b"), 3, QStringLiteral("○  "), QStringLiteral("a  b")},
        {QStringLiteral("●   three"), 3, QStringLiteral("●  "), QStringLiteral(" three")},
        // No two consecutive spaces: all of it is the name.
        {QStringLiteral("a b c"), 0, QString(), QStringLiteral("a b c")},
        {QStringLiteral("Photos"), 0, QString(), QStringLiteral("Photos")},
        {QStringLiteral("●  "), 3, QStringLiteral("●  "), QString()},
        {QString(), 0, QString(), QString()},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(QVMarqueeText::filenameStartIndex(c.text), c.start) << c.text.toStdString();
        EXPECT_EQ(QVMarqueeText::prefix(c.text), c.prefix) << c.text.toStdString();
        EXPECT_EQ(QVMarqueeText::filename(c.text), c.name) << c.text.toStdString();
    }
}

TEST(QVMarqueeTextTest, MaximumOffsetIsTheNameOverflowBesideThePrefix)
{
    QFont font;
    font.setPixelSize(15);
    const QFontMetricsF metrics(font);
    const QString text = QStringLiteral("●  a rather long file name.txt");
    const double prefix = std::ceil(metrics.horizontalAdvance(QStringLiteral("●  ")));
    const double name = std::ceil(metrics.horizontalAdvance(QStringLiteral("a rather long file name.txt")));
    EXPECT_EQ(QVMarqueeText::prefixWidth(text, font), prefix);
    EXPECT_EQ(QVMarqueeText::unclippedTextWidth(text, font), name);
    // Wide enough: nothing to scroll.
    EXPECT_EQ(QVMarqueeText::maximumOffset(text, font, QRectF(0, 0, prefix + name, 20)), 0.0);
    EXPECT_EQ(QVMarqueeText::maximumOffset(text, font, QRectF(0, 0, prefix + name + 50, 20)), 0.0);
    // 40 px short.
    EXPECT_EQ(QVMarqueeText::maximumOffset(text, font, QRectF(0, 0, prefix + name - 40, 20)), 40.0);
    // Narrower than the prefix: the whole name is hidden.
    EXPECT_EQ(QVMarqueeText::maximumOffset(text, font, QRectF(0, 0, 1, 20)), name);
    // Without a prefix the whole text is the name.
    EXPECT_EQ(QVMarqueeText::prefixWidth(QStringLiteral("plain"), font), 0.0);
}

TEST(QVMarqueeTextTest, FadesShowOnlyWhereTextIsHidden)
{
    EXPECT_DOUBLE_EQ(QVMarqueeText::fadeWidth(200), 10.0);
    EXPECT_DOUBLE_EQ(QVMarqueeText::fadeWidth(50), 9.0);
    EXPECT_DOUBLE_EQ(QVMarqueeText::fadeWidth(0), 0.0);
    const struct {
        double offset;
        double fade;
        bool left;
        bool right;
    } cases[] = {
        {0.0, 10, false, true},  {0.5, 10, false, true}, {0.51, 10, true, true},
        {67.4, 10, true, true},  {67.5, 10, true, false}, {68, 10, true, false},
        {30, 0, false, false}, // no room for a fade
    };
    for (const auto &c : cases) {
        EXPECT_EQ(QVMarqueeText::showsLeftFade(c.offset, c.fade), c.left) << c.offset;
        EXPECT_EQ(QVMarqueeText::showsRightFade(c.offset, 68, c.fade), c.right) << c.offset;
    }
}

} // namespace
