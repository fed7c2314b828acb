/*
 * Computes the list the file-finder sheet starts from for one mode. It asks the scan data for that
 * mode's candidates, then drops files of size zero and excluded files and sorts the rest, keeping
 * the first error any query reported. Recommendations first pass a filter that keeps only
 * candidates the cleanup rules give a reason for and skips those inside a folder already taken.
 * Duplicate progress callbacks see the same tidying as the final list.
 */
#include "cleanup/QVFeatureFilesGathering.h"

#include "cleanup/QVCleanupReason.h"
#include "engine/QVNodeOrder.h"
#include "engine/QVScanData.h"
#include "platform/QVCancellationFlag.h"
#include "platform/QVPath.h"

namespace {

void keepFirstError(QVFeatureFilesGathered &gathered, const QVError &error)
{
    // Only the first real error is kept; later errors and null errors leave it unchanged.
    if (!error.isNull() && !gathered.error)
        gathered.error = error;
}

// Drops the empty and the excluded candidates, then sorts the rest.
void tidyCandidates(QVScanNodeList &files, const QVExcludedPaths &excluded)
{
    std::erase_if(files, [&excluded](const QVScanNodePtr &node) {
        // The exclusion test is skipped when nothing is excluded, which saves reading each node's
        // URL.
        return node->size() == 0 || (!excluded.isEmpty() && excluded.contains(node->url()));
    });
    QVSortNodesBySizeThenName(files);
}

} // namespace

QVFeatureFilesGathered QVFeatureFilesGathering::gather(QVFeatureFilesMode mode, const QVScanNodePtr &root,
                                                       const QVExcludedPaths &excluded,
                                                       const DuplicateProgress &progress,
                                                       const QVCancellationFlag &cancelled)
{
    QVFeatureFilesGathered gathered;
    // Without a root the result is empty and carries no error.
    if (!root)
        return gathered;
    QVError error;
    switch (mode) {
    case QVFeatureFilesMode::BigFiles:
        gathered.files = QVScanData::largestFiles(root, bigFilesLimit, &cancelled, &error);
        break;
    case QVFeatureFilesMode::Duplicates: {
        // What is shown while the check goes on leaves out what the final
        // list leaves out.
        const DuplicateProgress tidiedProgress = [&](const QVScanNodeList &found, const QVDuplicateGroups &groups,
                                                     bool finished) {
            if (!progress)
                return;
            // The callback gets a tidied copy; the list the scan reported is left untouched.
            QVScanNodeList shown = found;
            tidyCandidates(shown, excluded);
            progress(shown, groups, finished);
        };
        gathered.files = QVScanData::duplicates(root, &gathered.duplicateGroups, tidiedProgress, &cancelled, &error,
                                                &gathered.cut);
        break;
    }
    case QVFeatureFilesMode::Recommendations:
        recommendationsFromCandidates(
            QVScanData::cleanupCandidates(root, recommendationCandidatesLimit, &cancelled, &error), excluded,
            gathered);
        break;
    case QVFeatureFilesMode::Search:
        // Each search answers from the index; nothing is listed before.
        gathered.nameIndex = QVScanData::nameIndex(root, &cancelled, &error);
        break;
    case QVFeatureFilesMode::Preset:
        break;
    }
    keepFirstError(gathered, error);
    // Runs for every mode: it tidies the Recommendations list a second time and leaves the empty
    // Search and Preset lists empty.
    tidyCandidates(gathered.files, excluded);
    return gathered;
}

void QVFeatureFilesGathering::recommendationsFromCandidates(const QVScanNodeList &candidates,
                                                            const QVExcludedPaths &excluded,
                                                            QVFeatureFilesGathered &gathered)
{
    // The folders taken so far: a folder's size holds its contents', so it
    // comes before anything inside it.
    QVDeleteQueue::PathSet takenFolders;
    for (const QVScanNodePtr &candidate : candidates) {
        // Checked before each candidate, so with a limit of 500 the loop stops once the 500th
        // recommendation is pushed.
        if (gathered.files.size() == recommendationsLimit)
            break;
        // Standardized once here, so the exclusion test, the taken folders and the reasons map all
        // use the same form of the path.
        std::string path = QVStandardizePath(candidate->url());
        if (excluded.contains(path) || QVDeleteQueue::setRepresents(takenFolders, path))
            continue;
        const QString reason = QVCleanupReasonForNode(candidate.get());
        // A candidate the cleanup rules give no reason for is not recommended.
        if (reason.isEmpty())
            continue;
        gathered.files.push_back(candidate);
        gathered.cleanupReasons[path] = reason;
        if (candidate->isDirectory())
            takenFolders.insert(std::move(path));
    }
}
