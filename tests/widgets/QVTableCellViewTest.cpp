// The cells of the tool and report tables, drawn into a real table.

#include "widgets/QVKeyTableView.h"
#include "widgets/QVTableCellView.h"
#include "widgets/QVTableRowView.h"

#include <QHeaderView>
#include <QImage>
#include <QStandardItemModel>
#include <QTableView>
#include <QTest>
#include <gtest/gtest.h>

namespace {

TEST(TableCellViewTest, AColumnKeepsItsCellViewAndEachColumnHasItsOwn)
{
    QTableView table;
    QStandardItemModel model(1, 2);
    table.setModel(&model);
    QVTableCellView *name = QVMakeTableCellView(&table, 0);
    EXPECT_EQ(QVMakeTableCellView(&table, 0), name);
    EXPECT_EQ(table.itemDelegateForColumn(0), name);
    QVTableCellView *size = QVMakeTableCellView(&table, 1);
    EXPECT_NE(size, name);
    EXPECT_EQ(table.itemDelegateForColumn(1), size);
}

// A text too long for its cell is drawn inside the cell's insets, on one
// line, in the colour the model gives.
TEST(TableCellViewTest, DrawsOneLineInsideTheInsetsInTheModelsColour)
{
    QTableView table;
    table.horizontalHeader()->hide();
    table.verticalHeader()->hide();
    table.setShowGrid(false);
    table.setFrameShape(QFrame::NoFrame);
    QPalette palette = table.palette();
    palette.setColor(QPalette::Base, Qt::black);
    table.setPalette(palette);
    QStandardItemModel model(1, 1);
    auto *item = new QStandardItem(QStringLiteral("/a/very/long/path/that/does/not/fit/in/its/cell/name.txt\nsecond"));
    item->setForeground(QColor(Qt::white));
    model.setItem(0, 0, item);
    table.setModel(&model);
    QVMakeTableCellView(&table, 0);
    table.resize(200, 60);
    table.setColumnWidth(0, 160);
    table.verticalHeader()->setDefaultSectionSize(40);
    table.show();

    const QImage image = table.viewport()->grab().toImage();
    const QRect cell = table.visualRect(model.index(0, 0));
    int inkLeft = cell.right(), inkRight = cell.left(), inkTop = cell.bottom(), inkBottom = cell.top();
    for (int y = cell.top(); y <= cell.bottom(); ++y) {
        for (int x = cell.left(); x <= cell.right(); ++x) {
            if (qGray(image.pixel(x, y)) > 128) {
                inkLeft = std::min(inkLeft, x);
                inkRight = std::max(inkRight, x);
                inkTop = std::min(inkTop, y);
                inkBottom = std::max(inkBottom, y);
            }
        }
    }
    ASSERT_LE(inkLeft, inkRight) << "no text drawn";
    EXPECT_GE(inkLeft, cell.left() + QVTableCellView::textInset);
    EXPECT_LE(inkRight, cell.right() - QVTableCellView::textInset);
    // One line, near the middle of the row's height.
    EXPECT_LT(inkBottom - inkTop, table.fontMetrics().height() + 2);
    EXPECT_LE(std::abs((inkTop + inkBottom) / 2 - cell.center().y()), 4);
}

// The focus ring of the current row is drawn between the row's edges and
// the cells' text, with a clear pixel between it and the text: a text that
// starts at the left inset, and a right-aligned figure that ends at the
// right inset, as the tools' and reports' tables show them.
TEST(TableCellViewTest, TheFocusRingLeavesTheTextAtTheRowsEndsClear)
{
    QStandardItemModel model(3, 2);
    for (int row = 0; row < 3; ++row) {
        auto *name = new QStandardItem(QStringLiteral("\u2588\u2588\u2588\u2588"));
        name->setForeground(QColor(Qt::red));
        model.setItem(row, 0, name);
        auto *size = new QStandardItem(QStringLiteral("\u2588\u2588\u2588\u2588"));
        size->setForeground(QColor(Qt::red));
        size->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        model.setItem(row, 1, size);
    }
    QVKeyTableView table;
    table.setModel(&model);
    table.setRowView(std::make_unique<QVTableRowView>());
    table.setSelectionBehavior(QAbstractItemView::SelectRows);
    table.horizontalHeader()->hide();
    table.verticalHeader()->hide();
    table.verticalHeader()->setDefaultSectionSize(24);
    table.setShowGrid(false);
    table.setFrameShape(QFrame::NoFrame);
    table.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    table.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QPalette palette = table.palette();
    palette.setColor(QPalette::Base, Qt::black);
    table.setPalette(palette);
    QVMakeTableCellView(&table, 0);
    QVMakeTableCellView(&table, 1);
    table.resize(300, 90);
    table.setColumnWidth(0, 150);
    table.setColumnWidth(1, 150);
    table.show();
    table.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&table));
    table.setFocus();
    table.selectionModel()->setCurrentIndex(model.index(1, 0), QItemSelectionModel::NoUpdate);

    const QImage image = table.viewport()->grab().toImage();
    const auto isRing = [](const QColor &pixel) { return pixel.blue() > 60 && pixel.blue() > pixel.red() + 40; };
    const auto isInk = [](const QColor &pixel) { return pixel.red() > 100 && pixel.red() > pixel.blue() + 40; };
    const int y = 24 + 12;
    int inkLeft = image.width(), inkRight = -1;
    for (int x = 0; x < image.width(); ++x) {
        if (isInk(image.pixelColor(x, y))) {
            inkLeft = std::min(inkLeft, x);
            inkRight = std::max(inkRight, x);
        }
    }
    ASSERT_LT(inkLeft, inkRight) << "no text drawn";
    // The text stays where the cells put it.
    EXPECT_EQ(inkLeft, QVTableCellView::textInset);
    EXPECT_EQ(inkRight, 300 - 1 - QVTableCellView::textInset);
    int ringLeft = -1, ringRight = image.width();
    for (int x = 0; x < inkLeft; ++x) {
        if (isRing(image.pixelColor(x, y)))
            ringLeft = x;
    }
    for (int x = image.width() - 1; x > inkRight; --x) {
        if (isRing(image.pixelColor(x, y)))
            ringRight = x;
    }
    ASSERT_GE(ringLeft, 0) << "no ring on the left";
    ASSERT_LT(ringRight, image.width()) << "no ring on the right";
    EXPECT_GE(inkLeft - ringLeft, 2);
    EXPECT_GE(ringRight - inkRight, 2);
}

} // namespace
