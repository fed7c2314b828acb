#pragma once
// The application's look: the Fusion style with the dark palette, table
// headers whose titles keep the same distance from a column's edges as the
// cells' text does, so a right-aligned title does not touch its border, and
// push buttons wide enough to keep their titles clear of their frames.

#include <QProxyStyle>

class QVApplicationStyle : public QProxyStyle {
public:
    // Space between a header title and either edge of its section.
    static constexpr int headerTextInset = 4;
    // Least space between a push button's title (with its icon) and either
    // side of the button. Fusion alone leaves about 4, so a long title
    // touches the frame; short titles already sit in Fusion's 80-pixel
    // minimum width.
    static constexpr int pushButtonTitleInset = 12;

    QVApplicationStyle();

    void drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                     const QWidget *widget = nullptr) const override;
    QSize sizeFromContents(ContentsType type, const QStyleOption *option, const QSize &size,
                           const QWidget *widget = nullptr) const override;
};

// Installs QVApplicationStyle and the dark palette on the running application.
void QVApplyDarkAppearance();
