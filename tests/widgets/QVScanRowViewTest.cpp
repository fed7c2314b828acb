/*
 * Tests the scan lists' row view, first through its pure geometry and colour functions, then in
 * real QVKeyTableViews whose viewports are grabbed and sampled against a black base. The table
 * checks cover four things: the rounded blue selection is drawn instead of the style highlight;
 * with three or more columns it ends in the gutter; the current row is outlined only while the
 * table has focus; and selected cells keep their own text colour. Every table uses 23-pixel rows
 * without headers, so row r spans y 23r to 23r + 22.
 */
#include "widgets/QVKeyTableView.h"
#include "widgets/QVScanRowView.h"

#include <QHeaderView>
#include <QImage>
#include <QStandardItemModel>
#include <QTest>
#include <gtest/gtest.h>

namespace {

TEST(QVScanRowViewTest, SelectionStopsInTheGutterOnlyWithThreeColumnsOrMore)
{
    // Row 2 of a 350-wide table: the selection is inset 2 at the sides and 1.5 at top and bottom,
    // giving 346×20 at (2, 47.5); with three columns it ends 18 past the last column's left, 302 +
    // 18 = 320, width 318; at 340 the end would pass 348, so the full width stays; at −40 it would
    // be left of 2, so the width is 0.
    const QRectF row(0, 46, 350, 23);
    const struct {
        const char *name;
        int columns;
        qreal lastColumnLeft;
        QRectF expected;
    } cases[] = {
        {"two columns: the full inset width", 2, 190, QRectF(2, 47.5, 346, 20)},
        {"three columns: 18 into the gutter", 3, 302, QRectF(2, 47.5, 318, 20)},
        {"four columns", 4, 250, QRectF(2, 47.5, 266, 20)},
        {"a gutter too near the edge to cut", 3, 340, QRectF(2, 47.5, 346, 20)},
        {"a gutter left of the row", 3, -40, QRectF(2, 47.5, 0, 20)},
    };
    for (const auto &c : cases)
        EXPECT_EQ(QVScanRowView::selectionRect(row, c.columns, c.lastColumnLeft), c.expected) << c.name;
    // The focus outline's centre line: 1.25 around the selection, so its
    // 1.5-pixel pen ends on the row's edges; nothing where no selection fits.
    const struct {
        const char *name;
        int columns;
        qreal lastColumnLeft;
        QRectF expected;
    } focusCases[] = {
        {"two columns: on the row's edges", 2, 190, QRectF(0.75, 46.75, 348.5, 21.5)},
        {"three columns: around the selection's end in the gutter", 3, 302, QRectF(0.75, 46.75, 320.5, 21.5)},
        {"a gutter left of the row", 3, -40, QRectF()},
    };
    for (const auto &c : focusCases)
        EXPECT_EQ(QVScanRowView::focusRect(row, c.columns, c.lastColumnLeft), c.expected) << c.name;
    const QColor color = QVScanRowView::selectionColor();
    EXPECT_NEAR(color.redF(), 0.12, 1e-3);
    EXPECT_NEAR(color.greenF(), 0.42, 1e-3);
    EXPECT_NEAR(color.blueF(), 0.82, 1e-3);
    EXPECT_NEAR(color.alphaF(), 0.52, 1e-3);
}

// Whether a pixel shows the blue selection over the black base.
bool isSelectionBlue(const QColor &pixel)
{
    // Over black, the 0.52-alpha selection colour gives a blue of about 0.82 × 0.52 × 255 ≈ 109
    // and a red of about 16, so both tests pass; a black or grey pixel fails the second.
    return pixel.blue() > 70 && pixel.blue() > pixel.red() + 50;
}

// A table of 23-pixel rows without headers that selects whole rows and
// draws the selection with the scan lists' row view.
void setUpRowSelectionTable(QVKeyTableView &table, QAbstractItemModel &model)
{
    table.setModel(&model);
    // The table takes ownership of the row view.
    table.setRowView(std::make_unique<QVScanRowView>());
    table.setSelectionBehavior(QAbstractItemView::SelectRows);
    table.horizontalHeader()->hide();
    table.verticalHeader()->hide();
    // Setting the default section size still applies with the header hidden, which fixes the
    // 23-pixel rows.
    table.verticalHeader()->setDefaultSectionSize(23);
}

TEST(QVScanRowViewTest, TableDrawsTheRoundedSelectionInsteadOfTheStyleHighlight)
{
    const struct {
        const char *name;
        QList<int> widths;
        int sampleX;
        bool blueAtSample;
    } cases[] = {
        {"two columns: selection reaches the right end", {190, 160}, 345, true},
        {"three columns: selection reaches into the gutter", {190, 112, 48}, 312, true},
        {"three columns: the rest of the gutter stays clear", {190, 112, 48}, 330, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QStandardItemModel model(4, int(c.widths.size()));
        QVKeyTableView table;
        setUpRowSelectionTable(table, model);
        table.setShowGrid(false);
        table.setFrameShape(QFrame::NoFrame);
        // Without scroll bars the viewport keeps the full 350-pixel width, which the sample
        // columns assume.
        table.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        table.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        QPalette palette = table.palette();
        palette.setColor(QPalette::Base, Qt::black);
        table.setPalette(palette);
        for (int column = 0; column < c.widths.size(); ++column)
            table.setColumnWidth(column, c.widths[column]);
        table.resize(350, 120);
        table.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&table));
        table.selectRow(1);
        // The selection alone: no focus outline around it.
        table.clearFocus();
        const QImage image = table.viewport()->grab().toImage();
        // The middle of row 1, which spans y 23 to 45.
        const int y = 23 + 11;
        // Inside the selection, away from the corners.
        EXPECT_TRUE(isSelectionBlue(image.pixelColor(100, y))) << image.pixelColor(100, y).name().toStdString();
        EXPECT_EQ(isSelectionBlue(image.pixelColor(c.sampleX, y)), c.blueAtSample);
        // The inset: the first pixel column and the unselected rows stay clear.
        EXPECT_FALSE(isSelectionBlue(image.pixelColor(0, y)));
        EXPECT_FALSE(isSelectionBlue(image.pixelColor(100, 11)));
        EXPECT_FALSE(isSelectionBlue(image.pixelColor(100, 46 + 11)));
        // No selection without selecting.
        table.setSelectionMode(QAbstractItemView::NoSelection);
        const QImage unselectable = table.viewport()->grab().toImage();
        EXPECT_FALSE(isSelectionBlue(unselectable.pixelColor(100, y)));
    }
}

// While the table has the keyboard focus its current row is outlined,
// selected or not; without the focus, nothing marks it.
TEST(QVScanRowViewTest, TheCurrentRowIsOutlinedWhileTheTableHasTheFocus)
{
    QStandardItemModel model(4, 3);
    QVKeyTableView table;
    setUpRowSelectionTable(table, model);
    table.setShowGrid(false);
    table.setFrameShape(QFrame::NoFrame);
    QPalette palette = table.palette();
    palette.setColor(QPalette::Base, Qt::black);
    table.setPalette(palette);
    for (int column = 0; column < 3; ++column)
        table.setColumnWidth(column, QList<int>{190, 112, 48}[column]);
    table.resize(350, 120);
    table.show();
    table.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&table));
    // NoUpdate makes row 2 current without selecting it, so any blue there comes from the outline
    // alone.
    table.selectionModel()->setCurrentIndex(model.index(2, 0), QItemSelectionModel::NoUpdate);
    const int top = 2 * 23; // the outline's upper edge, the row's first pixel line
    const auto outlined = [&](bool focused) {
        if (focused)
            table.setFocus();
        else
            table.clearFocus();
        const QImage image = table.viewport()->grab().toImage();
        // The outline must be blue on the row's top line, y 46, while the row's middle, y 57,
        // stays unfilled.
        return isSelectionBlue(image.pixelColor(100, top)) && !isSelectionBlue(image.pixelColor(100, 2 * 23 + 11));
    };
    EXPECT_TRUE(outlined(true));
    EXPECT_FALSE(outlined(false));
}

TEST(QVScanRowViewTest, SelectedCellsKeepTheirOwnTextColour)
{
    QStandardItemModel model(3, 2);
    for (int row = 0; row < 3; ++row) {
        // Solid block glyphs give plenty of ink pixels to count.
        auto *item = new QStandardItem(QStringLiteral("████████"));
        item->setForeground(QColor(Qt::red));
        model.setItem(row, 1, item);
    }
    QVKeyTableView table;
    setUpRowSelectionTable(table, model);
    table.setColumnWidth(0, 50);
    table.setColumnWidth(1, 150);
    table.resize(220, 100);
    table.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&table));
    table.selectRow(1);
    const QImage image = table.viewport()->grab().toImage();
    int redPixels = 0;
    // Scans all of column 1 (x 50 to 199) within row 1 (y 23 to 45) and counts strongly red
    // pixels.
    for (int x = 50; x < 200; ++x)
        for (int y = 23; y < 46; ++y) {
            const QColor pixel = image.pixelColor(x, y);
            redPixels += pixel.red() > 200 && pixel.green() < 80 && pixel.blue() < 120;
        }
    EXPECT_GT(redPixels, 50) << "the selected row's text is drawn in its own colour";
}

} // namespace
