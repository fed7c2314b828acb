#pragma once
// The application's look: the Fusion style with the dark palette, and table
// headers whose titles keep the same distance from a column's edges as the
// cells' text does, so a right-aligned title does not touch its border.

#include <QProxyStyle>

class QVApplicationStyle : public QProxyStyle {
public:
    // Space between a header title and either edge of its section.
    static constexpr int headerTextInset = 4;

    QVApplicationStyle();

    void drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                     const QWidget *widget = nullptr) const override;
    QSize sizeFromContents(ContentsType type, const QStyleOption *option, const QSize &size,
                           const QWidget *widget = nullptr) const override;
};

// Installs QVApplicationStyle and the dark palette on the running application.
void QVApplyDarkAppearance();
