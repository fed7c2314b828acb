// The cells of the tool and report tables, drawn into a real table.

#include "cleanup/QVTableCellView.h"

#include <QHeaderView>
#include <QImage>
#include <QStandardItemModel>
#include <QTableView>
#include <gtest/gtest.h>

namespace {

TEST(TableCellViewTest, AColumnKeepsItsCellViewAndEachColumnHasItsOwn)
{
    QTableView table;
    QStandardItemModel model(1, 2);
    table.setModel(&model);
    // A second call for the same column returns the same pointer rather than a new view, and that
    // pointer is the one the table uses for the column.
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
    // With headers, grid and frame gone and the base painted black, the white text is the only
    // bright ink in the cell.
    table.setShowGrid(false);
    table.setFrameShape(QFrame::NoFrame);
    QPalette palette = table.palette();
    palette.setColor(QPalette::Base, Qt::black);
    table.setPalette(palette);
    QStandardItemModel model(1, 1);
    // The embedded newline and the path, too long for a 160-pixel column, test both the single
    // line and the clipping to the insets.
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
    // Each bound starts at the opposite edge, so if no pixel counts as ink, inkLeft stays greater
    // than inkRight and the assertion below fails.
    int inkLeft = cell.right(), inkRight = cell.left(), inkTop = cell.bottom(), inkBottom = cell.top();
    for (int y = cell.top(); y <= cell.bottom(); ++y) {
        for (int x = cell.left(); x <= cell.right(); ++x) {
            // Gray above 128 separates white text from the black base; anti-aliased edges may fall
            // either side.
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
    // The ink's vertical middle must lie within 4 pixels of the 40-pixel row's centre.
    EXPECT_LE(std::abs((inkTop + inkBottom) / 2 - cell.center().y()), 4);
}

} // namespace
