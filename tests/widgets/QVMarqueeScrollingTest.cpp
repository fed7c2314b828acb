/*
 * Tests that the marquee field and the list's marquee delegate scroll a name only when it is cut
 * off and reduced motion is off, and that they stop when hidden, when another cell starts or when
 * the running row is removed. A resting list cell must draw a too-long name shortened in the
 * middle with an ellipsis. Each test fixes the reduce-motion setting through MotionOverride and
 * shows a real widget, waiting for it to be exposed before starting the marquee. Checks on
 * movement poll with qvtest::spinUntil under a timeout, because the offset stays at zero through
 * the first rest.
 */
#include "platform/gui/QVReduceMotion.h"
#include "widgets/QVMarqueeDelegate.h"
#include "widgets/QVMarqueeTextField.h"

#include "support/QVTestSupport.h"

#include <QHeaderView>
#include <QPaintEngine>
#include <QPainter>
#include <QStyleOptionViewItem>
#include <QStandardItemModel>
#include <QTableView>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Overflows the 120-pixel field and the 140-pixel column, while shortName fits both; each starts
// with a marker and two spaces, which QVMarqueeText splits off as the prefix, so only the rest
// counts as the name.
const QString longName = QStringLiteral("●  a very long file name that cannot fit in a narrow label.mov");
const QString shortName = QStringLiteral("●  a.txt");

// A paint device that keeps the texts drawn on it, in order.
class TextRecorder final : public QPaintDevice {
public:
    // engine_ is mutable so this const override can hand it out; every painter opened on this
    // device draws through the same engine, which keeps what it records.
    QPaintEngine *paintEngine() const override { return &engine_; }
    const QStringList &texts() const { return engine_.texts; }

protected:
    // Fixed metrics give the painter a 400×100 device at 96 dpi and 32-bit depth; any other metric
    // goes to the base class.
    int metric(PaintDeviceMetric metric) const override
    {
        switch (metric) {
        case PdmWidth:
            return 400;
        case PdmHeight:
            return 100;
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY:
            return 96;
        case PdmDepth:
            return 32;
        default:
            return QPaintDevice::metric(metric);
        }
    }

private:
    struct Engine final : QPaintEngine {
        Engine() : QPaintEngine(AllFeatures) {}
        bool begin(QPaintDevice *) override { return true; }
        bool end() override { return true; }
        void updateState(const QPaintEngineState &) override {}
        void drawPixmap(const QRectF &, const QPixmap &, const QRectF &) override {}
        // Only text is recorded, appended in draw order; pixmaps and state changes are dropped.
        void drawTextItem(const QPointF &, const QTextItem &item) override { texts << item.text(); }
        Type type() const override { return User; }
        QStringList texts;
    };
    mutable Engine engine_;
};

// A list of `names` in a column 140 pixels wide whose cells a marquee
// delegate draws, on screen.
struct NameList {
    explicit NameList(const QStringList &names)
    {
        // Rows are appended in order, so row i holds names[i].
        for (const QString &name : names)
            model.appendRow(new QStandardItem(name));
        table.setModel(&model);
        // Parented to the table, so the table deletes the delegate.
        delegate = new QVMarqueeDelegate(&table);
        table.setItemDelegate(delegate);
        table.horizontalHeader()->hide();
        table.setColumnWidth(0, 140);
        table.resize(200, 120);
        table.show();
    }
    QModelIndex index(int row) const { return model.index(row, 0); }

    // Declared before table, so the model is destroyed after the view that uses it.
    QStandardItemModel model;
    QTableView table;
    QVMarqueeDelegate *delegate = nullptr;
};

class MotionOverride {
public:
    // Sets the override for this object's lifetime; the destructor passes nullopt to clear it so
    // later cases see the platform setting again.
    explicit MotionOverride(bool reduce) { QVSetReduceMotionOverride(reduce); }
    ~MotionOverride() { QVSetReduceMotionOverride(std::nullopt); }
};

TEST(QVMarqueeScrollingTest, LabelScrollsOnlyACutOffNameAndOnlyWithMotionAllowed)
{
    const struct {
        const char *name;
        QString text;
        bool reduceMotion;
        bool scrolls;
    } cases[] = {
        {"a cut-off name", longName, false, true},
        {"a name that fits", shortName, false, false},
        {"a cut-off name with motion reduced", longName, true, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Scoped to one iteration, so each case starts with its own setting.
        MotionOverride motion(c.reduceMotion);
        QVMarqueeTextField field;
        field.setText(c.text);
        field.resize(120, 23);
        field.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&field));
        field.startMarquee();
        EXPECT_EQ(field.isMarqueeRunning(), c.scrolls);
        // Even when scrolling starts, the offset begins at 0 because the marquee rests first.
        EXPECT_EQ(field.marqueeOffset(), 0.0);
        if (c.scrolls) {
            EXPECT_GT(field.marqueeMaximumOffset(), 0.0);
            // After the first rest the name moves.
            EXPECT_TRUE(qvtest::spinUntil([&field] { return field.marqueeOffset() > 0; }, std::chrono::seconds(10)));
        }
        // Whatever the case, the field must end stopped with offset and maximum offset both 0.
        field.stopMarquee(true);
        EXPECT_FALSE(field.isMarqueeRunning());
        EXPECT_EQ(field.marqueeOffset(), 0.0);
        EXPECT_EQ(field.marqueeMaximumOffset(), 0.0);
    }
}

TEST(QVMarqueeScrollingTest, LabelStopsWhenHidden)
{
    MotionOverride motion(false);
    QVMarqueeTextField field;
    field.setText(longName);
    field.resize(120, 23);
    field.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&field));
    field.startMarquee();
    ASSERT_TRUE(field.isMarqueeRunning());
    field.hide();
    // Hiding alone must stop the marquee, with no call to stopMarquee.
    EXPECT_FALSE(field.isMarqueeRunning());
}

TEST(QVMarqueeScrollingTest, ListScrollsOneCellAtATimeAndStopsWhenItsRowGoes)
{
    MotionOverride motion(false);
    NameList list({longName, longName, shortName});
    QStandardItemModel &model = list.model;
    QVMarqueeDelegate *delegate = list.delegate;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&list.table));

    // Row 2 holds the short name, so nothing starts; starting row 1 after row 0 must move the
    // single marquee to row 1.
    delegate->startMarquee(model.index(2, 0));
    EXPECT_FALSE(delegate->isMarqueeRunning()) << "a name that fits";
    delegate->startMarquee(model.index(0, 0));
    EXPECT_TRUE(delegate->isMarqueeRunning());
    delegate->startMarquee(model.index(1, 0));
    EXPECT_EQ(delegate->marqueeIndex(), model.index(1, 0));
    EXPECT_TRUE(qvtest::spinUntil([delegate] { return delegate->marqueeOffset() > 0; }, std::chrono::seconds(10)));
    // Removing the running row must stop the marquee within 5 s and reset its offset.
    model.removeRow(1);
    EXPECT_TRUE(qvtest::spinUntil([delegate] { return !delegate->isMarqueeRunning(); }, std::chrono::seconds(5)));
    EXPECT_EQ(delegate->marqueeOffset(), 0.0);
    {
        // Inner scope: reduced motion ends here, before the outer override ends.
        MotionOverride reduced(true);
        delegate->startMarquee(model.index(0, 0));
        EXPECT_FALSE(delegate->isMarqueeRunning()) << "motion reduced";
    }
}

// A list cell whose name does not fit shows it shortened in the middle
// with an ellipsis while it rests, within the name's room, and whole while
// it scrolls; a name that fits is drawn whole.
TEST(QVMarqueeScrollingTest, AListCellShortensANameTooLongWithAnEllipsisWhileItRests)
{
    MotionOverride motion(false);
    NameList list({longName, shortName});
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&list.table));

    // Paints one cell through the delegate onto a TextRecorder; the marker is drawn first and the
    // name second, so index 1 is the name, and value(1) gives an empty string if nothing was
    // drawn.
    const auto namesDrawn = [&list](int row) {
        TextRecorder device;
        QPainter painter(&device);
        QStyleOptionViewItem option;
        option.initFrom(&list.table);
        option.rect = list.table.visualRect(list.index(row));
        list.delegate->paint(&painter, option, list.index(row));
        painter.end();
        return device.texts();
    };
    const QString name = QVMarqueeText::filename(longName);
    const QStringList resting = namesDrawn(0);
    ASSERT_EQ(resting.size(), 2) << "the marker and the name";
    EXPECT_TRUE(resting[1].contains(QChar(0x2026))) << resting[1].toStdString();
    // Keeping the first and last three characters shows the ellipsis replaced the middle.
    EXPECT_TRUE(resting[1].startsWith(name.left(3)) && resting[1].endsWith(name.right(3)));
    const QFont font = list.table.font();
    const QRectF text = QVMarqueeDelegate::textRect(list.table.visualRect(list.index(0)));
    // The shortened name must fit the cell's text rect minus the prefix width.
    EXPECT_LE(QFontMetricsF(font).horizontalAdvance(resting[1]),
              text.width() - QVMarqueeText::prefixWidth(longName, font));
    EXPECT_EQ(namesDrawn(1).value(1), QVMarqueeText::filename(shortName));

    list.delegate->startMarquee(list.index(0));
    ASSERT_TRUE(list.delegate->isMarqueeRunning());
    EXPECT_EQ(namesDrawn(0).value(1), name) << "scrolling, the name is whole";
}

} // namespace
