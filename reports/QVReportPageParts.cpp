/*
 * Gives every report page the same building blocks: a filled page widget, styled title and
 * subtitle labels, a Close button, the page's main column and a row for cards. Each function
 * builds its part on its own, so the caller decides the order and nesting. QVMakeReportPageLayout
 * installs its column on the page it is given, and the title and subtitle are then placed in it.
 */
#include "reports/QVReportPageParts.h"

#include "appearance/QVColors.h"
#include "platform/gui/QVLabelStyle.h"
#include "platform/gui/QVSheetController.h"

#include <QBoxLayout>
#include <QLabel>
#include <QMargins>
#include <QPalette>
#include <QPushButton>
#include <QWidget>

QWidget *QVMakeReportPage()
{
    auto *page = new QWidget;
    // Without auto-fill, Qt does not paint the palette's Window colour behind the page, so the
    // background set below would not show.
    page->setAutoFillBackground(true);
    QPalette palette = page->palette();
    palette.setColor(QPalette::Window, QVBackgroundColor());
    page->setPalette(palette);
    return page;
}

QLabel *QVMakeReportTitle(const QString &text)
{
    return QVMakeStyledLabel(text, 20, QFont::DemiBold, QVPrimaryTextColor());
}

QLabel *QVMakeReportSubtitle(const QString &text)
{
    return QVMakeStyledLabel(text, 13, QFont::Normal, QVSecondaryTextColor());
}

QPushButton *QVMakeReportCloseButton(QVSheetController *controller)
{
    auto *button = new QPushButton(QStringLiteral("Close"));
    button->setAccessibleName(QStringLiteral("Close"));
    // With auto-default off, pressing Enter in a dialog does not trigger Close.
    button->setAutoDefault(false);
    // The controller is the connection's context, so the connection ends if the controller is
    // destroyed first; the button is passed so the controller knows which control asked to close.
    QObject::connect(button, &QPushButton::clicked, controller, [controller, button] { controller->close(button); });
    return button;
}

QVBoxLayout *QVMakeReportPageLayout(QWidget *page, const QMargins &margins, QLabel *title, QLabel *subtitle,
                                    int headingRightInset)
{
    // Giving the page here makes this the page's layout. Spacing 0 leaves every gap below the
    // heading to the caller.
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(margins);
    layout->setSpacing(0);
    auto *heading = new QVBoxLayout;
    heading->setContentsMargins(4, 0, headingRightInset, 0);
    heading->setSpacing(6);
    heading->addWidget(title);
    heading->addWidget(subtitle);
    layout->addLayout(heading);
    return layout;
}

QHBoxLayout *QVMakeReportCardRow(QWidget *strip, int height)
{
    strip->setFixedHeight(height);
    auto *row = new QHBoxLayout(strip);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    return row;
}
