#pragma once
// The names of the counted files below a node, kept larger first, so that
// a name search as the user types answers at once: it walks the names in
// that order, compares each with the pattern (case and diacritics ignored,
// as QVWildcardPattern does), and stops at the limit; the matches are
// answered in the order of the file lists (larger first, equal sizes by
// name as a file browser orders names).
//
// Below a node of a scan database the names are read once (a few tens of
// bytes per file) and only the matches are then read back as nodes; below
// a node of a tree in memory the index keeps the files themselves (a
// pointer each, and one hold on their tree). QVScanData says which.
//
// Built on a pool; searched from any thread (it does not change once
// built).

#include "engine/QVScanNode.h"
#include "platform/QVError.h"
#include "platform/QVWildcardPattern.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class QVCancellationFlag;
class QVScanStore;

class QVFileNameIndex {
public:
    // The index of the counted files below `node` (a node of `store`).
    // Null, with `error` filled, when the database could not be read; null
    // without an error when `cancelled` was raised meanwhile.
    static std::shared_ptr<const QVFileNameIndex> build(QVScanStore &store, const QVScanNode &node,
                                                        const QVCancellationFlag *cancelled, QVError *error);
    // The index of `files`, counted files of one tree in memory, in the
    // order a walk met them.
    static std::shared_ptr<const QVFileNameIndex> ofFiles(const QVScanNodeList &files);

    size_t count() const;

    // The ids of the first `limit` files (0: all) whose names match, in
    // the index's order: row ids in a database's index, places among the
    // files in one of files. Stops early once `cancelled` is raised.
    std::vector<int64_t> matchingIDs(const QVWildcardPattern &pattern, size_t limit,
                                     const QVCancellationFlag *cancelled = nullptr) const;

    // Whether a file is left out of the answers (the Delete Queue's items).
    using Exclusion = std::function<bool(const QVScanNode &file)>;
    // The first `limit` files whose names match, as nodes, in the index's
    // order, leaving out those `excluded` answers true for: the index is
    // asked for more until the list is full or the matches run out. Nothing
    // once `cancelled` is raised. `error` receives a failed read of the
    // database's rows (the list then holds what was read), a null error
    // otherwise.
    QVScanNodeList filesMatching(const QVWildcardPattern &pattern, size_t limit, const Exclusion &excluded,
                                 const QVCancellationFlag &cancelled, QVError *error) const;

private:
    struct Entry {
        int64_t id;
        uint64_t size;
        uint32_t nameOffset;
        uint32_t nameLength;
    };
    std::string_view nameOf(const Entry &entry) const { return {names_.data() + entry.nameOffset, entry.nameLength}; }
    // matchingIDs() over `count` files, the largest first.
    template <class SizeAt, class NameAt, class IDAt>
    static std::vector<int64_t> matching(const QVWildcardPattern &pattern, size_t limit,
                                         const QVCancellationFlag *cancelled, size_t count, SizeAt sizeAt,
                                         NameAt nameAt, IDAt idAt);
    bool readRows(QVScanStore &store, const QVScanNode &node, const QVCancellationFlag *cancelled, QVError *error);
    void sortEntries();
    // The files of `ids` (as matchingIDs() gives them), in that order.
    QVScanNodeList filesWithIDs(const std::vector<int64_t> &ids, QVError *error) const;

    std::vector<Entry> entries_;
    std::string names_;
    // The database the row ids are of; null for an index of files.
    std::shared_ptr<QVScanStore> store_;
    // The files of an index of files, the largest first, valid while their
    // tree is held.
    std::vector<QVScanNode *> files_;
    QVScanTreeRef tree_;
};
