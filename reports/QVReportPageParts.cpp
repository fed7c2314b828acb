#include "reports/QVReportPageParts.h"

#include "appearance/QVColors.h"
#include "platform/gui/QVLabelStyle.h"
#include "platform/gui/QVSheetController.h"

#include <QLabel>
#include <QPalette>
#include <QPushButton>
#include <QWidget>

QWidget *QVMakeReportPage()
{
    auto *page = new QWidget;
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
    button->setAutoDefault(false);
    QObject::connect(button, &QPushButton::clicked, controller, [controller, button] { controller->close(button); });
    return button;
}
