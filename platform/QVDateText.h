#pragma once
// Dates for people to read, as the desktop's locale writes them.

#include <QString>

// The locale's medium date and short time in the local time zone: "Dec 12,
// 2024, 3:04 PM" in American English, "12.12.2024, 15:04" in German. The
// locale is Qt's default locale (QLocale()). Safe to call from any thread.
QString QVMediumDateShortTimeText(double secondsSince1970);
