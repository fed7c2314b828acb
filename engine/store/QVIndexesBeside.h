#pragma once
// The scan database's six indexes, built in files of their own
// (QVIndexFileBuild) while its rows are written, and moved into it
// (QVIndexTreeAppend) as each is done, so that moving the first ones
// overlaps building the last.
//
// Its functions are the jobs of one parallel run: runBuild() for each
// build, rowsWritten() by the job that wrote the rows, once their file is
// committed and closed. Whichever job finds a finished build it may move
// moves it, and any that finish meanwhile; no job waits for another.
// finish(), after every job, enters the moved indexes into the schema.

#include "engine/store/QVIndexFileBuild.h"
#include "engine/store/QVIndexTreeAppend.h"

#include <deque>
#include <mutex>
#include <string>
#include <vector>

class QVIndexesBeside {
public:
    explicit QVIndexesBeside(std::string databasePath);

    size_t buildCount() const { return builds_.size(); }
    // Builds the indexes of build `build` from a walk of `root`.
    void runBuild(size_t build, const QVScanNode &root);
    // The rows are in the database file, committed and closed; `rows` is
    // what their walk saw.
    void rowsWritten(const QVScanRowDigest &rows);

    enum class Outcome {
        Entered,          // the file holds every index
        WithoutIndexes,   // the file holds its rows alone, as it did before
        Damaged,          // the file could not be put back (errno says why)
    };
    // Enters the moved indexes into the database's schema; where any build
    // failed or saw other rows, or a move failed, puts the file back as the
    // rows left it.
    Outcome finish();

private:
    // Moves the builds that are ready, unless another job does.
    void moveReady(std::unique_lock<std::mutex> &lock);
    bool move(size_t build);
    bool enterIndexes();

    const std::string databasePath_;
    std::vector<QVIndexFileBuild> builds_;
    // Each build's indexes' root pages in the database, once moved.
    std::vector<std::vector<uint32_t>> movedRoots_;

    std::mutex mutex_;
    std::vector<char> built_;      // per build: it succeeded
    std::deque<size_t> ready_;     // finished builds not moved yet
    bool rowsReady_ = false;
    bool moving_ = false;
    bool failed_ = false;
    QVScanRowDigest rows_;
    // Used by the moving job alone.
    QVIndexTreeAppend append_;
};
