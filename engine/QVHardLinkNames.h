#pragma once
// Where a walk met the names of its files with several links (hard links):
// the walk counts such a file once, at the name it meets first, and gives
// its other names no node. Should that name go (moved to the Trash), a new
// walk would count the file at the next of its names it meets; so the walk
// keeps, for these files only, the folder and name of every further name,
// in the order it met them. Files with one link, the vast majority, cost
// nothing here.
//
// Filled by the walk on its thread and handed to its tree whole; read-only
// afterwards (the scan database writer stores it beside the rows).

#include <string>
#include <vector>

class QVScanNode;

class QVHardLinkNames {
public:
    // A further name of the file counted at `counted`: `name` in `folder`.
    struct Name {
        const QVScanNode *counted;
        const QVScanNode *folder;
        std::string name;
    };

    void add(const QVScanNode *counted, const QVScanNode *folder, std::string name)
    {
        names_.push_back({counted, folder, std::move(name)});
    }
    bool empty() const { return names_.empty(); }

    // Every name of each file, the counted one first, then the others in
    // the order the walk met them; as paths.
    std::vector<std::vector<std::string>> pathsByFile() const;

private:
    std::vector<Name> names_;
};
