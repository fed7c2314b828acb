#pragma once
// Dates as the reports and the scan history show them: the user's locale's
// medium date style with its short time style ("Dec 12, 2024, 3:04 PM" in
// American English, "12.12.2024, 15:04" in German), in the local time
// zone. Qt's own formats have no medium style, so ICU (which Qt itself
// uses) writes them. Thread-safe.

#include <QString>

class QLocale;

// `secondsSince1970` in the medium date and short time style of the
// current locale (QLocale()).
QString QVFormatMediumDateShortTime(double secondsSince1970);
// The same in `locale`'s style.
QString QVFormatMediumDateShortTime(double secondsSince1970, const QLocale &locale);
