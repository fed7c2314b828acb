#include "platform/gui/QVPlainText.h"

#include <QLabel>
#include <gtest/gtest.h>

namespace {

TEST(QVPlainTextTest, ControlAndLineBreakingCharactersBecomeVisible)
{
    const struct {
        QString name;
        QString shown;
    } cases[] = {
        {QStringLiteral("a\nb\rc\td"), QStringLiteral("a\u240Ab\u240Dc\u2409d")},
        {QString(QChar(0)) + QStringLiteral("\x1b\x7f"), QStringLiteral("\u2400\u241B\u2421")},
        {QStringLiteral("a\u0085b\u2028c\u2029d"), QStringLiteral("a\u2424b\u2424c\u2424d")},
        // Everything else is the name itself: accents, markup, "&".
        {QStringLiteral("Café <b>&amp; ü"), QStringLiteral("Café <b>&amp; ü")},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(QVVisibleText(c.name), c.shown) << c.name.toStdString();
        // Shown on one line (a fallback font for the symbols may make that
        // line a little taller, never two lines tall).
        QLabel oneLine(QStringLiteral("x"));
        QLabel label(QVVisibleText(c.name));
        label.setTextFormat(Qt::PlainText);
        EXPECT_LT(label.sizeHint().height(), 2 * oneLine.sizeHint().height()) << c.name.toStdString();
    }
    // Characters outside the basic plane are kept whole.
    EXPECT_EQ(QVVisibleText(QStringLiteral("a😀 ")), QStringLiteral("a😀␤"));
}

TEST(QVPlainTextTest, ToolTipShowsMarkupAsText)
{
    const QString tip = QVPlainToolTip(QStringLiteral("<b>bold</b> & co\n"));
    EXPECT_TRUE(tip.contains(QStringLiteral("&lt;b&gt;bold&lt;/b&gt; &amp; co\u240A"))) << tip.toStdString();
    EXPECT_TRUE(Qt::mightBeRichText(tip)) << "read as rich text, so the escapes are undone on screen";
}

} // namespace
