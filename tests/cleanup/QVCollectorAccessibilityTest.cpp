// The Delete Queue's panel as assistive technology finds it: while the
// panel is collapsed, every cell of its list reports itself hidden (a
// screen reader must not read out a panel nobody sees); opened, the cells
// in view show again.

#include "browser/QVBrowserTestTree.h"
#include "support/QVCollectNow.h"
#include "browser/QVScanBrowserViewController.h"
#include "cleanup/QVCollectorTableView.h"
#include "platform/gui/QVReduceMotion.h"

#include <QAccessible>
#include <gtest/gtest.h>

namespace {

using namespace browser_test;

// The names of the list's cells that report themselves shown. Without a
// screen reader listening, Qt does not tell the list's interface that its
// rows changed: it is read anew, as one that was told would be.
QStringList shownCells(QWidget *table)
{
    if (QAccessibleInterface *cached = QAccessible::queryAccessibleInterface(table))
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(cached));
    QStringList shown;
    QAccessibleInterface *list = QAccessible::queryAccessibleInterface(table);
    for (int i = 0; list && i < list->childCount(); ++i) {
        QAccessibleInterface *cell = list->child(i);
        if (cell && cell->role() == QAccessible::Cell && !cell->state().invisible)
            shown.append(cell->text(QAccessible::Name));
    }
    return shown;
}

TEST(QVCollectorAccessibility, TheCellsOfACollapsedPanelAreHidden)
{
    QVSetReduceMotionOverride(true);
    const QVScanNodePtr root = tree("/d/root", {file("a", 300), file("b", 200), file("c", 100)});
    auto browser = std::make_unique<QVScanBrowserViewController>(root);
    browser->view()->resize(1200, 780);
    browser->view()->show();
    for (const char *path : {"/d/root/a", "/d/root/b"})
        ASSERT_TRUE(qvtest::collectNow(*browser, path)) << path;
    QWidget *table = browser->collectorTableView();
    ASSERT_TRUE(table);

    browser->setCollectorExpanded(true, false);
    ASSERT_TRUE(table->isVisible());
    EXPECT_TRUE(shownCells(table).contains(QStringLiteral("a")));
    EXPECT_TRUE(shownCells(table).contains(QStringLiteral("b")));

    browser->setCollectorExpanded(false, false);
    ASSERT_FALSE(table->isVisible());
    EXPECT_EQ(shownCells(table), QStringList());

    // Items queued while it is collapsed stay hidden too; opened again,
    // every row shows.
    ASSERT_TRUE(qvtest::collectNow(*browser, "/d/root/c"));
    EXPECT_EQ(shownCells(table), QStringList());
    browser->setCollectorExpanded(true, false);
    for (const char *name : {"a", "b", "c"})
        EXPECT_TRUE(shownCells(table).contains(QString::fromLatin1(name))) << name;

    browser.reset();
    QVSetReduceMotionOverride(std::nullopt);
}

} // namespace
