#include "appearance/QVApplicationStyle.h"

#include <QHeaderView>
#include <QImage>
#include <QPainter>
#include <QPushButton>
#include <QStandardItemModel>
#include <QStyleFactory>
#include <QStyleOptionHeader>
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <utility>

namespace {

constexpr QSize sectionSize(120, 24);

// The first and last columns in which two pictures of one size differ:
// where a title drawn into one of them landed.
std::optional<std::pair<int, int>> differingColumns(const QImage &a, const QImage &b)
{
    std::optional<std::pair<int, int>> columns;
    for (int x = 0; x < a.width(); ++x) {
        for (int y = 0; y < a.height(); ++y) {
            if (a.pixel(x, y) == b.pixel(x, y))
                continue;
            if (!columns)
                columns = std::make_pair(x, x);
            columns->second = x;
            break;
        }
    }
    return columns;
}

// The header section of `title` as `style` draws it.
QImage drawnSection(QStyle &style, const QString &title, Qt::Alignment alignment)
{
    QImage image(sectionSize, QImage::Format_ARGB32);
    image.fill(Qt::black);
    QStyleOptionHeader option;
    option.rect = QRect(QPoint(0, 0), sectionSize);
    option.text = title;
    option.textAlignment = alignment | Qt::AlignVCenter;
    option.state = QStyle::State_Enabled | QStyle::State_Horizontal;
    option.orientation = Qt::Horizontal;
    option.position = QStyleOptionHeader::Middle;
    option.palette = style.standardPalette();
    option.fontMetrics = QFontMetrics(QFont());
    QPainter painter(&image);
    style.drawControl(QStyle::CE_Header, &option, &painter);
    return image;
}

// The first and last columns where the title changed the picture: where its
// text was drawn.
std::optional<std::pair<int, int>> textColumns(QStyle &style, const QString &title, Qt::Alignment alignment)
{
    const QImage withTitle = drawnSection(style, title, alignment);
    const QImage empty = drawnSection(style, QString(), alignment);
    return differingColumns(withTitle, empty);
}

TEST(QVApplicationStyle, HeaderTitlesKeepTheCellsInsetFromEitherEdge)
{
    const std::unique_ptr<QStyle> fusion(QStyleFactory::create(QStringLiteral("Fusion")));
    ASSERT_TRUE(fusion);
    QVApplicationStyle style;
    const int inset = QVApplicationStyle::headerTextInset;
    struct {
        Qt::Alignment alignment;
        int shift; // how far the title moves against plain Fusion
    } cases[] = {
        {Qt::AlignLeft, inset},
        {Qt::AlignRight, -inset},
        {Qt::AlignHCenter, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(int(c.alignment));
        const auto plain = textColumns(*fusion, QStringLiteral("Share"), c.alignment);
        const auto inseted = textColumns(style, QStringLiteral("Share"), c.alignment);
        ASSERT_TRUE(plain && inseted);
        EXPECT_EQ(inseted->first, plain->first + c.shift);
        EXPECT_EQ(inseted->second, plain->second + c.shift);
    }
    const auto right = textColumns(style, QStringLiteral("Share"), Qt::AlignRight);
    EXPECT_LT(right->second, sectionSize.width() - inset);
}

TEST(QVApplicationStyle, AHeaderAsksForRoomForItsTitleAndBothInsets)
{
    const std::unique_ptr<QStyle> fusion(QStyleFactory::create(QStringLiteral("Fusion")));
    QVApplicationStyle style;
    QStandardItemModel model(0, 1);
    model.setHorizontalHeaderItem(0, new QStandardItem(QStringLiteral("Modification date")));
    QHeaderView plainHeader(Qt::Horizontal);
    plainHeader.setStyle(fusion.get());
    plainHeader.setModel(&model);
    QHeaderView header(Qt::Horizontal);
    header.setStyle(&style);
    header.setModel(&model);
    EXPECT_EQ(header.sectionSizeHint(0), plainHeader.sectionSizeHint(0) + 2 * QVApplicationStyle::headerTextInset);
}

// The first and last columns where a button's title is drawn: where the
// button at its own size hint differs from the same button without a title.
std::optional<std::pair<int, int>> titleColumns(QStyle &style, const QString &title, QSize *hint)
{
    QPushButton button(title);
    button.setStyle(&style);
    *hint = button.sizeHint();
    button.resize(*hint);
    const QImage withTitle = button.grab().toImage();
    button.setText(QString());
    button.resize(*hint);
    const QImage empty = button.grab().toImage();
    return differingColumns(withTitle, empty);
}

// A push button asks for room enough that a long title keeps clear of its
// frame on both sides; a short one keeps Fusion's width, so rows and
// footers of short buttons do not grow.
TEST(QVApplicationStyle, PushButtonTitlesKeepClearOfTheFrame)
{
    const std::unique_ptr<QStyle> fusion(QStyleFactory::create(QStringLiteral("Fusion")));
    QVApplicationStyle style;
    const struct {
        const char *title;
        bool keepsFusionWidth;
    } cases[] = {
        {"Review Selected Files", false},
        {"Open Cleanup Recommendations", false},
        {"Open Scan Folder", false},
        {"Close", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.title);
        QSize hint;
        const auto columns = titleColumns(style, QString::fromUtf8(c.title), &hint);
        ASSERT_TRUE(columns) << "no title drawn";
        // Glyphs may start a pixel or two inside their advance.
        const int clearance = QVApplicationStyle::pushButtonTitleInset - 2;
        EXPECT_GE(columns->first, clearance);
        EXPECT_LT(columns->second, hint.width() - clearance);
        QPushButton plain(QString::fromUtf8(c.title));
        plain.setStyle(fusion.get());
        EXPECT_EQ(hint.height(), plain.sizeHint().height());
        EXPECT_EQ(hint.width() == plain.sizeHint().width(), c.keepsFusionWidth)
            << hint.width() << " against " << plain.sizeHint().width();
    }
}

} // namespace
