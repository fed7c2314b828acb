/*
 * Maps each finder mode to the texts shown with it. Preset falls through every switch to a generic
 * text, and an override, where one is given, replaces the mode's own text.
 */
#include "cleanup/QVFeatureFilesMode.h"

QString QVFeatureFilesTexts::sheetTitle(QVFeatureFilesMode mode)
{
    switch (mode) {
    case QVFeatureFilesMode::BigFiles:
        return QStringLiteral("Find Big Files");
    case QVFeatureFilesMode::Search:
        return QStringLiteral("Search");
    case QVFeatureFilesMode::Duplicates:
        return QStringLiteral("Duplicate Files");
    case QVFeatureFilesMode::Recommendations:
        return QStringLiteral("Cleanup Recommendations");
    case QVFeatureFilesMode::Preset:
        break;
    }
    // Reached for Preset and for any value outside the enum.
    return QStringLiteral("Files");
}

QString QVFeatureFilesTexts::heading(QVFeatureFilesMode mode, const std::optional<QString> &category,
                                     const std::optional<QString> &headingOverride)
{
    // An override is used here even when it is empty, unlike in detail.
    if (headingOverride)
        return *headingOverride;
    // The Tools menu's finders are headed as their sheets are titled.
    if (mode != QVFeatureFilesMode::Preset)
        return sheetTitle(mode);
    // A preset list with the category "Videos" is headed "Videos Files".
    return category ? QStringLiteral("%1 Files").arg(*category) : QStringLiteral("Selected");
}

QString QVFeatureFilesTexts::detail(QVFeatureFilesMode mode, const QString &rootName,
                                    const std::optional<QString> &category,
                                    const std::optional<QString> &detailOverride)
{
    // An empty override is ignored here, so the mode's own line shows instead.
    if (detailOverride && !detailOverride->isEmpty())
        return *detailOverride;
    switch (mode) {
    case QVFeatureFilesMode::BigFiles:
        return QStringLiteral("The 500 largest files in %1 and its subfolders.").arg(rootName);
    case QVFeatureFilesMode::Search:
        return QStringLiteral("Search filenames in %1 and its subfolders. Wildcards such as *.jpg are supported.")
            .arg(rootName);
    case QVFeatureFilesMode::Duplicates:
        // The Duplicates and Recommendations lines don't name the folder, so rootName goes unused
        // for them.
        return QStringLiteral("Here is a list of files that look like duplicates.");
    case QVFeatureFilesMode::Recommendations:
        return QStringLiteral("Here are some suggested clean-ups and space reclaims:");
    case QVFeatureFilesMode::Preset:
        break;
    }
    // Without a category the line reads "Files categorised as this type in …", followed by the
    // folder's name.
    return QStringLiteral("Files categorised as %1 in %2 and its subfolders.")
        .arg(category.value_or(QStringLiteral("this type")), rootName);
}

QString QVFeatureFilesTexts::firstStatus(QVFeatureFilesMode mode)
{
    // Only Duplicates has a status of its own; every other mode shows the generic one.
    return mode == QVFeatureFilesMode::Duplicates ? QStringLiteral("Verifying duplicate contents\u2026")
                                                  : QStringLiteral("Finding files\u2026");
}
