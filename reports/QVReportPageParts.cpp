#include "reports/QVReportPageParts.h"

#include "appearance/QVColors.h"
#include "platform/gui/QVLabelStyle.h"

#include <QLabel>
#include <QPalette>
#include <QPushButton>
#include <QShortcut>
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

QPushButton *QVMakeReportCloseButton(QWidget *page, std::function<void()> close)
{
    auto *button = new QPushButton(QStringLiteral("Close"), page);
    button->setAccessibleName(QStringLiteral("Close"));
    button->setAutoDefault(false);
    QObject::connect(button, &QPushButton::clicked, page, [close] { close(); });
    // A shortcut of the page takes Escape before the sheet's dialog would
    // treat it as a rejection that ends the sheet.
    auto *escape = new QShortcut(QKeySequence(Qt::Key_Escape), page);
    escape->setContext(Qt::WidgetWithChildrenShortcut);
    QObject::connect(escape, &QShortcut::activated, page, [close] { close(); });
    return button;
}
