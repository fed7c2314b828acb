#include "platform/gui/QVPlainText.h"

#include "platform/QVPath.h"

#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QTextDocument>
#include <QToolTip>
#include <gtest/gtest.h>

#include <string>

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

// A name of any length shows in a tooltip no wider than the screen (nor
// 600 pixels): its text is broken onto lines that each fit, measured as the
// tooltip draws them, and every character is still there, in order, shown
// as plain text.
TEST(QVPlainTextTest, ToolTipOfALongNameFitsTheScreenAndKeepsEveryCharacter)
{
    const QString longName = QString(1000, QLatin1Char('W'));
    QString longWords;
    for (int word = 0; word < 120; ++word)
        longWords += QStringLiteral("holiday ");
    const struct {
        const char *what;
        QString name;
        QString shown;
        bool oneLine;
        bool wordsWhole = false;
    } cases[] = {
        {"short name", QStringLiteral("Photos 2024"), QStringLiteral("Photos 2024"), true},
        {"1000 characters without spaces", longName, longName, false},
        {"long name with spaces", longWords, longWords, false, true},
        {"line feed", QStringLiteral("two\nlines"), QStringLiteral("two\u240Alines"), true},
        {"not UTF-8", QVDisplayString(std::string("caf\xe9 \xff\xfe")), QStringLiteral("caf\uFFFD \uFFFD\uFFFD"),
         true},
        {"looks like markup", QStringLiteral("<b>bold</b> &amp; <br>") + longName,
         QStringLiteral("<b>bold</b> &amp; <br>") + longName, false},
    };
    const QFontMetricsF metrics(QToolTip::font());
    const qreal width = QVToolTipTextWidth();
    const QScreen *screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    EXPECT_LE(width, qMin(600, screen->availableGeometry().width()));
    QWidget anchor;
    anchor.show();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const QString tip = QVPlainToolTip(c.name);
        QTextDocument document;
        document.setHtml(tip);
        const QStringList lines = document.toPlainText().split(QLatin1Char('\n'));
        EXPECT_EQ(lines.size() == 1, c.oneLine) << lines.size() << " lines";
        EXPECT_EQ(lines.join(QString()), c.shown);
        for (const QString &line : lines)
            EXPECT_LE(metrics.horizontalAdvance(line), width) << line.toStdString();
        if (c.wordsWhole) {
            for (qsizetype index = 0; index + 1 < lines.size(); ++index)
                EXPECT_TRUE(lines[index].endsWith(QLatin1Char(' '))) << lines[index].toStdString();
        }

        QToolTip::showText(screen->availableGeometry().topLeft(), tip, &anchor);
        QWidget *label = nullptr;
        for (QWidget *widget : QApplication::topLevelWidgets())
            if (widget->inherits("QTipLabel") && widget->isVisible())
                label = widget;
        ASSERT_NE(label, nullptr);
        EXPECT_LE(label->width(), qMin(600, screen->availableGeometry().width()));
        QToolTip::hideText();
    }
}

} // namespace
