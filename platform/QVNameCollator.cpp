#include "platform/QVNameCollator.h"

#include <QCollator>
#include <QString>

#include <cstring>

static QCollator &threadCollator()
{
    thread_local QCollator collator = [] {
        // The C locale has no collation rules (and no numeric mode): fall
        // back to English ones then.
        QLocale locale = QLocale::system();
        if (locale.language() == QLocale::C)
            locale = QLocale(QLocale::English, QLocale::UnitedStates);
        QCollator c{locale};
        c.setNumericMode(true);
        c.setCaseSensitivity(Qt::CaseInsensitive);
        return c;
    }();
    return collator;
}

static int compareBytes(std::string_view a, std::string_view b)
{
    const int c = a.compare(b);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

int QVCompareNames(std::string_view a, std::string_view b)
{
    if (a == b)
        return 0;
    const int collated = threadCollator().compare(QString::fromUtf8(a.data(), qsizetype(a.size())),
                                                  QString::fromUtf8(b.data(), qsizetype(b.size())));
    if (collated != 0)
        return collated < 0 ? -1 : 1;
    return compareBytes(a, b);
}
