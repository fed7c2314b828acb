/*
 * Wraps the Fusion style so that header section labels are drawn in a rect narrowed by
 * headerTextInset on each side. Header sections and titled push buttons are sized with room for
 * that inset. drawControl and sizeFromContents must agree: the width added in one is the width
 * taken away in the other. QVApplyDarkAppearance installs the style and the dark palette together.
 */
#include "appearance/QVApplicationStyle.h"

#include "appearance/QVColors.h"

#include <QApplication>
#include <QStyleFactory>
#include <QStyleOptionButton>
#include <QStyleOptionHeader>

#include <algorithm>

QVApplicationStyle::QVApplicationStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion")))
{
}

void QVApplicationStyle::drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                                     const QWidget *widget) const
{
    if (element == CE_HeaderLabel) {
        if (const auto *header = qstyleoption_cast<const QStyleOptionHeader *>(option)) {
            // A copy carries the narrower rect, so the caller's option is left as it was.
            QStyleOptionHeader inset = *header;
            inset.rect = header->rect.adjusted(headerTextInset, 0, -headerTextInset, 0);
            QProxyStyle::drawControl(element, &inset, painter, widget);
            return;
        }
    }
    QProxyStyle::drawControl(element, option, painter, widget);
}

QSize QVApplicationStyle::sizeFromContents(ContentsType type, const QStyleOption *option, const QSize &size,
                                           const QWidget *widget) const
{
    QSize fitted = QProxyStyle::sizeFromContents(type, option, size, widget);
    // The section grows by the inset twice, the same amount drawControl takes back, so a title
    // that fitted before still fits.
    if (type == CT_HeaderSection)
        fitted.rwidth() += 2 * headerTextInset;
    if (type == CT_PushButton) {
        // `size` is the title's (and icon's) own extent.
        const auto *button = qstyleoption_cast<const QStyleOptionButton *>(option);
        // A button with only an icon keeps Fusion's width. A titled one is at least its contents
        // plus 12 on each side, so a 100-pixel title gives at least 124.
        if (button && !button->text.isEmpty())
            fitted.setWidth(std::max(fitted.width(), size.width() + 2 * pushButtonTitleInset));
    }
    return fitted;
}

void QVApplyDarkAppearance()
{
    QApplication::setStyle(new QVApplicationStyle);
    QApplication::setPalette(QVDarkPalette());
}
