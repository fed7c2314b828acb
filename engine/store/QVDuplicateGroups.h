#pragma once
// The result shapes of duplicate detection: groups of scan nodes whose
// files share size and content digest.

#include "engine/QVScanNode.h"

#include <functional>
#include <memory>
#include <string>
#include <unordered_map>

// One group: every returned node of it, in the order of the result.
using QVDuplicateGroup = std::shared_ptr<const QVScanNodeList>;

// The standardized path of every returned node to its group; all members
// of a group share the same list, the node itself included.
using QVDuplicateGroups = std::unordered_map<std::string, QVDuplicateGroup>;

// Reports the duplicates found so far: the nodes, their groups, and
// whether this is a report after the last batch.
using QVDuplicateProgress =
    std::function<void(const QVScanNodeList &duplicates, const QVDuplicateGroups &groupsByPath, bool finished)>;
