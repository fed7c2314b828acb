#pragma once
// The names of the counted files below a node of a scan database, read
// once and kept in memory larger first, so that a name search as the user
// types answers from memory: it walks the names in that order, compares
// each with the pattern (case and diacritics ignored, as QVWildcardPattern
// does), and stops at the limit; the matches are answered in the order of
// the file lists (larger first, equal sizes by name as a file browser
// orders names). Only the matches are then read back from the database as
// nodes.
//
// A few tens of bytes per file. Built on a pool; searched from any thread
// (it does not change once built).

#include "platform/QVError.h"
#include "platform/QVWildcardPattern.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class QVCancellationFlag;
class QVScanNode;
class QVScanStore;

class QVFileNameIndex {
public:
    // The index of the counted files below `node` (a node of `store`).
    // Null, with `error` filled, when the database could not be read; null
    // without an error when `cancelled` was raised meanwhile.
    static std::shared_ptr<const QVFileNameIndex> build(QVScanStore &store, const QVScanNode &node,
                                                        const QVCancellationFlag *cancelled, QVError *error);

    size_t count() const { return entries_.size(); }

    // The row ids of the first `limit` files (0: all) whose names match, in
    // the index's order. Stops early once `cancelled` is raised.
    std::vector<int64_t> matchingIDs(const QVWildcardPattern &pattern, size_t limit,
                                     const QVCancellationFlag *cancelled = nullptr) const;

private:
    struct Entry {
        int64_t id;
        uint64_t size;
        uint32_t nameOffset;
        uint32_t nameLength;
    };
    std::string_view nameOf(const Entry &entry) const { return {names_.data() + entry.nameOffset, entry.nameLength}; }
    bool readRows(QVScanStore &store, const QVScanNode &node, const QVCancellationFlag *cancelled, QVError *error);
    void sortEntries();

    std::vector<Entry> entries_;
    std::string names_;
};
