#include "reports/QVExportFormat.h"

#include <array>

namespace {

struct FormatEntry {
    const char *title;
    const char *extension;
};

constexpr std::array<FormatEntry, 3> formats = {{
    {"CSV spreadsheet", "csv"},
    {"JSON data", "json"},
    {"PDF summary", "pdf"},
}};

const FormatEntry &entryOf(QVExportFormat format)
{
    return formats[size_t(format)];
}

// The name without its extension when that is one of the export formats'.
QString withoutExportExtension(const QString &name)
{
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // A dot that starts the name begins a hidden name, not an extension.
    if (dot <= 0)
        return name;
    const QString extension = name.mid(dot + 1);
    for (const FormatEntry &entry : formats) {
        if (extension.compare(QLatin1String(entry.extension), Qt::CaseInsensitive) == 0)
            return name.left(dot);
    }
    return name;
}

} // namespace

QString QVExportFormatTitle(QVExportFormat format)
{
    return QString::fromLatin1(entryOf(format).title);
}

QString QVExportFormatExtension(QVExportFormat format)
{
    return QString::fromLatin1(entryOf(format).extension);
}

QString QVExportFileName(const QString &name, QVExportFormat format)
{
    QString base = withoutExportExtension(name);
    if (base.isEmpty())
        base = QStringLiteral("Quorvane Report");
    return base + QLatin1Char('.') + QVExportFormatExtension(format);
}
