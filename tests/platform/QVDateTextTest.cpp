#include "platform/QVDateText.h"

#include <QLocale>

#include <gtest/gtest.h>

namespace {

// Noon UTC on 12 December 2024: the same day in every time zone a test
// machine runs in.
constexpr double noonOfTheTwelfth = 1734004800;

// The locale's medium date and short time, for the locale Qt uses.
TEST(QVDateText, WritesTheLocalesMediumDateAndShortTime)
{
    const QLocale saved;
    const struct {
        const char *locale;
        const char *date;
    } cases[] = {
        {"en_US", "Dec 12, 2024, "},
        {"de_DE", "12.12.2024, "},
        {"fr_FR", "12 d\u00e9c. 2024, "},
    };
    for (const auto &c : cases) {
        QLocale::setDefault(QLocale(QString::fromLatin1(c.locale)));
        const QString text = QVMediumDateShortTimeText(noonOfTheTwelfth);
        EXPECT_TRUE(text.startsWith(QString::fromUtf8(c.date))) << c.locale << ": " << text.toStdString();
        EXPECT_TRUE(text.contains(QLatin1Char(':'))) << "with the time: " << text.toStdString();
    }
    // A locale change after the first use is followed.
    QLocale::setDefault(QLocale(QStringLiteral("en_US")));
    EXPECT_TRUE(QVMediumDateShortTimeText(noonOfTheTwelfth).startsWith(QStringLiteral("Dec 12, 2024")));
    QLocale::setDefault(saved);
}

} // namespace
