/*
 * Turns a screen size and a few measured widths into every rectangle of the browser by plain
 * arithmetic. compute places each bar piece from a fixed offset or from the previous piece's right
 * edge plus a gap, then splits the band between the bars into chart and right panel. computePanel
 * lays out the right panel's header row and list in the panel's own coordinates. Widths are
 * clamped at zero, so a small screen gives empty rectangles, not inverted ones.
 */
#include "widgets/QVBrowserLayout.h"

#include <algorithm>
#include <cmath>

namespace {

// A rectangle of `size` whose vertical centre is `centreY`, left at `x`.
QRect centredAt(int x, int centreY, QSize size)
{
    // Halving the height rounds down, so an odd height sits a little low: height 27 at centre 21
    // starts at y 8.
    return QRect(QPoint(x, centreY - size.height() / 2), size);
}

} // namespace

QVBrowserLayout QVBrowserLayout::compute(QSize size, int labelWidth, int buttonHeight, QSize barButtonSize,
                                         int panelHeight)
{
    QVBrowserLayout l;
    const int width = size.width();
    const int height = size.height();

    l.topBar = QRect(0, 0, width, topBarHeight);
    const int barCentre = topBarHeight / 2;
    l.backButton = centredAt(12, barCentre, barButtonSize);
    // QRect::right() is left + width - 1, hence the + 1. With 28-wide buttons the back button
    // spans 12 to 39, and forward starts at 44 after a gap of 4.
    l.forwardButton = centredAt(l.backButton.right() + 1 + 4, barCentre, barButtonSize);
    const int crumbsLeft = l.forwardButton.right() + 1 + 10;
    l.breadcrumbs = QRect(crumbsLeft, 0, std::max(0, width - 10 - crumbsLeft), topBarHeight);

    l.collectorBar = QRect(0, height - collectorHeight, width, collectorHeight);
    const int footerCentre = height - footerCentreFromBottom;
    // The badge is not centred on the footer line: it hangs 7 above the bottom edge.
    l.collectorBadge = QRect(14, height - 7 - badgeSize, badgeSize, badgeSize);
    l.collectorLabel = centredAt(l.collectorBadge.right() + 1 + 12, footerCentre, QSize(labelWidth, 20));
    l.deleteButton = centredAt(l.collectorLabel.right() + 1 + 14, footerCentre, QSize(76, 30));
    l.removeButton = centredAt(l.deleteButton.right() + 1 + 8, footerCentre, QSize(76, buttonHeight));
    l.toolsMenuButton = centredAt(width - 14 - 27, footerCentre, QSize(27, buttonHeight));
    l.toolsButton = centredAt(l.toolsMenuButton.left() - 1 - 132, footerCentre, QSize(132, buttonHeight));

    // With the 52-square badge at x 14, its centre is 39, so the panel starts at 40. It then rises
    // above the bar, overlapping it by 9.
    const int panelLeft = l.collectorBadge.center().x() + 1;
    // The panel's width is capped at 500 and by the room left 18 before the right edge. At width
    // 400 that gives 400 - 18 - 40 = 342.
    const int panelWidth = std::max(0, std::min(collectorPanelWidth, width - 18 - panelLeft));
    l.collectorPanel = QRect(panelLeft, l.collectorBar.top() + 9 - panelHeight, panelWidth, panelHeight);

    const int contentTop = topBarHeight;
    const int contentHeight = std::max(0, l.collectorBar.top() - contentTop);
    // At width 1000 the share is 410, above the 330 floor. The chart is then 1000 - 10 - 410 = 580
    // wide, and the panel starts at x 580.
    const int shareWidth = int(std::lround(panelWidthShare * width));
    const int rightPanelWidth = std::max(minimumPanelWidth, shareWidth);
    const int sunburstWidth = std::max(0, width - rightMargin - rightPanelWidth);
    l.sunburst = QRect(0, contentTop, sunburstWidth, contentHeight);
    l.rightPanel = QRect(sunburstWidth, contentTop, rightPanelWidth, contentHeight);
    return l;
}

QVBrowserLayout::Panel QVBrowserLayout::computePanel(QSize panelSize, int titleHeight, int markerWidth,
                                                     int markerHeight, int sizeLabelWidth)
{
    Panel p;
    const int titleTop = 12;
    const int titleCentre = titleTop + titleHeight / 2;
    p.marker = QRect(18, titleCentre - markerHeight / 2, markerWidth, markerHeight);
    const int sizeRight = panelSize.width() - 78;
    const int titleLeft = 41;
    // The size keeps its width; the title takes what is left, 8 before it.
    const int sizeWidth = std::max(0, std::min(sizeLabelWidth, sizeRight - titleLeft - 8));
    p.sizeLabel = QRect(sizeRight - sizeWidth, titleTop, sizeWidth, titleHeight);
    p.title = QRect(titleLeft, titleTop, std::max(0, p.sizeLabel.left() - 8 - titleLeft), titleHeight);
    const int listTop = titleTop + titleHeight + 8;
    p.list = QRect(0, listTop, panelSize.width(), std::max(0, panelSize.height() - listTop));
    return p;
}
