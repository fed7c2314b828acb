/*
 * Checks QVMenuPositionBelow, which returns the menu's top-left corner. The menu opens at the
 * button's bottom edge when it fits there (472+28=500, 500+300=800 just fits), above the button
 * when only above fits (760−300=460), and below when neither fits.
 */
#include "platform/gui/QVMenuPlacement.h"

#include <gtest/gtest.h>

namespace {

TEST(QVMenuPlacement, OpensBelowItsButtonUnlessOnlyTheRoomAboveHoldsIt)
{
    const QRect screen(0, 0, 1280, 800);
    const QSize menu(200, 300);
    const struct {
        const char *name;
        QRect button;
        QPoint expected;
    } cases[] = {
        {"room below", QRect(100, 100, 80, 28), QPoint(100, 128)},
        {"exactly room below", QRect(100, 472, 80, 28), QPoint(100, 500)},
        {"room only above", QRect(900, 760, 80, 28), QPoint(900, 460)},
        {"room neither below nor above", QRect(900, 250, 80, 540), QPoint(900, 790)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(QVMenuPositionBelow(c.button, menu, screen), c.expected);
    }
}

} // namespace
