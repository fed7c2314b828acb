/*
 * A Qt widget that shows one scan node as a sunburst: it keeps the root, its layout and the
 * node-to-segment index and hit tester built from that layout, and turns clicks and pointer moves
 * into selection, parent requests, hover flicker and previews through the delegate. Root changes
 * start a zoom or sweep run by up to three progress animations that share one repeating frame
 * timer on the injected clock. Painting takes one of two paths: while anything moves, each frame
 * is rendered into a reused buffer; at rest, a cached picture is shown, drawn inline for small
 * layouts or on the user-initiated pool otherwise. Generation counters let late timer callbacks,
 * animation completions and pool results find that newer state has replaced theirs, and drop their
 * work.
 */
#include "browser/sunburst/QVSunburstView.h"

#include "appearance/QVColors.h"
#include "appearance/QVFormatByteCount.h"
#include "browser/sunburst/QVSunburstGeometry.h"
#include "browser/sunburst/QVSunburstLayout.h"
#include "browser/sunburst/QVSunburstPalette.h"
#include "browser/sunburst/QVSunburstSliverRasterizer.h"
#include "browser/sunburst/QVSunburstSystemClock.h"
#include "platform/QVDispatch.h"
#include "platform/gui/QVReduceMotion.h"

#include <QMouseEvent>
#include <QResizeEvent>
#include <QPainter>
#include <QPointer>

namespace {

// Durations and intervals here are in the units of the clock's now() and start(); both zooms and
// sweeps run this long.
constexpr double rootChangeDuration = 0.68;
constexpr double initialRevealDuration = 0.72;
// A sweep's revealProgress starts here rather than at 0 and the reveal animation eases it to 1.
constexpr double sweepStartProgress = 0.02;
// The repeating flicker timer toggles the bright state at this interval, so one bright-and-dim
// cycle takes twice as long.
constexpr double flickerInterval = 0.11;
// One-shot delay between the pointer settling on a segment and hoverPreviewDue() asking the
// delegate for a preview.
constexpr double previewDelay = 1.0;
constexpr double frameInterval = 1.0 / 60.0;
// Passed to sectorBounds() so that the rectangle a hover repaint covers also takes in the
// antialiased edge pixels of the segment.
constexpr double hoverRepaintMargin = 2.0;
// Charts with fewer segments draw in a few milliseconds: at rest they are
// drawn on the spot rather than after a round trip through the pool.
constexpr size_t inlineStaticChartSegments = 2000;

// A single cubic segment from (0,0) to (1,1) whose two control points set the shape, as in
// CSS-style timing functions.
QEasingCurve bezierCurve(QPointF c1, QPointF c2)
{
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(c1, c2, QPointF(1, 1));
    return curve;
}

// The standard "ease in, ease out" and "ease out" timing curves.
QEasingCurve easeInEaseOut()
{
    return bezierCurve(QPointF(0.42, 0.0), QPointF(0.58, 1.0));
}

QEasingCurve easeOut()
{
    return bezierCurve(QPointF(0.0, 0.0), QPointF(0.58, 1.0));
}

// layout_ starts as this empty list rather than null, because segments(), paintEvent() and the
// index build all dereference it unconditionally.
QVSunburstLayoutPtr emptyLayout()
{
    return std::make_shared<const QVSunburstSegmentList>();
}

// The whole chart of one frame into `image` (device pixel ratio set). Uses
// nothing of the view, so a pool thread can draw a picture at rest.
void drawChart(QImage &image, const QVSunburstTransition::FrameState &state, const QVScanNode *root,
               const QVScanNode *centreNode, QPointF centre, double scale,
               const QVSunburstRenderer::Highlight &highlight)
{
    // Filled before the null-root check, so a view with no root still paints an opaque background,
    // which WA_OpaquePaintEvent relies on.
    image.fill(QVBackgroundColor());
    if (!root)
        return;
    QVSunburstSliverRasterizer slivers(image); // before the painter: takes the pixels once
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    // An empty root gets the empty-folder drawing and no rings or centre size.
    if (root->size() == 0) {
        QVSunburstRenderer::drawEmptyFolder(painter, centre);
        return;
    }
    QVSunburstRenderer::drawItems(painter, QVSunburstTransition::drawList(state), centre, scale, highlight, &slivers);
    QVSunburstRenderer::drawCentre(painter, centre, scale, centreNode);
}

} // namespace

QVSunburstView::QVSunburstView(QWidget *parent)
    : QWidget(parent), clock_(std::make_unique<QVSunburstSystemClock>()), layout_(emptyLayout())
{
    // Mouse tracking makes mouseMoveEvent arrive without a pressed button, which the hover flicker
    // needs; the opaque-paint attribute holds because every paint path covers the rectangle it
    // repaints.
    setMouseTracking(true);
    setFocusPolicy(Qt::ClickFocus);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAccessibleName(QStringLiteral("Sunburst chart"));
}

QVSunburstView::~QVSunburstView() = default;

void QVSunburstView::setClock(std::unique_ptr<QVSunburstClock> clock)
{
    clock_ = std::move(clock);
    // Timer IDs from the previous clock mean nothing to the new one; 0 is what the rest of the
    // view treats as no timer.
    frameTimer_ = hoverFlickerTimer_ = hoverPreviewTimer_ = 0;
}

// --- Root and layout -------------------------------------------------------

void QVSunburstView::setRootNode(const QVScanNodePtr &root, bool animated)
{
    // hoveredSegment_ points into the layout about to be replaced, so hover ends first; bumping
    // the radial generation makes an interrupted initial reveal's completion do nothing before the
    // progress is forced to 1.
    stopHoverFlicker();
    ++radialRevealGeneration_;
    setProgress(radialRevealProgress_, 1.0);

    const QVScanNodePtr oldRoot = rootNode_;
    const QVSunburstLayoutPtr oldLayout = layout_;
    const QVSunburstSegmentList noSegments;
    // The hue the new root has as a segment of the old chart is remembered before the old layout
    // goes, so the new layout can keep that colour for its root.
    if (std::optional<double> position =
            QVSunburstLayout::positionToRemember(oldRoot ? *oldLayout : noSegments, root.get()))
        colorMemory_.remember(root, *position);

    rootNode_ = root;
    selectedNode_ = nullptr;
    rebuildSegments();

    // The generation is bumped before interrupt() so the interrupted zoom's completion finds
    // itself outdated; setProgress() likewise stops a running sweep.
    if (!animated || QVReduceMotion()) {
        ++transitionGeneration_;
        interrupt(transitionAnimation_);
        clearTransition();
        setProgress(revealProgress_, 1.0);
        update();
        return;
    }

    const QVSunburstTransition::RootChange change =
        QVSunburstTransition::classify(*oldLayout, *layout_, oldRoot.get(), root.get());
    // A zoom animates transitionProgress_ with the rings fully revealed and keeps the old layout
    // and its index for drawList(); a sweep keeps neither, leaves transitionProgress_ at 0 and
    // animates revealProgress_ from 0.02 to 1 instead.
    const bool zoom = change.kind != QVSunburstTransition::None;
    const uint64_t generation = ++transitionGeneration_;
    transitionOldLayout_ = zoom ? oldLayout : nullptr;
    transitionOldIndex_ = zoom ? QVSunburstTransition::indexByNode(*oldLayout) : QVSunburstNodeIndex();
    transitionOldRoot_ = oldRoot;
    transitionOriginIndex_ = change.originIndex;
    transitionKind_ = change.kind;
    setProgress(transitionProgress_, 0.0);
    setProgress(revealProgress_, zoom ? 1.0 : sweepStartProgress);
    // Runs on normal end or on interruption; only the latest root change may clear the transition
    // state it set up.
    auto completion = [this, generation] {
        if (generation != transitionGeneration_)
            return;
        clearTransition();
        update();
    };
    animate(zoom ? transitionAnimation_ : revealAnimation_, 1.0, rootChangeDuration, easeInEaseOut(), completion);
}

// Releasing the old layout and old root lets them be freed; resetting the kind to None is one of
// the conditions showsStaticChart() needs before the cached picture is shown again.
void QVSunburstView::clearTransition()
{
    transitionKind_ = QVSunburstTransition::None;
    transitionOldLayout_.reset();
    transitionOldIndex_.clear();
    transitionOriginIndex_ = -1;
    transitionOldRoot_ = nullptr;
}

// The hue position `root` will have once setRootNode() made it the root: the
// one its segment has in the chart shown now, else the one remembered.
std::optional<double> QVSunburstView::positionAsRoot(const QVScanNodePtr &root)
{
    const QVSunburstSegmentList noSegments;
    if (std::optional<double> position =
            QVSunburstLayout::positionToRemember(rootNode_ ? *layout_ : noSegments, root.get()))
        return position;
    return colorMemory_.position(root.get());
}

void QVSunburstView::prepareRootNode(const QVScanNodePtr &root, std::function<void()> ready)
{
    // Computed here on the main thread because it reads layout_ and colorMemory_; the pool only
    // builds the layout from it.
    const std::optional<double> remembered = positionAsRoot(root);
    QPointer<QVSunburstView> self(this);
    QVDispatchUserInitiated([self, root, remembered, ready = std::move(ready)]() mutable {
        QVSunburstLayoutPtr layout =
            std::make_shared<const QVSunburstSegmentList>(QVSunburstLayout::layout(root.get(), remembered));
        QVDispatchMain([self, root = std::move(root), remembered, layout = std::move(layout),
                        ready = std::move(ready)]() mutable {
            // The pool captured a QPointer but only dereferences it here on the main thread, where
            // a destroyed view reads as null and the result is dropped.
            if (!self)
                return;
            // rebuildSegments() uses this only when both the root and the remembered position
            // still match; ready is called whether or not that later happens.
            self->prepared_ = {root, remembered, layout};
            if (ready)
                ready();
        });
    });
}

bool QVSunburstView::prepareRootNodeQuickly(const QVScanNodePtr &root)
{
    const std::optional<double> remembered = positionAsRoot(root);
    std::optional<QVSunburstSegmentList> layout =
        QVSunburstLayout::quickLayout(root.get(), remembered, quickLayoutReadLimit);
    // A declined quick layout leaves prepared_ untouched, and the caller is expected to fall back
    // to prepareRootNode().
    if (!layout)
        return false;
    prepared_ = {root, remembered, std::make_shared<const QVSunburstSegmentList>(std::move(*layout))};
    return true;
}

void QVSunburstView::rebuildSegments()
{
    if (hoveredSegment_)
        stopHoverFlicker();
    const std::optional<double> remembered = colorMemory_.position(rootNode_.get());
    QVSunburstLayoutPtr next;
    // The remembered position must match as well as the root: a prepared layout coloured from
    // another position would shift the root's hue when shown.
    if (prepared_.layout && prepared_.root == rootNode_ && prepared_.rememberedPosition == remembered)
        next = prepared_.layout;
    else {
        // Made on the spot from what is in memory: the folders still in a
        // scan database are read on a pool, and the full layout follows.
        ++layoutsMadeWhenShown_;
        bool complete = true;
        next = std::make_shared<const QVSunburstSegmentList>(
            QVSunburstLayout::layoutAtHand(rootNode_.get(), remembered, &complete));
        // A partial layout is shown at once; the full one replaces it when the pool finishes.
        if (!complete)
            completeLayoutLater(remembered);
    }
    // Cleared in either case so a prepared layout is used at most once.
    prepared_ = {};
    showLayout(std::move(next));
}

void QVSunburstView::showLayout(QVSunburstLayoutPtr layout)
{
    // Each layout shown gets a new generation, which completeLayoutLater() checks; the index and
    // hit tester are rebuilt so their segment indexes refer to this list.
    ++layoutGeneration_;
    layout_ = std::move(layout);
    layoutIndex_ = QVSunburstTransition::indexByNode(*layout_);
    hitTester_ = QVSunburstHitTester(*layout_);
    invalidateStaticChart();
    updateAccessibleDescription();
}

// The layout shown now lacks the rings of folders not read yet: the full
// one is made on a pool and takes its place, unless another layout came
// meanwhile.
void QVSunburstView::completeLayoutLater(std::optional<double> remembered)
{
    QPointer<QVSunburstView> self(this);
    // rebuildSegments() calls this just before showLayout(), so the partial layout's generation is
    // the current one plus 1; any later showLayout() or root change makes the full layout arrive
    // outdated and it is discarded.
    const uint64_t generation = layoutGeneration_ + 1; // the one showLayout() is about to start
    QVDispatchUserInitiated([self, root = rootNode_, remembered, generation] {
        QVSunburstLayoutPtr layout =
            std::make_shared<const QVSunburstSegmentList>(QVSunburstLayout::layout(root.get(), remembered));
        QVDispatchMain([self, root, layout = std::move(layout), generation]() mutable {
            if (!self || self->layoutGeneration_ != generation || self->rootNode_ != root)
                return;
            // The hovered segment points into the layout being replaced.
            if (self->hoveredSegment_)
                self->stopHoverFlicker();
            self->showLayout(std::move(layout));
        });
    });
}

QColor QVSunburstView::colorForNode(const QVScanNode *node) const
{
    const auto found = layoutIndex_.find(node);
    // Nodes with no segment (too small to draw, or null) get an invalid QColor, which callers can
    // test with isValid().
    if (!node || found == layoutIndex_.end())
        return QColor();
    return QVSunburstPalette::segmentColor((*layout_)[size_t(found->second)]);
}

const QVScanNode *QVSunburstView::drawnNode(const QVScanNode *node) const
{
    // count() on the node index tells whether this layout has a segment for the node.
    return node && layoutIndex_.count(node) ? node : nullptr;
}

QColor QVSunburstView::rootColor()
{
    // With no remembered position, the palette receives an empty optional.
    return QVSunburstPalette::rootColor(colorMemory_.position(rootNode_.get()));
}

void QVSunburstView::setSelectedNode(const QVScanNodePtr &node)
{
    // Same node means nothing to redraw, so the cached picture stays valid.
    if (selectedNode_ == node)
        return;
    selectedNode_ = node;
    invalidateStaticChart();
}

void QVSunburstView::setListHoveredNode(const QVScanNodePtr &node)
{
    if (listHoveredNode_ == node)
        return;
    listHoveredNode_ = node;
    invalidateStaticChart();
}

void QVSunburstView::updateAccessibleDescription()
{
    if (!rootNode_) {
        setAccessibleDescription(QString());
        return;
    }
    // The description reads as the root's name, a comma and its formatted byte count.
    setAccessibleDescription(QString::fromUtf8(rootNode_->name()) + QStringLiteral(", ")
                             + QVFormatByteCount(rootNode_->size()));
}

// --- Initial reveal --------------------------------------------------------

void QVSunburstView::prepareInitialRevealFromCenter()
{
    // Progress 0 hides the rings until animateInitialRevealFromCenter() runs; an empty root or
    // reduced motion shows the chart at once. The bump makes an earlier reveal's completion leave
    // the value alone.
    if (rootNode_ && rootNode_->size() != 0 && !QVReduceMotion()) {
        ++radialRevealGeneration_;
        setProgress(radialRevealProgress_, 0.0);
    } else {
        setProgress(radialRevealProgress_, 1.0);
    }
}

void QVSunburstView::animateInitialRevealFromCenter()
{
    // Animates only when prepareInitialRevealFromCenter() left the progress below 1. interrupt()
    // leaves the value part way; the completion then snaps it to 1 unless a newer reveal or root
    // change bumped the generation.
    if (radialRevealProgress_ < 1.0 && !QVReduceMotion()) {
        const uint64_t generation = radialRevealGeneration_;
        animate(radialRevealAnimation_, 1.0, initialRevealDuration, easeOut(), [this, generation] {
            if (generation == radialRevealGeneration_)
                setProgress(radialRevealProgress_, 1.0);
        });
    } else {
        setProgress(radialRevealProgress_, 1.0);
    }
}

// --- Animations ------------------------------------------------------------

void QVSunburstView::animate(Animation &animation, double to, double duration, const QEasingCurve &curve,
                             std::function<void()> completion)
{
    // The previous run's completion fires before its fields are overwritten.
    interrupt(animation);
    // Which progress value an animation drives follows from which member it is; any other
    // Animation would drive transitionProgress_.
    animation.value = &animation == &revealAnimation_         ? &revealProgress_
                      : &animation == &radialRevealAnimation_ ? &radialRevealProgress_
                                                              : &transitionProgress_;
    // Starting from the current value lets a restarted animation continue from where the screen
    // is.
    animation.from = *animation.value;
    animation.to = to;
    animation.startTime = clock_->now();
    animation.duration = duration;
    animation.curve = curve;
    animation.completion = std::move(completion);
    animation.running = true;
    // One frame timer serves all three animations; it is started only when none is running and
    // stopped by animationFrame() when all have ended.
    if (frameTimer_ == 0) {
        QPointer<QVSunburstView> self(this);
        frameTimer_ = clock_->start(frameInterval, true, [self] {
            if (self)
                self->animationFrame();
        });
    }
    update();
}

void QVSunburstView::interrupt(Animation &animation)
{
    if (!animation.running)
        return;
    animation.running = false;
    // The completion is taken out before it is called, so it runs at most once even when it starts
    // or interrupts animations itself.
    if (std::function<void()> completion = std::exchange(animation.completion, nullptr))
        completion();
}

bool QVSunburstView::anyAnimationRunning() const
{
    return revealAnimation_.running || radialRevealAnimation_.running || transitionAnimation_.running;
}

bool QVSunburstView::isAnimating() const
{
    return anyAnimationRunning();
}

void QVSunburstView::animationFrame()
{
    const double now = clock_->now();
    for (Animation *animation : {&revealAnimation_, &radialRevealAnimation_, &transitionAnimation_}) {
        if (!animation->running)
            continue;
        // Example: a sweep 0.34 into its 0.68 duration has t = 0.5; the symmetric ease-in-ease-out
        // curve gives 0.5, so the value is 0.02 + 0.98 × 0.5 = 0.51. A zero duration ends on the
        // first frame.
        const double t = animation->duration > 0 ? std::min(1.0, (now - animation->startTime) / animation->duration)
                                                 : 1.0;
        *animation->value = animation->from + (animation->to - animation->from) * animation->curve.valueForProgress(t);
        if (t >= 1.0) {
            *animation->value = animation->to;
            animation->running = false;
            if (std::function<void()> completion = std::exchange(animation->completion, nullptr))
                completion();
        }
    }
    // Checked after the completions, which may have started another animation that still needs the
    // timer.
    if (!anyAnimationRunning() && frameTimer_ != 0) {
        clock_->stop(frameTimer_);
        frameTimer_ = 0;
    }
    update();
}

// A direct set ends the animation of that value first, so its later
// frames cannot overwrite the set.
void QVSunburstView::setProgress(double &value, double to)
{
    for (Animation *animation : {&revealAnimation_, &radialRevealAnimation_, &transitionAnimation_})
        if (animation->running && animation->value == &value)
            interrupt(*animation);
    // Avoids a repaint when the value is already there.
    if (value == to)
        return;
    value = to;
    update();
}

// --- Hit test, clicks and hover --------------------------------------------

QPointF QVSunburstView::chartCentre() const
{
    return QVSunburstGeometry::centreOf(QRectF(rect()));
}

double QVSunburstView::drawingScale() const
{
    return QVSunburstGeometry::drawingScale(QSizeF(size()));
}

const QVSunburstSegment *QVSunburstView::segmentAtPoint(QPointF point) const
{
    const int index = hitTester_.indexAt(point, chartCentre(), drawingScale());
    // Indexes from hitTester_ refer to layout_ because showLayout() builds both from the same
    // list.
    return index < 0 ? nullptr : &(*layout_)[size_t(index)];
}

void QVSunburstView::mousePressEvent(QMouseEvent *event)
{
    // Every press is accepted so none propagates to the parent widget.
    event->accept();
    if (event->button() != Qt::LeftButton)
        return;
    const QPointF point = event->position();
    // A press inside the centre disc asks for the parent, and only when the root has one; it never
    // selects anything.
    if (QVSunburstGeometry::distance(point, chartCentre()) < QVSunburstLayout::centreRadius * drawingScale()) {
        if (rootNode_ && rootNode_->parent() && delegate_)
            delegate_->sunburstDidRequestParent();
        return;
    }
    const QVSunburstSegment *segment = segmentAtPoint(point);
    if (!segment)
        return;
    const QVScanNodePtr node = segment->node;
    // Selection is set before the delegate hears of it, so the delegate sees the view already
    // updated.
    setSelectedNode(node);
    if (delegate_)
        delegate_->sunburstDidChooseNode(node);
}

void QVSunburstView::pointerAt(QPointF point)
{
    if (!isActiveWindow())
        return; // pointer tracking follows the active window only
    setHoveredSegmentAndStartFlicker(segmentAtPoint(point));
}

void QVSunburstView::mouseMoveEvent(QMouseEvent *event)
{
    pointerAt(event->position());
}

void QVSunburstView::enterEvent(QEnterEvent *event)
{
    pointerAt(event->position());
}

void QVSunburstView::leaveEvent(QEvent *)
{
    stopHoverFlicker();
}

void QVSunburstView::hideEvent(QHideEvent *event)
{
    stopHoverFlicker();
    QWidget::hideEvent(event);
}

QRect QVSunburstView::hoveredSegmentRect() const
{
    if (!hoveredSegment_)
        return QRect();
    const QVSunburstSegment &s = *hoveredSegment_;
    return QVSunburstGeometry::sectorBounds(s.startAngle, s.endAngle, s.innerRadius, s.outerRadius, chartCentre(),
                                            drawingScale(), hoverRepaintMargin)
        .toAlignedRect();
}

void QVSunburstView::setHoveredSegmentAndStartFlicker(const QVSunburstSegment *segment)
{
    // Staying on the same segment keeps its flicker and preview timers running.
    if (segment == hoveredSegment_)
        return;
    // Taken before hoveredSegment_ changes, because hoveredSegmentRect() reads it.
    const QRect previousRect = hoveredSegmentRect();
    endHoverTimersAndPreview();
    hoveredSegment_ = segment;
    // The preview callback carries this generation and the segment, so a callback of an earlier
    // hover does nothing.
    const uint64_t generation = ++hoverGeneration_;
    hoverFlickerBright_ = segment != nullptr;
    // A new hover starts bright; with reduced motion there is no flicker, but the preview is still
    // scheduled.
    if (segment) {
        QPointer<QVSunburstView> self(this);
        if (!QVReduceMotion())
            hoverFlickerTimer_ = clock_->start(flickerInterval, true, [self] {
                if (self)
                    self->flickerTick();
            });
        hoverPreviewTimer_ = clock_->start(previewDelay, false, [self, segment, generation] {
            if (self)
                self->hoverPreviewDue(segment, generation);
        });
    }
    // Only the old and new segment rectangles are repainted, not the whole chart.
    update(previousRect);
    update(hoveredSegmentRect());
}

// Stops the flicker and the pending preview; a preview that was shown ends
// with a null preview.
void QVSunburstView::endHoverTimersAndPreview()
{
    clock_->stop(hoverFlickerTimer_);
    hoverFlickerTimer_ = 0;
    clock_->stop(hoverPreviewTimer_);
    hoverPreviewTimer_ = 0;
    if (hoverSummaryVisible_) {
        hoverSummaryVisible_ = false;
        if (delegate_)
            delegate_->sunburstDidPreviewNode(nullptr);
    }
}

void QVSunburstView::hoverPreviewDue(const QVSunburstSegment *segment, uint64_t generation)
{
    if (generation != hoverGeneration_ || !segment || segment != hoveredSegment_)
        return;
    // The preview timer is one-shot, so its ID is cleared once it has fired.
    hoverPreviewTimer_ = 0;
    hoverSummaryVisible_ = true;
    if (delegate_)
        delegate_->sunburstDidPreviewNode(segment->node);
}

void QVSunburstView::flickerTick()
{
    hoverFlickerBright_ = !hoverFlickerBright_;
    update(hoveredSegmentRect());
}

void QVSunburstView::stopHoverFlicker()
{
    // The bump invalidates any pending preview callback; the rectangle is read before the segment
    // is cleared so that area gets repainted.
    ++hoverGeneration_;
    endHoverTimersAndPreview();
    const QRect previousRect = hoveredSegmentRect();
    hoveredSegment_ = nullptr;
    hoverFlickerBright_ = false;
    update(previousRect);
}

// --- Painting --------------------------------------------------------------

const QVScanNode *QVSunburstView::centreSizeNode() const
{
    return QVSunburstTransition::centreSizeNode(transitionKind_, transitionProgress_, transitionOldRoot_.get(),
                                                rootNode_.get());
}

QVSunburstRenderer::Highlight QVSunburstView::highlight(bool includeHover) const
{
    // A selection the chart does not show dims nothing: the whole chart
    // would turn grey for an item too small to draw.
    QVSunburstRenderer::Highlight result;
    // listHoveredNode is passed as is; only the selection goes through drawnNode().
    result.selectedNode = drawnNode(selectedNode_.get());
    result.listHoveredNode = listHoveredNode_.get();
    if (includeHover) {
        result.hoveredSegment = hoveredSegment_;
        result.hoverBright = hoverFlickerBright_;
    }
    return result;
}

QImage QVSunburstView::newFrameImage() const
{
    // Physical size is the logical size times the ratio: a 400×300 view at ratio 2 gets an 800×600
    // image that painters still address in logical units. The pixels start undefined; drawChart()
    // fills them.
    const qreal ratio = devicePixelRatioF();
    QImage image(size() * ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    return image;
}

void QVSunburstView::renderFrame(QImage &image, bool includeHover) const
{
    // The state points at members of this view, which is only valid because drawChart() uses it
    // synchronously; oldSegments is null outside a zoom.
    QVSunburstTransition::FrameState state;
    state.kind = transitionKind_;
    state.hasOrigin = transitionOriginIndex_ >= 0;
    state.transitionProgress = transitionProgress_;
    state.revealProgress = revealProgress_;
    state.radialRevealProgress = radialRevealProgress_;
    state.oldSegments = transitionOldLayout_.get();
    state.newSegments = layout_.get();
    state.oldByNode = &transitionOldIndex_;
    state.newByNode = &layoutIndex_;
    drawChart(image, state, rootNode_.get(), centreSizeNode(), chartCentre(), drawingScale(), highlight(includeHover));
}

void QVSunburstView::invalidateStaticChart()
{
    // A picture still in flight carries the old generation and is discarded on arrival.
    ++staticChartGeneration_;
    staticChartValid_ = false;
    update();
}

bool QVSunburstView::showsStaticChart() const
{
    // Also false when a progress was left below 1 with no animation, as after
    // prepareInitialRevealFromCenter() and before the reveal animates, so such frames go through
    // renderFrame().
    return !anyAnimationRunning() && transitionKind_ == QVSunburstTransition::None && revealProgress_ >= 1.0
        && radialRevealProgress_ >= 1.0;
}

bool QVSunburstView::staticChartFitsView() const
{
    const qreal ratio = devicePixelRatioF();
    // Fails after a resize or a move to a screen with another device pixel ratio, and when no
    // picture exists yet.
    return !staticChart_.isNull() && staticChart_.devicePixelRatio() == ratio && staticChart_.size() == size() * ratio;
}

void QVSunburstView::renderStaticChart()
{
    QImage image = newFrameImage();
    // Drawn synchronously, so no generation check is needed; a pool picture still in flight is
    // compared against the generation when it arrives.
    restingChart().draw(image);
    staticChart_ = std::move(image);
    staticChartValid_ = true;
}

QVSunburstView::RestingChart QVSunburstView::restingChart() const
{
    // The selection is dropped when this layout does not draw it, as in highlight().
    const QVScanNodePtr selected(const_cast<QVScanNode *>(drawnNode(selectedNode_.get())));
    return RestingChart{rootNode_, layout_, selected, listHoveredNode_, chartCentre(), drawingScale()};
}

// The chart with no animation under way, whatever the view shows now. The
// centre's text is left to paintEvent(): text drawn on a pool thread makes
// that thread look its fonts up, holding the font database's lock, which
// the main thread then waits for.
void QVSunburstView::RestingChart::draw(QImage &image) const
{
    QVSunburstTransition::FrameState state;
    // A default FrameState has kind None and both reveal progresses at 1, so drawList() gives the
    // new layout at rest; the null centre node is passed because the centre is left out of this
    // picture.
    state.newSegments = layout.get();
    QVSunburstRenderer::Highlight highlight;
    highlight.selectedNode = selected.get();
    highlight.listHoveredNode = listHovered.get();
    drawChart(image, state, root.get(), nullptr, centre, scale, highlight);
}

// Draws the chart at rest on the user-initiated pool. The job holds its own
// references to the layout and the nodes it shows; the picture is kept only
// when nothing it shows has changed since (same generation), else a new one
// is asked for. One job at a time: changes made meanwhile are folded into
// the next.
void QVSunburstView::requestStaticChart()
{
    // The generation and the RestingChart are captured now, so the pool draws exactly the state of
    // this moment.
    if (staticChartInFlight_ || staticChartValid_)
        return;
    staticChartInFlight_ = true;
    QPointer<QVSunburstView> self(this);
    QVDispatchUserInitiated([self, image = newFrameImage(), generation = staticChartGeneration_,
                             chart = restingChart()]() mutable {
        chart.draw(image);
        QVDispatchMain([self, image = std::move(image), generation]() mutable {
            if (self)
                self->staticChartArrived(std::move(image), generation);
        });
    });
}

void QVSunburstView::staticChartArrived(QImage picture, uint64_t generation)
{
    // A picture that arrives outdated is dropped and the older staticChart_ stays on screen until
    // the new request returns.
    staticChartInFlight_ = false;
    if (generation != staticChartGeneration_) {
        requestStaticChart(); // out of date before it arrived
        return;
    }
    staticChart_ = std::move(picture);
    staticChartValid_ = true;
    update();
}

// Until the first picture of this size arrives: the background and the
// centre with its size.
void QVSunburstView::paintPlaceholder(QPainter &painter) const
{
    // Covers the whole rect, which keeps the opaque-paint attribute honest.
    painter.fillRect(rect(), QVBackgroundColor());
    paintCentreText(painter);
}

// The centre disc with the root's size, over a picture at rest.
void QVSunburstView::paintCentreText(QPainter &painter) const
{
    if (!rootNode_ || rootNode_->size() == 0)
        return;
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    QVSunburstRenderer::drawCentre(painter, chartCentre(), drawingScale(), rootNode_.get());
}

// The hovered segment over the cached chart: its area cleared, then drawn
// with its highlight.
void QVSunburstView::paintHoverOverlay(QPainter &painter) const
{
    // Nothing to overlay without a hovered segment or for an empty root, where no rings are drawn.
    if (!hoveredSegment_ || !rootNode_ || rootNode_->size() == 0)
        return;
    const QVSunburstSegment &s = *hoveredSegment_;
    if (listHoveredNode_ && s.node == listHoveredNode_)
        return; // the list's highlight wins and is already in the cache
    const QPointF centre = chartCentre();
    const double scale = drawingScale();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QVBackgroundColor());
    // The segment's area is painted with the background first so the cached, unhighlighted segment
    // beneath does not show through the antialiased edges of the redraw.
    painter.drawPolygon(
        QVSunburstGeometry::pathFromStart(s.startAngle, s.endAngle, s.innerRadius, s.outerRadius, centre, scale));
    QVSunburstRenderer::drawSegment(painter, s, s.startAngle, s.endAngle, s.innerRadius, s.outerRadius, centre, scale,
                                    1.0, highlight(true));
}

void QVSunburstView::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    const qreal ratio = devicePixelRatioF();
    const QRectF target(event->rect());
    // The source is in the image's physical pixels: target (10,10,100×50) at ratio 2 reads source
    // (20,20,200×100).
    const QRectF source(target.topLeft() * ratio, target.size() * ratio);
    if (staticChartValid_ && !staticChartFitsView())
        invalidateStaticChart(); // the device pixel ratio changed
    // Below 2000 segments the picture is drawn here; otherwise the pool is asked, which does
    // nothing while a job is in flight or the picture is valid.
    if (!staticChartValid_ && layout_->size() < inlineStaticChartSegments)
        renderStaticChart();
    else
        requestStaticChart(); // also during an animation, so it is ready at its end
    // Animation frames are drawn on every paint into frameBuffer_, which is reallocated only when
    // size or ratio change.
    if (!showsStaticChart()) {
        if (frameBuffer_.size() != size() * ratio || frameBuffer_.devicePixelRatio() != ratio)
            frameBuffer_ = newFrameImage();
        renderFrame(frameBuffer_, true);
        painter.drawImage(target, frameBuffer_, source);
        return;
    }
    // No picture of this size yet: background and centre text only, until the pool's picture
    // arrives.
    if (!staticChartFitsView()) {
        paintPlaceholder(painter);
        return;
    }
    painter.drawImage(target, staticChart_, source);
    // The centre text and hover overlay are clipped to the region being repainted, so a flicker
    // tick does not redraw outside the hovered segment's rectangle.
    painter.setClipRect(event->rect());
    paintCentreText(painter);
    if (!staticChartValid_)
        return; // an older picture: the hovered segment may not be on it
    paintHoverOverlay(painter);
}

void QVSunburstView::resizeEvent(QResizeEvent *event)
{
    if (event->size() != event->oldSize()) // a grab of a hidden view repeats its resize event
        invalidateStaticChart();
    QWidget::resizeEvent(event);
}
