/*
 * Checks the breadcrumb widgets one at a time, outside a browser. For the node button, it checks
 * the shown text, the accessible name and description, and middle elision. For the arrow button,
 * it checks the size hint and outline shape, which is tested point by point. It also checks the
 * gap's fixed size and the clone-legend separator's rule rectangle and alpha fallback.
 */
#include "browser/QVArrowBreadcrumbButton.h"
#include "browser/QVCloneLegendSeparatorView.h"
#include "browser/QVFadedBreadcrumbGap.h"
#include "browser/QVNodeButton.h"
#include "platform/gui/QVPlainText.h"

#include <QAccessible>
#include <QFontMetricsF>
#include <gtest/gtest.h>

#include <cmath>

namespace {

TEST(QVBreadcrumbTest, NodeButtonShowsTheNameAsPlainText)
{
    // The shown text doubles '&' so the button draws it literally. The accessible name keeps the
    // raw name.
    const struct {
        QString name;
        QString shownWhenRoomy;
    } cases[] = {
        // "&" stays a character, never a mnemonic.
        {QStringLiteral("R&D"), QStringLiteral("R&&D")},
        {QStringLiteral("<b>bold</b>"), QStringLiteral("<b>bold</b>")},
        // Control characters become visible symbols.
        {QStringLiteral("a\nb"), QStringLiteral("a\u240Ab")},
    };
    for (const auto &c : cases) {
        QVNodeButton button(QVScanNode::create("/tmp/x", true));
        button.setTitle(c.name);
        // Wide enough that none of these names is elided.
        button.resize(400, 24);
        EXPECT_EQ(button.text(), c.shownWhenRoomy);
        EXPECT_EQ(button.accessibleName(), c.name);
        EXPECT_FALSE(button.toolTip().isEmpty());
        // A reader gets the name as the button shows it, not the tooltip's
        // markup.
        QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(&button);
        ASSERT_NE(accessible, nullptr);
        EXPECT_EQ(accessible->text(QAccessible::Description), QVVisibleText(c.name));
    }
}

TEST(QVBreadcrumbTest, NodeButtonElidesALongNameInTheMiddle)
{
    const QString name = QStringLiteral("beginning of a very long folder name that goes on and on to its end");
    QVNodeButton button(QVScanNode::create("/tmp/x", true));
    // The maximum width caps the size hint. The shown text is then elided with an ellipsis between
    // its start and end, while title() keeps the full name.
    button.setMaximumWidth(150);
    button.setTitle(name);
    EXPECT_LE(button.sizeHint().width(), 150);
    button.resize(150, 24);
    const QString shown = button.text();
    EXPECT_TRUE(shown.startsWith(QStringLiteral("beginning"))) << shown.toStdString();
    EXPECT_TRUE(shown.endsWith(QStringLiteral("end"))) << shown.toStdString();
    EXPECT_TRUE(shown.contains(QChar(0x2026))) << shown.toStdString();
    EXPECT_EQ(button.title(), name);
}

TEST(QVBreadcrumbTest, ArrowButtonIsATabWithATipOnTheRight)
{
    QVArrowBreadcrumbButton button(QStringLiteral("Disks and Folders"));
    const qreal titleWidth = QFontMetricsF(button.font()).horizontalAdvance(QStringLiteral("Disks and Folders"));
    // The width is the title's advance rounded up plus 26, and the height is a fixed 24.
    EXPECT_EQ(button.sizeHint(), QSize(int(std::ceil(titleWidth)) + 26, 24));
    EXPECT_EQ(button.accessibleName(), QStringLiteral("Disks and Folders"));

    const QPainterPath outline = QVArrowBreadcrumbButton::outline(QRectF(0, 0, 100, 24));
    // From a 100×24 rectangle, the outline spans 0.5 to 99.5 horizontally and 1 to 23 vertically.
    EXPECT_EQ(outline.boundingRect(), QRectF(0.5, 1, 99, 22));
    // The tip sits at the right edge, at mid-height y = 12. The right corners above and below it
    // are cut away.
    EXPECT_TRUE(outline.contains(QPointF(99, 12))) << "the tip";
    EXPECT_FALSE(outline.contains(QPointF(98.5, 2))) << "cut away above the tip";
    EXPECT_FALSE(outline.contains(QPointF(98.5, 22))) << "cut away below the tip";
    EXPECT_TRUE(outline.contains(QPointF(2, 12)));
    EXPECT_FALSE(outline.contains(QPointF(0.6, 1.1))) << "the rounded corner";
    // The argument selects between two different fill colours.
    EXPECT_NE(QVArrowBreadcrumbButton::fillColor(true), QVArrowBreadcrumbButton::fillColor(false));
}

TEST(QVBreadcrumbTest, GapHasItsFixedSize)
{
    EXPECT_EQ(QVFadedBreadcrumbGap().sizeHint(), QSize(46, 24));
}

TEST(QVBreadcrumbTest, SeparatorRuleSitsAtTheMiddleWithADefaultAlpha)
{
    // For a height of 23 the one-pixel rule sits at y = 11 and spans the full width.
    EXPECT_EQ(QVCloneLegendSeparatorView::ruleRect(QRectF(0, 0, 300, 23)), QRectF(0, 11, 300, 1));
    const struct {
        double lineAlpha;
        double drawnAlpha;
    } cases[] = {{0.32, 0.32}, {1.0, 1.0}, {0.0, 0.55}, {-1.0, 0.55}};
    for (const auto &c : cases)
        EXPECT_NEAR(QVCloneLegendSeparatorView::ruleColor(c.lineAlpha).alphaF(), c.drawnAlpha, 1e-3) << c.lineAlpha;
}

} // namespace
