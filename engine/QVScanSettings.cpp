#include "engine/QVScanSettings.h"

#include "platform/QVPackage.h"
#include "platform/QVPath.h"
#include "platform/QVUserDefaults.h"

#include <QStringList>

namespace {

std::vector<std::string> pathsFromStrings(const QStringList &strings)
{
    std::vector<std::string> result;
    result.reserve(size_t(strings.size()));
    for (const QString &string : strings)
        result.push_back(QVPathFromUserText(string));
    return result;
}

bool isXcodeArchiveName(std::string_view name)
{
    const std::string extension = QVPathExtension(name);
    if (extension.size() != 9)
        return false;
    for (size_t i = 0; i < extension.size(); ++i) {
        const char c = extension[i];
        const char lower = (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
        if (lower != "xcarchive"[i])
            return false;
    }
    return true;
}

} // namespace

QVScanSettings QVScanSettings::read(const QVUserDefaults &defaults)
{
    QVScanSettings settings;
    const QString skipKey = QString::fromLatin1(QVSkipApplicationBundlesAndPackagesKey);
    // Never registered and never set: the setting's own default (on).
    if (defaults.objectForKey(skipKey).isValid())
        settings.skipPackages = defaults.boolForKey(skipKey);
    settings.excludedPaths = defaults.pathArrayForKey(QString::fromLatin1(QVExcludedPathsKey));
    settings.excludedPatterns
        = pathsFromStrings(defaults.stringArrayForKey(QString::fromLatin1(QVExcludedFilePatternsKey)));
    return settings;
}

QVariantMap QVScanSettings::registeredDefaults()
{
    return {
        {QString::fromLatin1(QVSkipApplicationBundlesAndPackagesKey), true},
        {QString::fromLatin1(QVExcludedPathsKey), QStringList()},
        {QString::fromLatin1(QVExcludedFilePatternsKey), QStringList()},
    };
}

bool QVScanSettings::leavesOutPackage(std::string_view folderName) const
{
    return skipPackages && QVIsPackageName(folderName) && !isXcodeArchiveName(folderName);
}
