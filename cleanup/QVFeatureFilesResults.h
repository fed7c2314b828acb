#pragma once
// The rows the file-finder sheet shows, derived from what it gathered, and
// the line that counts them: pure functions of their arguments.

#include "cleanup/QVFeatureFilesMode.h"
#include "engine/QVScanNode.h"
#include "engine/store/QVDuplicateGroups.h"

#include <QString>

#include <cstddef>

class QVFeatureFilesResults {
public:
    // The most rows a list shows: 500, or 1,000 for a limited preset list;
    // 0 (no limit) for an unlimited one.
    static size_t resultLimit(QVFeatureFilesMode mode, bool limitsPresetResults);

    // The rows for `allFiles`, in order, without files of size 0, up to the
    // result limit. A search keeps the files whose name matches
    // `searchText` (see QVWildcardPattern::forNameQuery; blank text: no
    // rows). A duplicate group the limit cut down to one shown file is
    // left out: a file whose twins are all hidden is no duplicate to see.
    // `cut` (when given) says whether the limit left files out.
    static QVScanNodeList derive(QVFeatureFilesMode mode, bool limitsPresetResults, const QVScanNodeList &allFiles,
                                 const QString &searchText, const QVDuplicateGroups &groups, bool *cut = nullptr);

    // "Top 500 files", "1 file", "12 recommendations": the count in the
    // locale's digits, after "Top " when the list reached its limit or the
    // limit left files out (`cut`: a cut duplicate list may hold fewer).
    static QString countStatus(QVFeatureFilesMode mode, size_t count, size_t limit, bool cut = false);

    // Takes `removed` out of one duplicate group `group`: out of `results`
    // and `allFiles`, together with a member left without a twin, and
    // rewrites `groups` so the members that stay (two or more) share the
    // group that remains.
    static void pruneDuplicateGroup(const QVScanNodeList &removed, const QVScanNodeList &group,
                                    QVScanNodeList &results, QVScanNodeList &allFiles, QVDuplicateGroups &groups);
};
