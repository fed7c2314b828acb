#pragma once
// What the owner of a Scan History window does around a removal of
// retained scans the user confirmed: before it, let go of every scan tree
// it holds from those files, so that their stores close (a file still held
// open is not removed, and the failure says why); after it, have its views
// of those locations follow. The locations are those of the files removed.

#include <functional>
#include <string>
#include <vector>

struct QVRetainedScansHandlers {
    std::function<void(const std::vector<std::string> &files)> release;
    std::function<void(const std::vector<std::string> &files, const std::vector<std::string> &locations)> removed;
};
