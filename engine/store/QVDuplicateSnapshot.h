#pragma once
// The duplicates as they are shown, made from the files that share their
// contents, whether a scan database's stored digests tell which they are
// or a run over a tree in memory just read them: at most `limit` files,
// never cutting a group short (a group the limit would cut is dropped,
// unless it is the only one, which then keeps `limit` of its files), a
// reflink copy of another member of its group left out (removing it frees
// nothing), then larger first, equal sizes by path with ASCII letters
// folded; each file's standardized path maps to its whole group.

#include "engine/store/QVDuplicateGroups.h"

#include <cstddef>
#include <string>
#include <vector>

class QVDuplicateSnapshot {
public:
    static constexpr size_t limit = 500;

    // Takes the next file, `key` naming its contents (its digest), in the
    // order groups are offered: the group of the largest file first, a
    // group's files together, each group's by path with ASCII letters
    // folded. False once the limit is reached: offer no more.
    bool offer(QVScanNodePtr file, std::string key);

    // The files kept, in the order they are shown, with their groups and
    // whether the limit left files out.
    QVScanNodeList finish(QVDuplicateGroups *groupsByPath, bool *cut);

private:
    struct Row {
        QVScanNodePtr node;
        std::string key;
    };
    void dropCopiesSharingBlocks();
    void dropLoneRows();
    void sortForPresentation();
    QVDuplicateGroups groups() const;

    std::vector<Row> rows_;
    bool limitReached_ = false;
};
