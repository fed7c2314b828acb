#pragma once
// Where every piece of the browser screen goes for a given size of the
// screen: the top bar (back, forward, breadcrumbs), the chart on the left,
// the right panel (marker, title, size, list), and along the bottom the
// Delete Queue bar with its badge, status text, buttons, pop-up panel and
// the Tools buttons. The browser and its Delete Queue (cleanup/) both place
// their pieces by it.
//
// The right panel is 41 % of the width but never narrower than 330; it
// ends 10 before the right edge and the chart takes what is left. Below
// about 805 wide both cannot hold: the 330 floor wins and the chart
// shrinks.

#include <QRect>
#include <QSize>

struct QVBrowserLayout {
    static constexpr int topBarHeight = 43;
    static constexpr int collectorHeight = 64;
    static constexpr int rightMargin = 10;
    static constexpr int minimumPanelWidth = 330;
    static constexpr double panelWidthShare = 0.41;
    static constexpr int badgeSize = 52;
    static constexpr int footerCentreFromBottom = 32;
    static constexpr int collectorPanelWidth = 500;
    static constexpr int collectorPanelHeight = 104;

    QRect topBar;
    QRect backButton;
    QRect forwardButton;
    QRect breadcrumbs; // the room the breadcrumb row may take
    QRect sunburst;
    QRect rightPanel;
    QRect collectorBar;
    QRect collectorBadge;
    QRect collectorLabel;
    QRect deleteButton;
    QRect removeButton;
    QRect collectorPanel;
    QRect toolsButton;
    QRect toolsMenuButton;

    // Geometry for a screen of `size`. `labelWidth` is the status text's
    // width and `buttonHeight` the height of a push button; `barButtonSize`
    // the size of the back and forward buttons; `panelHeight` the Delete
    // Queue panel's height (it grows with the queue).
    static QVBrowserLayout compute(QSize size, int labelWidth = 300, int buttonHeight = 30,
                                   QSize barButtonSize = QSize(28, 28), int panelHeight = collectorPanelHeight);

    // Inside the right panel (its own coordinates): marker, title, size and
    // list for a panel of `panelSize`, given the heights of the title and
    // marker texts and the size label's preferred width.
    struct Panel {
        QRect marker;
        QRect title;
        QRect sizeLabel;
        QRect list;
    };
    static Panel computePanel(QSize panelSize, int titleHeight, int markerWidth, int markerHeight,
                              int sizeLabelWidth);
};
