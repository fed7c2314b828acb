#include "browser/sunburst/QVSunburstLayout.h"

#include "engine/QVScanData.h"

#include <algorithm>
#include <limits>
#include <cmath>
#include <numbers>
#include <unordered_map>
#include <utility>

namespace {

constexpr double fullCircle = 2 * std::numbers::pi;
constexpr double movieFolderPosition = 0.02;

bool takesFolderShare(const QVScanNode &node)
{
    return node.isDirectory() && !node.isAggregate();
}

// One sibling list being walked: its arc, its sums and where the walk is.
struct SiblingWalk {
    QVScanNodeSpan siblings;
    size_t next;
    double angle;       // running angle
    double start;
    double arc;         // end − start
    uint64_t depth;
    double sizeSum;
    uint64_t folderTotal;
    double folderShare; // running share of the folders walked so far
    std::optional<double> inheritedPosition;
    // Sibling order puts plain items first, largest first, then the virtual
    // and aggregate ones: once a plain item is too narrow to draw, so are
    // the plain items after it, and the walk jumps to the first of the rest.
    // A list found out of that order is walked item by item.
    bool ordered;
    size_t tail;
    uint64_t sizeBeforeTail;
    uint64_t foldersBeforeTail;
    uint64_t sizeWalked = 0; // of the siblings before `next`
    // The first ring of a root's layout draws a run of items each too
    // narrow to draw alone as one segment, so that the ring shows the whole
    // folder: the root, the run's first item and where it began.
    const QVScanNode *folder = nullptr;
    size_t runFirst = 0;
    size_t runEnd = 0; // runFirst == runEnd: no run
    double runStart = 0;
    uint64_t runSizeStart = 0;
};

bool isPlain(const QVScanNode &node)
{
    return !node.isVirtualNode() && !node.isAggregate();
}

// Starts a walk of `siblings`, or none when they have nothing to show.
std::optional<SiblingWalk> beginWalk(QVScanNodeSpan siblings, double start, double end, uint64_t depth,
                                     std::optional<double> rememberedPosition)
{
    if (depth > QVSunburstLayout::maximumDepth || siblings.empty())
        return std::nullopt;
    uint64_t sum = 0;
    uint64_t folderTotal = 0;
    size_t folderCount = 0;
    bool ordered = true;
    size_t tail = siblings.size();
    uint64_t sizeBeforeTail = 0;
    uint64_t foldersBeforeTail = 0;
    uint64_t previousPlainSize = UINT64_MAX;
    for (size_t i = 0; i < siblings.size(); ++i) {
        const QVScanNode &sibling = *siblings[i];
        if (isPlain(sibling)) {
            ordered = ordered && tail == siblings.size() && sibling.size() <= previousPlainSize;
            previousPlainSize = sibling.size();
        } else if (tail == siblings.size()) {
            tail = i;
            sizeBeforeTail = sum;
            foldersBeforeTail = folderTotal;
        }
        sum += sibling.size();
        if (takesFolderShare(sibling)) {
            folderTotal += sibling.size();
            ++folderCount;
        }
    }
    if (tail == siblings.size()) {
        sizeBeforeTail = sum;
        foldersBeforeTail = folderTotal;
    }
    if (sum == 0)
        return std::nullopt;
    std::optional<double> inherited;
    if (depth == 0 && rememberedPosition && folderCount == 1)
        inherited = rememberedPosition;
    return SiblingWalk{siblings, 0,     start,       start, end - start,    depth, double(sum), folderTotal, 0.0,
                       inherited, ordered, tail, sizeBeforeTail, foldersBeforeTail};
}

double colorPositionOf(const QVScanNode &node, SiblingWalk &walk)
{
    if (!takesFolderShare(node) || walk.folderTotal == 0)
        return 0.0;
    const double share = double(node.size()) / double(walk.folderTotal);
    const double position = walk.inheritedPosition ? *walk.inheritedPosition : walk.folderShare + share / 2;
    walk.folderShare += share;
    return position;
}

void skipToTail(SiblingWalk &walk)
{
    if (!walk.ordered || walk.next >= walk.tail)
        return;
    walk.next = walk.tail;
    walk.sizeWalked = walk.sizeBeforeTail;
    walk.angle = walk.start + double(walk.sizeBeforeTail) / walk.sizeSum * walk.arc;
    if (walk.folderTotal != 0)
        walk.folderShare = double(walk.foldersBeforeTail) / double(walk.folderTotal);
}

// The sibling at `index`, too narrow to draw, joins the run of such
// siblings (starting one when there is none).
void extendRun(SiblingWalk &walk, size_t index, double startAngle, uint64_t sizeBefore)
{
    if (walk.runFirst == walk.runEnd) {
        walk.runFirst = index;
        walk.runStart = startAngle;
        walk.runSizeStart = sizeBefore;
    }
    walk.runEnd = walk.next;
}

// Ends the run of narrow siblings: one segment for all of them when
// together they are wide enough to draw. It stands for a synthetic group
// of them, holding none of them as children (it opens nothing); the items
// themselves have no segment.
// `endAngle` and `sizeEnd` are where the run ends. The groups of one layout
// are nodes of a tree of their own (`groups`, made for the first), so that
// laying a scan out again never adds to the scan's tree.
void closeRun(SiblingWalk &walk, double endAngle, uint64_t sizeEnd, QVSunburstSegmentList &into, QVScanTreeRef &groups)
{
    if (walk.runFirst == walk.runEnd)
        return;
    const size_t first = std::exchange(walk.runFirst, walk.runEnd);
    if (endAngle - walk.runStart < QVSunburstLayout::minimumSpan || walk.runEnd - first < 2)
        return;
    if (!groups)
        groups = QVScanTreeRef(QVScanTree::make());
    QVScanNodePtr group = QVScanNode::create(*groups, walk.folder->url(), true);
    group->setName(QVSmallerObjectsName);
    group->setAggregate(true);
    group->setSize(sizeEnd - walk.runSizeStart);
    const QVSunburstLayout::Ring ring = QVSunburstLayout::ringRadii(walk.depth);
    into.push_back({std::move(group), walk.runStart, endAngle, ring.innerRadius, ring.outerRadius, 0.0, walk.depth});
}

constexpr double drawable = QVSunburstLayout::minimumSpan * 0.99;

bool mayBeWideEnough(const std::optional<QVScanStore::ChildSizes> &sizes, double span)
{
    if (!sizes || sizes->total <= 0)
        return true;
    return double(sizes->largest) / sizes->total * span >= drawable;
}

// The answers asked ahead for folders about to be walked.
using ChildSizeAnswers = std::unordered_map<const QVScanNode *, bool>;

// A folder whose children still wait in its scan database: reading a wide
// folder's rows costs far more than asking for their sizes, so when even
// the largest child would be narrower than a drawn segment, none is read.
// Close calls read the children, so the result never depends on rounding.
// The sizes are summed only until the sum makes the largest too narrow:
// the whole total could only make it narrower.
bool childrenMayBeWideEnough(const QVScanNode &node, double span, const ChildSizeAnswers &answers)
{
    if (const auto answer = answers.find(&node); answer != answers.end())
        return answer->second;
    if (QVScanData::childrenAtHand(node))
        return true;
    return mayBeWideEnough(QVScanData::childSizes(node, span / drawable), span);
}

// The folders of a sibling list about to be walked that will ask for their
// children's sizes (wide enough to draw, their children still stored) are
// asked together: in a large file each folder's rows lie scattered over it,
// and the store reads the folders side by side. The spans are the ones the
// walk gives them, so the answers are the ones it would get.
void askChildSizesAhead(const SiblingWalk &walk, ChildSizeAnswers &answers)
{
    constexpr size_t worthAskingTogether = 4;
    if (walk.depth + 1 > QVSunburstLayout::maximumDepth)
        return;
    std::vector<const QVScanNode *> folders;
    std::vector<double> spans;
    std::vector<double> enough;
    for (QVScanNode *sibling : walk.siblings) {
        const double span = double(sibling->size()) / walk.sizeSum * walk.arc;
        if (span < QVSunburstLayout::minimumSpan || !sibling->isDirectory() || QVScanData::childrenAtHand(*sibling))
            continue;
        folders.push_back(sibling);
        spans.push_back(span);
        enough.push_back(span / drawable);
    }
    if (folders.size() < worthAskingTogether)
        return;
    const std::vector<std::optional<QVScanStore::ChildSizes>> sizes = QVScanData::childSizes(folders, enough);
    for (size_t index = 0; index < folders.size(); ++index)
        answers[folders[index]] = mayBeWideEnough(sizes[index], spans[index]);
}

} // namespace

QVSunburstLayout::Ring QVSunburstLayout::ringRadii(uint64_t depth)
{
    if (depth <= 4) {
        const double inner = 52.0 + 32.0 * double(depth);
        return {inner, inner + 30.0};
    }
    const double inner = 212.0 + 6.0 * double(depth - 5);
    return {inner, inner + 4.0};
}

QVSunburstSegmentList QVSunburstLayout::layout(const QVScanNode *root, std::optional<double> rememberedPosition)
{
    QVSunburstSegmentList segments;
    layoutInto(root, rememberedPosition, nullptr, segments);
    return segments;
}

std::optional<QVSunburstSegmentList> QVSunburstLayout::quickLayout(const QVScanNode *root,
                                                                   std::optional<double> rememberedPosition,
                                                                   size_t readLimit)
{
    QVSunburstSegmentList segments;
    ReadBudget budget{readLimit};
    if (!layoutInto(root, rememberedPosition, &budget, segments))
        return std::nullopt;
    return segments;
}

QVSunburstSegmentList QVSunburstLayout::layoutAtHand(const QVScanNode *root, std::optional<double> rememberedPosition,
                                                     bool *complete)
{
    QVSunburstSegmentList segments;
    ReadBudget budget{std::numeric_limits<size_t>::max(), true};
    layoutInto(root, rememberedPosition, &budget, segments);
    if (complete)
        *complete = !budget.passedUnread;
    return segments;
}

bool QVSunburstLayout::layoutInto(const QVScanNode *root, std::optional<double> rememberedPosition,
                                  ReadBudget *budget, QVSunburstSegmentList &into)
{
    if (!root || root->size() == 0)
        return true;
    double start = 0.0;
    if (root->isVolumeRoot() && root->volumeCapacity() != 0) {
        const double used = std::min(1.0, double(root->size()) / double(root->volumeCapacity()));
        start = fullCircle * (1.0 - used);
    }
    const std::optional<QVScanNodeSpan> children = childrenToRead(*root, budget);
    return children && appendChildren(*children, start, fullCircle, 0, rememberedPosition, into, budget, root);
}

// The children the layout reads: all of them without a budget; within one,
// only children already in memory and only while the budget lasts.
std::optional<QVScanNodeSpan> QVSunburstLayout::childrenToRead(const QVScanNode &node, ReadBudget *budget)
{
    if (!budget)
        return node.loadedChildren();
    if (!QVScanData::childrenAtHand(node)) {
        if (!budget->passesUnread)
            return std::nullopt;
        budget->passedUnread = true;
        return QVScanNodeSpan();
    }
    const QVScanNodeSpan children = node.storedChildren();
    if (children.size() > budget->remaining)
        return std::nullopt;
    budget->remaining -= children.size();
    return children;
}

// Depth-first with an explicit stack: a segment is appended, then its
// children's walk starts at once, so its subtree follows it.
bool QVSunburstLayout::appendChildren(QVScanNodeSpan siblings, double start, double end, uint64_t depth,
                                      std::optional<double> rememberedPosition, QVSunburstSegmentList &into,
                                      ReadBudget *budget, const QVScanNode *folder)
{
    std::vector<SiblingWalk> stack;
    ChildSizeAnswers answers;
    QVScanTreeRef groups;
    if (std::optional<SiblingWalk> first = beginWalk(siblings, start, end, depth, rememberedPosition)) {
        first->folder = depth == 0 ? folder : nullptr;
        if (!budget)
            askChildSizesAhead(*first, answers);
        stack.push_back(*first);
    }
    while (!stack.empty()) {
        SiblingWalk &walk = stack.back();
        if (walk.next == walk.siblings.size()) {
            if (walk.folder)
                closeRun(walk, walk.angle, walk.sizeWalked, into, groups);
            stack.pop_back();
            continue;
        }
        const size_t index = walk.next++;
        QVScanNode *node = walk.siblings[index];
        const double position = colorPositionOf(*node, walk);
        const double span = double(node->size()) / walk.sizeSum * walk.arc;
        const double segmentStart = walk.angle;
        const double segmentEnd = segmentStart + span;
        const uint64_t sizeBefore = walk.sizeWalked;
        walk.angle = segmentEnd;
        walk.sizeWalked += node->size();
        // A synthetic item (the hidden space) is never folded into a run.
        const bool narrow = span < minimumSpan;
        if (walk.folder && (!narrow || node->isVirtualNode()))
            closeRun(walk, segmentStart, sizeBefore, into, groups);
        if (narrow) {
            if (walk.next <= walk.tail && isPlain(*node))
                skipToTail(walk);
            if (walk.folder && !node->isVirtualNode())
                extendRun(walk, index, segmentStart, sizeBefore);
            continue;
        }
        const Ring ring = ringRadii(walk.depth);
        into.push_back({QVScanNodePtr(node), segmentStart, segmentEnd, ring.innerRadius, ring.outerRadius, position, walk.depth});
        const uint64_t childDepth = walk.depth + 1;
        if (childDepth > maximumDepth || (!budget && !childrenMayBeWideEnough(*node, span, answers)))
            continue; // never drawn: not even read
        const std::optional<QVScanNodeSpan> grandchildren = childrenToRead(*node, budget);
        if (!grandchildren)
            return false;
        std::optional<SiblingWalk> children =
            beginWalk(*grandchildren, segmentStart, segmentEnd, childDepth, std::nullopt);
        if (children && !budget)
            askChildSizesAhead(*children, answers);
        if (children)
            stack.push_back(*children); // `walk` is not used past this point
    }
    return true;
}

bool QVSunburstLayout::hasMovieFolderName(const QVScanNode &node)
{
    std::string name = node.name();
    std::transform(name.begin(), name.end(), name.begin(),
                   [](char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; });
    return name == "video" || name == "videos" || name == "movies";
}

std::optional<double> QVSunburstLayout::positionToRemember(const QVSunburstSegmentList &oldSegments,
                                                            const QVScanNode *newRoot)
{
    if (!newRoot)
        return std::nullopt;
    if (hasMovieFolderName(*newRoot))
        return movieFolderPosition;
    for (const QVSunburstSegment &segment : oldSegments)
        if (segment.node.get() == newRoot)
            return segment.colorPosition;
    return std::nullopt;
}
