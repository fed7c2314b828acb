#pragma once
// Test-only: compares two scan trees field by field, without recursion.

#include "engine/QVScanNode.h"

#include <string>

namespace qvtest {

// "" when the trees match: every node's name, URL, size, flags, clone and
// root values, dates and scan issues, and the children in order. Otherwise
// a description of the first difference, with the path of the node.
std::string scanTreeDifference(const QVScanNode &expected, const QVScanNode &actual);

} // namespace qvtest
