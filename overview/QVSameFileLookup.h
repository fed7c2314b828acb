#pragma once
// Whether paths name items already listed, under any spelling: the same
// device and inode, or the same path once every symbolic link is resolved.
// The file system is asked on the probe pool, each path on its own, so a
// dead mount leaves the other answers intact; a candidate whose disk does
// not answer in time counts as another item unless spelt the same.

#include <functional>
#include <string>
#include <vector>

class QVSameFileLookup {
public:
    // For each of `paths`, whether it is the same file as one of
    // `candidates`. A path spelt like a candidate is, without asking.
    // `completion` runs on the main thread, at once when nothing needs asking.
    static void findListed(const std::vector<std::string> &paths, const std::vector<std::string> &candidates,
                           int timeoutMs, std::function<void(std::vector<bool>)> completion);
    // The same for the one path `path`.
    static void findListed(const std::string &path, const std::vector<std::string> &candidates, int timeoutMs,
                           std::function<void(bool)> completion);
};
