#pragma once
// The sunburst chart: one folder of a scan tree as a centre disc with the
// folder's size, surrounded by up to eleven rings of segments. A click on
// a segment selects its node and tells the delegate; a click on the centre
// asks for the parent; resting the pointer on a segment for a second asks
// for a preview. Changes of root zoom in, zoom out or sweep; the first
// showing grows the rings out of the centre. When the desktop asks for
// reduced motion, animations and the hover flicker are left out.
//
// The view holds state, timers and painting; layout, colours, hit test and
// the frames of an animation are computed by the pure parts of this module.
// The chart at rest is drawn once into a cached picture; a crowded chart is
// drawn on the user-initiated pool while the previous picture (or the bare
// centre) stays on screen, so painting never holds up the main thread. The
// flicker of the hovered segment repaints only that segment's rectangle.

#include "browser/sunburst/QVSunburstClock.h"
#include "browser/sunburst/QVSunburstColorMemory.h"
#include "browser/sunburst/QVSunburstHitTester.h"
#include "browser/sunburst/QVSunburstRenderer.h"
#include "browser/sunburst/QVSunburstTransition.h"
#include "browser/sunburst/QVSunburstViewDelegate.h"

#include <QEasingCurve>
#include <QImage>
#include <QWidget>

#include <functional>
#include <memory>

class QVSunburstView : public QWidget {
    Q_OBJECT
public:
    explicit QVSunburstView(QWidget *parent = nullptr);
    ~QVSunburstView() override;

    // Replaces the clock (tests); before any root is shown.
    void setClock(std::unique_ptr<QVSunburstClock> clock);
    QVSunburstClock &clock() const { return *clock_; }

    QVSunburstViewDelegate *delegate() const { return delegate_; }
    // Not owned; the delegate outlives the view or clears itself.
    void setDelegate(QVSunburstViewDelegate *delegate) { delegate_ = delegate; }

    // Root and layout.
    const QVScanNodePtr &rootNode() const { return rootNode_; }
    void setRootNode(const QVScanNodePtr &root) { setRootNode(root, false); }
    void setRootNode(const QVScanNodePtr &root, bool animated);
    // Lays out `root` on the user-initiated pool, so the children a scan
    // database still has to load are read off the main thread, then calls
    // `ready` on the main thread (not when the view is gone). A following
    // setRootNode() of the same root uses that layout.
    void prepareRootNode(const QVScanNodePtr &root, std::function<void()> ready);
    // Lays out `root` at once where that is quick (every folder it reads in
    // memory, a bounded number of children) and keeps it for the following
    // setRootNode(); false where the layout belongs on a pool.
    bool prepareRootNodeQuickly(const QVScanNodePtr &root);
    // The most children a layout made on the main thread may read.
    static constexpr size_t quickLayoutReadLimit = 20000;
    // Layouts made on the spot because none was prepared for the root shown
    // (tests and benchmarks).
    size_t layoutsMadeWhenShown() const { return layoutsMadeWhenShown_; }
    const QVSunburstSegmentList &segments() const { return *layout_; }
    QVSunburstLayoutPtr layout() const { return layout_; }
    // Lays the root out anew: from a layout prepared for it, else from the
    // children in memory, the full layout following from a pool when some
    // were not (the main thread reads no scan database).
    void rebuildSegments();

    // Colours for the browser's markers: a node's segment colour (invalid
    // when it has no segment) and the colour of the root itself.
    QColor colorForNode(const QVScanNode *node) const;
    QColor rootColor();
    std::optional<double> rememberedColorPosition(const QVScanNode *node) { return colorMemory_.position(node); }

    // Selection and list hover, set by the browser.
    const QVScanNodePtr &selectedNode() const { return selectedNode_; }
    void setSelectedNode(const QVScanNodePtr &node);
    const QVScanNodePtr &listHoveredNode() const { return listHoveredNode_; }
    void setListHoveredNode(const QVScanNodePtr &node);

    // The initial reveal from the centre.
    void prepareInitialRevealFromCenter();
    void animateInitialRevealFromCenter();

    // Hit test and pointer.
    const QVSunburstSegment *segmentAtPoint(QPointF point) const;
    void setHoveredSegmentAndStartFlicker(const QVSunburstSegment *segment);
    void stopHoverFlicker();
    const QVSunburstSegment *hoveredSegment() const { return hoveredSegment_; }
    bool hoverFlickerBright() const { return hoverFlickerBright_; }
    bool isHoverFlickering() const { return hoverFlickerTimer_ != 0; }
    bool hoverSummaryVisible() const { return hoverSummaryVisible_; }

    // Animation state.
    double revealProgress() const { return revealProgress_; }
    double radialRevealProgress() const { return radialRevealProgress_; }
    double transitionProgress() const { return transitionProgress_; }
    QVSunburstTransition::Kind transitionKind() const { return transitionKind_; }
    const QVScanNodePtr &transitionOldRoot() const { return transitionOldRoot_; }
    bool hasTransitionOldSegments() const { return transitionOldLayout_ != nullptr; }
    bool isAnimating() const;
    // The node whose size the centre shows on this frame.
    const QVScanNode *centreSizeNode() const;

    // Geometry of the current bounds.
    QPointF chartCentre() const;
    double drawingScale() const;
    // The area a flicker tick repaints: the hovered segment's rectangle.
    QRect hoveredSegmentRect() const;
    // True while the picture of the chart at rest is being drawn off the
    // main thread (or is due to be) and the screen shows an older one.
    bool isRenderingStaticChart() const { return !staticChartValid_ || staticChartInFlight_; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    std::optional<double> positionAsRoot(const QVScanNodePtr &root);
    // `node` when it has a segment in the chart shown, else null.
    const QVScanNode *drawnNode(const QVScanNode *node) const;
    size_t layoutsMadeWhenShown_ = 0;
    struct Animation {
        double *value = nullptr;
        double from = 0;
        double to = 0;
        double startTime = 0;
        double duration = 0;
        QEasingCurve curve;
        std::function<void()> completion;
        bool running = false;
    };
    struct PreparedLayout {
        QVScanNodePtr root;
        std::optional<double> rememberedPosition;
        QVSunburstLayoutPtr layout;
    };

    void animate(Animation &animation, double to, double duration, const QEasingCurve &curve,
                 std::function<void()> completion);
    // Ends an animation where it is; its completion runs (and finds its
    // generation outdated when something newer has started).
    void interrupt(Animation &animation);
    void animationFrame();
    bool anyAnimationRunning() const;
    void setProgress(double &value, double to);
    void clearTransition();
    void endHoverTimersAndPreview();
    void hoverPreviewDue(const QVSunburstSegment *segment, uint64_t generation);
    void flickerTick();
    void invalidateStaticChart();
    bool showsStaticChart() const;
    bool staticChartFitsView() const;
    void renderStaticChart();
    void requestStaticChart();
    void staticChartArrived(QImage picture, uint64_t generation);
    void paintPlaceholder(QPainter &painter) const;
    void paintCentreText(QPainter &painter) const;
    // What a picture of the chart at rest shows, held by value so that a
    // pool thread can draw it while the view moves on.
    struct RestingChart {
        QVScanNodePtr root;
        QVSunburstLayoutPtr layout;
        QVScanNodePtr selected;
        QVScanNodePtr listHovered;
        QPointF centre;
        double scale = 1;
        void draw(QImage &image) const;
    };
    RestingChart restingChart() const;
    // The current frame of an animation into `image`, sized and scaled for
    // this view's device pixel ratio.
    void renderFrame(QImage &image, bool includeHover) const;
    QImage newFrameImage() const;
    void paintHoverOverlay(QPainter &painter) const;
    QVSunburstRenderer::Highlight highlight(bool includeHover) const;
    void pointerAt(QPointF point);
    void updateAccessibleDescription();
    void showLayout(QVSunburstLayoutPtr layout);
    void completeLayoutLater(std::optional<double> remembered);

    std::unique_ptr<QVSunburstClock> clock_;
    QVSunburstViewDelegate *delegate_ = nullptr;

    QVScanNodePtr rootNode_;
    QVSunburstLayoutPtr layout_;
    QVSunburstNodeIndex layoutIndex_;
    QVSunburstHitTester hitTester_;
    QVSunburstColorMemory colorMemory_;
    PreparedLayout prepared_;
    uint64_t layoutGeneration_ = 0; // counts the layouts shown

    QVScanNodePtr selectedNode_;
    QVScanNodePtr listHoveredNode_;

    double revealProgress_ = 1;
    double radialRevealProgress_ = 1;
    double transitionProgress_ = 0;
    Animation revealAnimation_;
    Animation radialRevealAnimation_;
    Animation transitionAnimation_;
    QVSunburstClock::TimerID frameTimer_ = 0;

    QVSunburstTransition::Kind transitionKind_ = QVSunburstTransition::None;
    QVSunburstLayoutPtr transitionOldLayout_;
    QVSunburstNodeIndex transitionOldIndex_;
    int transitionOriginIndex_ = -1;
    QVScanNodePtr transitionOldRoot_;
    uint64_t transitionGeneration_ = 0;
    uint64_t radialRevealGeneration_ = 0;

    const QVSunburstSegment *hoveredSegment_ = nullptr;
    QVSunburstClock::TimerID hoverFlickerTimer_ = 0;
    QVSunburstClock::TimerID hoverPreviewTimer_ = 0;
    bool hoverFlickerBright_ = false;
    bool hoverSummaryVisible_ = false;
    uint64_t hoverGeneration_ = 0;

    QImage staticChart_; // the latest picture at rest, shown until a newer one is ready
    QImage frameBuffer_; // reused by the frames of an animation
    bool staticChartValid_ = false;    // staticChart_ shows the current state
    bool staticChartInFlight_ = false; // a pool thread is drawing one
    uint64_t staticChartGeneration_ = 0; // counts changes of what the chart at rest shows
};
