/*
 * Reads the three scan settings from a settings file into a QVScanSettings snapshot, and builds
 * the map of defaults registered for them. The skip flag is copied only when some value answers
 * for its key. Excluded paths go through the path-list reader, which keeps every byte, and
 * patterns go through the strict string-list reader, each then turned into a path.
 */
#include "settings/QVStoredScanSettings.h"

#include "platform/QVPath.h"
#include "settings/QVSettingsFile.h"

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

} // namespace

QVScanSettings QVReadScanSettings(const QVSettingsFile &defaults)
{
    QVScanSettings settings;
    const QString skipKey = QString::fromLatin1(QVSkipApplicationBundlesAndPackagesKey);
    // Never registered and never set: the setting's own default (on).
    if (defaults.objectForKey(skipKey).isValid())
        settings.skipPackages = defaults.boolForKey(skipKey);
    // A stored list holding any element that is neither text nor bytes yields no excluded paths at
    // all.
    settings.excludedPaths = defaults.pathArrayForKey(QString::fromLatin1(QVExcludedPathsKey));
    settings.excludedPatterns
        = pathsFromStrings(defaults.stringArrayForKey(QString::fromLatin1(QVExcludedFilePatternsKey)));
    return settings;
}

QVariantMap QVScanSettingsRegisteredDefaults()
{
    return {
        {QString::fromLatin1(QVSkipApplicationBundlesAndPackagesKey), true},
        {QString::fromLatin1(QVExcludedPathsKey), QStringList()},
        {QString::fromLatin1(QVExcludedFilePatternsKey), QStringList()},
    };
}
