#include "platform/QVDateFormat.h"

#include <QLocale>
#include <QRegularExpression>
#include <gtest/gtest.h>

// Noon UTC of 12 December 2024 is the 12th in every time zone within 11
// hours of UTC: the date part reads the same wherever the test runs.
TEST(QVDateFormat, MediumDateWithShortTimeInTheLocalesStyle)
{
    const double noon = 1734004800;
    const struct {
        const char *locale;
        const char *pattern;
    } cases[] = {
        {"en_US", "^Dec 12, 2024, \\d{1,2}:\\d\\d\\W(AM|PM)$"},
        {"de_DE", "^12\\.12\\.2024, \\d\\d:\\d\\d$"},
        {"fr_FR", "^12 d\u00e9c\\. 2024, \\d\\d:\\d\\d$"},
    };
    for (const auto &c : cases) {
        const QString text = QVFormatMediumDateShortTime(noon, QLocale(QString::fromLatin1(c.locale)));
        EXPECT_TRUE(QRegularExpression(QString::fromUtf8(c.pattern)).match(text).hasMatch())
            << c.locale << ": " << text.toStdString();
    }
    // The minutes follow the date given.
    const QLocale german(QStringLiteral("de_DE"));
    const QString before = QVFormatMediumDateShortTime(noon, german);
    const QString later = QVFormatMediumDateShortTime(noon + 17 * 60, german);
    EXPECT_EQ((later.right(2).toInt() - before.right(2).toInt() + 60) % 60, 17);
}
