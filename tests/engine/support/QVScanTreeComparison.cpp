/*
 * Compares two scan trees node by node with an explicit stack instead of recursion, and stops at
 * the first node whose fields differ. nodeDifference checks one pair of nodes and reports only the
 * first field that differs. scanTreeDifference walks both trees in step, depth first in child
 * order. The text helpers turn optional dates and issue lists into strings, so they can be
 * compared and printed like the other fields.
 */
#include "support/QVScanTreeComparison.h"

#include <sstream>
#include <utility>
#include <vector>

namespace qvtest {

namespace {

// Seventeen significant digits let two dates that differ only in their last bits still print
// differently; an absent date prints as nil.
std::string text(const std::optional<double> &date)
{
    if (!date)
        return "nil";
    std::ostringstream out;
    out.precision(17);
    out << *date;
    return out.str();
}

// Every issue is joined as [path: message], so both order and content count, and an empty list
// gives an empty string.
std::string text(const std::vector<QVScanIssue> &issues)
{
    std::string result;
    for (const QVScanIssue &issue : issues)
        result += "[" + issue.path + ": " + issue.message.toStdString() + "]";
    return result;
}

std::string nodeDifference(const QVScanNode &a, const QVScanNode &b)
{
    std::ostringstream out;
    // Only the first differing field is written: once the stream holds text, tellp is no longer
    // zero and later mismatches are skipped.
    const auto field = [&out](const char *name, const auto &x, const auto &y) {
        if (x != y && out.tellp() == 0)
            out << name << ": expected " << x << ", got " << y;
    };
    field("name", a.name(), b.name());
    field("URL", a.url(), b.url());
    field("size", a.size(), b.size());
    field("directory", a.isDirectory(), b.isDirectory());
    field("package", a.isPackage(), b.isPackage());
    field("aggregate", a.isAggregate(), b.isAggregate());
    field("volumeRoot", a.isVolumeRoot(), b.isVolumeRoot());
    field("virtualNode", a.isVirtualNode(), b.isVirtualNode());
    field("APFSClone", a.isAPFSClone(), b.isAPFSClone());
    field("cloneAllocationElsewhere", a.cloneAllocationElsewhere(), b.cloneAllocationElsewhere());
    field("cloneSharedSize", a.cloneSharedSize(), b.cloneSharedSize());
    field("volumeCapacity", a.volumeCapacity(), b.volumeCapacity());
    field("volumeFreeSpace", a.volumeFreeSpace(), b.volumeFreeSpace());
    field("volumeAvailableSpace", a.volumeAvailableSpace(), b.volumeAvailableSpace());
    field("sourceFingerprint", a.sourceFingerprint(), b.sourceFingerprint());
    field("sourceItemCount", a.sourceItemCount(), b.sourceItemCount());
    field("scanDate", text(a.scanDate()), text(b.scanDate()));
    field("modificationDate", text(a.modificationDate()), text(b.modificationDate()));
    field("scanIssues", text(a.scanIssues()), text(b.scanIssues()));
    // Equal child counts here are what let scanTreeDifference index both child lists by the same
    // positions.
    field("child count", a.childCount(), b.childCount());
    return out.str();
}

} // namespace

std::string scanTreeDifference(const QVScanNode &expected, const QVScanNode &actual)
{
    std::vector<std::pair<QVScanNodePtr, QVScanNodePtr>> pending;
    std::string difference = nodeDifference(expected, actual);
    if (!difference.empty())
        return expected.url() + ": " + difference;
    // Pairs are pushed last child first, so the stack pops them in child order; y is indexed by
    // x's positions, which holds only because the child counts already matched.
    const auto pushChildren = [&pending](const QVScanNode &a, const QVScanNode &b) {
        const QVScanNodeList x = a.children();
        const QVScanNodeList y = b.children();
        for (size_t i = x.size(); i-- > 0;)
            pending.emplace_back(x[i], y[i]);
    };
    pushChildren(expected, actual);
    while (!pending.empty()) {
        // Each pair is compared before its children are pushed, so the difference reported is the
        // first one met in pre-order.
        auto [a, b] = std::move(pending.back());
        pending.pop_back();
        difference = nodeDifference(*a, *b);
        if (!difference.empty())
            return a->url() + ": " + difference;
        pushChildren(*a, *b);
    }
    return {};
}

} // namespace qvtest
