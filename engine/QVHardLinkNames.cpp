/*
 * Groups the further names by the node each file was counted at and turns every name into a path.
 */
#include "engine/QVHardLinkNames.h"

#include "engine/QVScanNode.h"
#include "platform/QVPath.h"

#include <unordered_map>

std::vector<std::vector<std::string>> QVHardLinkNames::pathsByFile() const
{
    std::vector<std::vector<std::string>> files;
    std::unordered_map<const QVScanNode *, size_t> fileOf;
    for (const Name &name : names_) {
        // A file's first further name opens its group, with the counted node's own path placed
        // ahead of it.
        const auto [found, first] = fileOf.try_emplace(name.counted, files.size());
        if (first)
            files.push_back({name.counted->url()});
        files[found->second].push_back(QVAppendPathComponent(name.folder->url(), name.name));
    }
    return files;
}
