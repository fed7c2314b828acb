#include "platform/gui/QVReduceMotion.h"
#include "widgets/QVMarqueeDelegate.h"
#include "widgets/QVMarqueeTextField.h"

#include "support/QVTestSupport.h"

#include <QHeaderView>
#include <QStandardItemModel>
#include <QTableView>
#include <QTest>
#include <gtest/gtest.h>

namespace {

const QString longName = QStringLiteral("●  a very long file name that cannot fit in a narrow label.mov");
const QString shortName = QStringLiteral("●  a.txt");

class MotionOverride {
public:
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
        MotionOverride motion(c.reduceMotion);
        QVMarqueeTextField field;
        field.setText(c.text);
        field.resize(120, 23);
        field.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&field));
        field.startMarquee();
        EXPECT_EQ(field.isMarqueeRunning(), c.scrolls);
        EXPECT_EQ(field.marqueeOffset(), 0.0);
        if (c.scrolls) {
            EXPECT_GT(field.marqueeMaximumOffset(), 0.0);
            // After the first rest the name moves.
            EXPECT_TRUE(qvtest::spinUntil([&field] { return field.marqueeOffset() > 0; }, std::chrono::seconds(10)));
        }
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
    EXPECT_FALSE(field.isMarqueeRunning());
}

TEST(QVMarqueeScrollingTest, ListScrollsOneCellAtATimeAndStopsWhenItsRowGoes)
{
    MotionOverride motion(false);
    QStandardItemModel model;
    model.appendRow(new QStandardItem(longName));
    model.appendRow(new QStandardItem(longName));
    model.appendRow(new QStandardItem(shortName));
    QTableView table;
    table.setModel(&model);
    auto *delegate = new QVMarqueeDelegate(&table);
    table.setItemDelegate(delegate);
    table.horizontalHeader()->hide();
    table.setColumnWidth(0, 140);
    table.resize(200, 120);
    table.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&table));

    delegate->startMarquee(model.index(2, 0));
    EXPECT_FALSE(delegate->isMarqueeRunning()) << "a name that fits";
    delegate->startMarquee(model.index(0, 0));
    EXPECT_TRUE(delegate->isMarqueeRunning());
    delegate->startMarquee(model.index(1, 0));
    EXPECT_EQ(delegate->marqueeIndex(), model.index(1, 0));
    EXPECT_TRUE(qvtest::spinUntil([delegate] { return delegate->marqueeOffset() > 0; }, std::chrono::seconds(10)));
    model.removeRow(1);
    EXPECT_TRUE(qvtest::spinUntil([delegate] { return !delegate->isMarqueeRunning(); }, std::chrono::seconds(5)));
    EXPECT_EQ(delegate->marqueeOffset(), 0.0);
    {
        MotionOverride reduced(true);
        delegate->startMarquee(model.index(0, 0));
        EXPECT_FALSE(delegate->isMarqueeRunning()) << "motion reduced";
    }
}

} // namespace
