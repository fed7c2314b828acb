// Speed of the sunburst chart on trees made here, printed as "key: value":
//   static_frame_ms        repaint of the chart at rest, worst-case layout, 1400×900
//   zoom_frame_ms          slowest frame of a zoom on the worst-case layouts
//   typical_zoom_frame_ms  slowest frame of a zoom on a tree of a few thousand segments
//   layout_1m_ms           layout of a 1,000,000-node in-memory tree shaped like a disk
//                          (layout_1m_flat_group_ms: one group of a million files)
//   hit_test_us            one hit test on the worst-case layout
// plus a few figures that explain them (first_frame_ms and
// selection_change_frame_ms: the main thread's paint after the worst case's
// picture at rest went out of date; static_picture_ready_ms: how long the
// pool then takes to deliver that picture). Runs without a display (offscreen).

#include "browser/sunburst/QVSunburstHitTester.h"
#include "browser/sunburst/QVSunburstLayout.h"
#include "browser/sunburst/QVSunburstManualClock.h"
#include "browser/sunburst/QVSunburstView.h"
#include "platform/gui/QVReduceMotion.h"

#include <QApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <numbers>
#include <random>
#include <string>
#include <thread>

namespace {

constexpr int worstCaseRingSegments = 1570; // 2π ÷ 0.004, rounded down

// A folder of a tree of its own, or of `tree` (a tree is built in one).
QVScanNodePtr folder(const std::string &name, uint64_t size, QVScanTree *tree = nullptr)
{
    QVScanNodePtr node = tree ? QVScanNode::createNamed(*tree, name, true) : QVScanNode::createNamed(name, true);
    node->setSize(size);
    return node;
}

// 1,570 equal folders, each the top of a chain of single subfolders ten
// deep: every ring holds 1,570 segments of 0.004 rad, 17,270 in all.
QVScanNodePtr worstCaseFolder(const std::string &name)
{
    const uint64_t unit = 1 << 20;
    QVScanNodePtr top = folder(name, unit * worstCaseRingSegments);
    for (int i = 0; i < worstCaseRingSegments; ++i) {
        QVScanNodePtr chain = folder("f" + std::to_string(i), unit, &top->tree());
        top->addChild(chain);
        for (int depth = 1; depth <= 11; ++depth) {
            QVScanNodePtr next = folder("d" + std::to_string(depth), unit, &top->tree());
            chain->addChild(next);
            chain = next;
        }
    }
    return top;
}

// A root whose only child is the worst-case folder: zooming into that child
// morphs a full layout into another full layout.
QVScanNodePtr worstCaseZoomTree()
{
    QVScanNodePtr child = worstCaseFolder("inner");
    QVScanNodePtr root = folder("root", child->size());
    root->addChild(child);
    return root;
}

// A tree shaped like a real disk: a few dozen children per folder with
// sizes spread over orders of magnitude, files among the folders.
QVScanNodePtr randomTree(size_t nodeCount, unsigned seed, size_t fanout)
{
    std::mt19937_64 random(seed);
    std::lognormal_distribution<double> sizes(12.0, 1.5);
    std::uniform_int_distribution<size_t> children(1, fanout * 2);
    QVScanNodePtr root = folder("root", 0);
    std::vector<QVScanNode *> open{root.get()};
    std::vector<QVScanNode *> all{root.get()};
    size_t made = 1;
    size_t cursor = 0;
    while (made < nodeCount && cursor < open.size()) {
        QVScanNode *parent = open[cursor++];
        const bool isRoot = parent == root.get();
        const size_t count = std::min(isRoot ? fanout * 2 : children(random), nodeCount - made);
        for (size_t i = 0; i < count; ++i, ++made) {
            const bool isFolder = isRoot || random() % 3 == 0;
            QVScanNodePtr child = QVScanNode::createNamed(root->tree(), "n" + std::to_string(made), isFolder);
            if (!isFolder)
                child->setSize(uint64_t(sizes(random)) + 4096);
            parent->addChild(child);
            all.push_back(child.get());
            if (isFolder)
                open.push_back(child.get());
        }
    }
    // Folder sizes are their subtree sums: children come after parents in `all`.
    for (auto it = all.rbegin(); it != all.rend(); ++it)
        if (QVScanNode *parent = (*it)->parent())
            parent->setSize(parent->size() + (*it)->size());
    root->sortRecursively();
    return root;
}

// The median of repeated runs: other work on the machine only adds to a
// run's time, so the middle run says more than the mean.
// A "smaller objects…" group of `count` files of varied sizes, as entered
// from the list (a group's own children are never grouped again), in
// sibling order: largest first.
QVScanNodePtr flatGroup(size_t count, unsigned seed)
{
    std::mt19937_64 random(seed);
    std::lognormal_distribution<double> sizes(12.0, 1.5);
    std::vector<uint64_t> fileSizes(count);
    for (uint64_t &size : fileSizes)
        size = uint64_t(sizes(random)) + 4096;
    std::sort(fileSizes.begin(), fileSizes.end(), std::greater<>());
    QVScanNodePtr group = folder(QVSmallerObjectsName, 0);
    group->setAggregate(true);
    group->reserveChildren(count);
    uint64_t total = 0;
    for (size_t i = 0; i < count; ++i) {
        QVScanNodePtr file = QVScanNode::createNamed(group->tree(), "f" + std::to_string(i), false);
        file->setSize(fileSizes[i]);
        total += fileSizes[i];
        group->addChild(file);
    }
    group->setSize(total);
    return group;
}

// A balanced tree like a well-kept home folder: `fanout` folders per
// folder down to `levels`, then `fanout` files of varied sizes in each.
QVScanNodePtr balancedTree(size_t fanout, int levels, unsigned seed)
{
    std::mt19937_64 random(seed);
    std::lognormal_distribution<double> sizes(14.0, 1.0);
    QVScanNodePtr root = folder("home", 0);
    std::vector<std::pair<QVScanNode *, int>> open{{root.get(), 0}};
    std::vector<QVScanNode *> all{root.get()};
    for (size_t next = 0; next < open.size(); ++next) {
        auto [parent, level] = open[next];
        for (size_t i = 0; i < fanout; ++i) {
            const bool isFolder = level < levels;
            QVScanNodePtr child = QVScanNode::createNamed(root->tree(), "n" + std::to_string(all.size()), isFolder);
            if (!isFolder)
                child->setSize(uint64_t(sizes(random)) + 4096);
            parent->addChild(child);
            all.push_back(child.get());
            if (isFolder)
                open.emplace_back(child.get(), level + 1);
        }
    }
    for (auto it = all.rbegin(); it != all.rend(); ++it)
        if (QVScanNode *parent = (*it)->parent())
            parent->setSize(parent->size() + (*it)->size());
    root->sortRecursively();
    return root;
}

struct Timing {
    std::vector<double> runs;
    void add(double ms) { runs.push_back(ms); }
    double median()
    {
        if (runs.empty())
            return 0;
        std::sort(runs.begin(), runs.end());
        return runs[runs.size() / 2];
    }
};

template <class F>
double millisecondsOf(F &&work)
{
    QElapsedTimer timer;
    timer.start();
    work();
    return double(timer.nsecsElapsed()) / 1e6;
}

// Lets the picture at rest, drawn on the pool, arrive.
void waitForStaticChart(QVSunburstView &view)
{
    while (view.isRenderingStaticChart())
        {
        QApplication::processEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// A shown chart of 1400 × 900 points driven by a clock that stands still.
struct Chart {
    QVSunburstView view;
    QVSunburstManualClock *clock;
    Chart()
    {
        auto manual = std::make_unique<QVSunburstManualClock>();
        clock = manual.get();
        view.setClock(std::move(manual));
        view.resize(1400, 900);
        view.show();
        QApplication::processEvents();
    }
};

// The slowest of the mean frame times at several moments of a zoom into
// `target` from `root`.
double slowestZoomFrame(const QVScanNodePtr &root, const QVScanNodePtr &target, size_t *drawnSegments)
{
    double slowest = 0;
    for (double moment : {0.1, 0.3, 0.5, 0.7, 0.9}) {
        Chart chart;
        chart.view.setRootNode(root);
        chart.view.setRootNode(target, true);
        chart.clock->advance(0.68 * moment);
        Timing timing;
        for (int run = 0; run < 9; ++run)
            timing.add(millisecondsOf([&] { chart.view.repaint(); }));
        slowest = std::max(slowest, timing.median());
        *drawnSegments = std::max(*drawnSegments, chart.view.segments().size());
    }
    return slowest;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QVSetReduceMotionOverride(false);

    // Static repaint of the worst case, and a flicker tick.
    const QVScanNodePtr worst = worstCaseFolder("worst");
    {
        Chart chart;
        chart.view.setRootNode(worst);
        const double first = millisecondsOf([&] { chart.view.repaint(); });
        const double ready = millisecondsOf([&] { waitForStaticChart(chart.view); });
        Timing frames;
        for (int run = 0; run < 30; ++run)
            frames.add(millisecondsOf([&] { chart.view.repaint(); }));
        // A change of selection draws the cached chart anew.
        Timing selection;
        for (int run = 0; run < 9; ++run) {
            chart.view.setSelectedNode(chart.view.segments()[size_t(run) * 97].node);
            selection.add(millisecondsOf([&] { chart.view.repaint(); }));
            waitForStaticChart(chart.view);
        }
        chart.view.setSelectedNode(nullptr);
        chart.view.repaint();
        waitForStaticChart(chart.view);
        const QVSunburstSegment &hovered = chart.view.segments()[chart.view.segments().size() / 2];
        chart.view.setHoveredSegmentAndStartFlicker(&hovered);
        Timing flicker;
        for (int run = 0; run < 30; ++run) {
            chart.clock->advance(0.11);
            flicker.add(millisecondsOf([&] { chart.view.repaint(chart.view.hoveredSegmentRect()); }));
        }
        std::printf("static_frame_ms: %.2f\n", frames.median());
        std::printf("worst_case_segments: %zu\n", chart.view.segments().size());
        std::printf("first_frame_ms: %.2f\n", first);
        std::printf("static_picture_ready_ms: %.2f\n", ready);
        std::printf("selection_change_frame_ms: %.2f\n", selection.median());
        std::printf("flicker_frame_ms: %.3f\n", flicker.median());
    }

    // Zoom frames.
    {
        const QVScanNodePtr root = worstCaseZoomTree();
        size_t segments = 0;
        const double zoom = slowestZoomFrame(root, root->children().front(), &segments);
        std::printf("zoom_frame_ms: %.2f\n", zoom);
    }
    {
        const QVScanNodePtr root = balancedTree(4, 8, 7);
        QVScanNodePtr target = root->children().front();
        size_t segments = 0;
        const double zoom = slowestZoomFrame(root, target, &segments);
        const size_t rootSegments = QVSunburstLayout::layout(root.get(), std::nullopt).size();
        std::printf("typical_zoom_frame_ms: %.2f\n", zoom);
        std::printf("typical_segments: %zu\n", rootSegments);
    }

    // Layout of a million nodes: a deep tree shaped like a disk, and one
    // group of a million files (every sibling is summed, few are drawn).
    {
        const auto timeLayout = [](const QVScanNodePtr &root, size_t *segments) {
            Timing layout;
            for (int run = 0; run < 11; ++run)
                layout.add(millisecondsOf([&] { *segments = QVSunburstLayout::layout(root.get(), std::nullopt).size(); }));
            return layout.median();
        };
        size_t treeSegments = 0;
        size_t flatSegments = 0;
        const double tree = timeLayout(randomTree(1000000, 11, 8), &treeSegments);
        const double flat = timeLayout(flatGroup(1000000, 5), &flatSegments);
        std::printf("layout_1m_ms: %.2f\n", tree);
        std::printf("layout_1m_segments: %zu\n", treeSegments);
        std::printf("layout_1m_flat_group_ms: %.2f\n", flat);
        std::printf("layout_1m_flat_group_segments: %zu\n", flatSegments);
    }

    // Hit tests over the worst case.
    {
        const QVSunburstSegmentList segments = QVSunburstLayout::layout(worst.get(), std::nullopt);
        const QVSunburstHitTester tester(segments);
        std::mt19937 random(3);
        std::uniform_real_distribution<double> angle(0, 2 * std::numbers::pi);
        std::uniform_real_distribution<double> radius(0, 250);
        std::vector<QPointF> points;
        for (int i = 0; i < 200000; ++i) {
            const double a = angle(random);
            const double r = radius(random);
            points.emplace_back(700 + r * std::cos(a), 450 + r * std::sin(a));
        }
        long found = 0;
        const double ms = millisecondsOf([&] {
            for (const QPointF &point : points)
                found += tester.indexAt(point, QPointF(700, 450), 1.0) >= 0;
        });
        std::printf("hit_test_us: %.3f\n", ms * 1000.0 / double(points.size()));
        std::printf("hit_test_hits: %ld\n", found);
    }
    return 0;
}
