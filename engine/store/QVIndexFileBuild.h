#pragma once
// Building the scan database's indexes beside its rows, on other threads.
//
// SQLite writes one database file from one thread at a time: the rows go in
// one after the other, then each index is built by reading every row again
// and sorting its keys. For a scan of millions of items that took three
// times as long as the walk itself. Here each group of indexes is built in
// a database file of its own, holding just the columns those indexes read
// under the same names, types and ids, from a walk of the same tree, while
// the rows are written; QVIndexTreeAppend then moves the finished index
// trees into the scan database. An index built this way holds exactly the
// entries SQLite would have built there: the same statement builds it from
// the same values.
//
// Each walk also sums up what it saw of every row (QVScanRowDigest); the
// indexes are used only when every walk saw the rows the scan database
// holds.

#include "engine/store/QVScanRowWalk.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The scan database's indexes, in the order they are entered in its schema.
inline constexpr const char *QVScanIndexStatements[] = {
    "CREATE INDEX items_parent_idx ON items(parent_id)",
    "CREATE INDEX items_size_idx ON items(size DESC)",
    "CREATE INDEX items_path_idx ON items(path)",
    "CREATE INDEX items_extension_idx ON items(extension)",
    "CREATE INDEX items_duplicate_idx ON items(size, checksum)",
    "CREATE INDEX items_cleanup_idx ON items(cleanup_kind,modification_date,size DESC) WHERE is_deleted=0",
};

// What a walk saw of the rows, in their order: ids, parents, paths, sizes
// and dates (a row's extension and cleanup kind follow from these). Two
// walks that saw the same rows agree.
class QVScanRowDigest {
public:
    void add(const QVScanRow &row, int64_t id, int64_t parentID);
    bool operator==(const QVScanRowDigest &other) const = default;

private:
    void mix(uint64_t value);
    uint64_t value_ = 0;
    int64_t rows_ = 0;
};

class QVIndexFileBuild {
public:
    // An index that was built: its name, its statement as SQLite keeps it
    // and its root page in the file.
    struct BuiltIndex {
        std::string name;
        std::string sql;
        uint32_t rootPage = 0;
    };

    // The builds that together make every index, each into its own file
    // named beside `databasePath`, the longest first.
    static std::vector<QVIndexFileBuild> forDatabase(const std::string &databasePath);

    QVIndexFileBuild(QVIndexFileBuild &&other) noexcept;
    QVIndexFileBuild &operator=(QVIndexFileBuild &&) = delete;
    // Removes the file.
    ~QVIndexFileBuild();

    // Writes the file from a walk of `root`: the rows, then the indexes.
    // False on any failure; the file is then of no use.
    bool run(const QVScanNode &root);

    // Removes the file once its indexes are moved or of no use: it takes
    // as much room as they do again.
    void removeFile();

    const std::string &path() const { return path_; }
    const QVScanRowDigest &digest() const { return digest_; }
    const std::vector<BuiltIndex> &indexes() const { return indexes_; }

    struct Group;

private:
    QVIndexFileBuild(const Group &group, std::string path);
    bool write(struct sqlite3 *database, const QVScanNode &root);
    bool readIndexes(struct sqlite3 *database);

    const Group *group_;
    std::string path_;
    QVScanRowDigest digest_;
    std::vector<BuiltIndex> indexes_;
};
