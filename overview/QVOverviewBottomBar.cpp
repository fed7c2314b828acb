/*
 * Builds the bar at the bottom of the overview: a one-pixel separator above a row that runs, left
 * to right, Configure Permissions with the status label, the progress bar, Cancel, Add Hard Disk,
 * and the Tools button with its menu button. The constructor only creates, sizes and places the
 * widgets. The owner gets them through the accessors to connect them and to show or hide them.
 */
#include "overview/QVOverviewBottomBar.h"

#include "appearance/QVColors.h"
#include "appearance/QVToolsButtons.h"
#include "platform/gui/QVLabelStyle.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// A bar button is 28 tall and `width` wide, or wider where its title needs.
void setBarButtonSize(QPushButton *button, int width)
{
    // The width is never below the title's size hint. For example, a hint of 98 with width 112
    // gives 112, while a hint of 130 gives 130.
    button->setFixedSize(std::max(width, button->sizeHint().width()), 28);
}

QPushButton *makeBarButton(const QString &title, int width)
{
    auto *button = new QPushButton(title);
    button->setAccessibleName(title);
    setBarButtonSize(button, width);
    // Tab focus only, so clicking a bar button does not take keyboard focus.
    button->setFocusPolicy(Qt::TabFocus);
    return button;
}

} // namespace

QVOverviewBottomBar::QVOverviewBottomBar(QWidget *parent) : QWidget(parent)
{
    // Of the 58 pixels, 1 goes to the separator and the rest to barContent, which expands with
    // stretch 1.
    setFixedHeight(58);
    QVSetBackgroundColor(this, QVPanelBackgroundColor());
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto *separator = new QFrame;
    separator->setFixedHeight(1);
    QVSetBackgroundColor(separator, QVSeparatorColor());
    outer->addWidget(separator);
    auto *barContent = new QWidget;
    barContent->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    auto *bar = new QHBoxLayout(barContent);
    // The row is inset 30 pixels on the left and 20 on the right, with no vertical margin, so the
    // buttons centre in the height.
    bar->setContentsMargins(30, 0, 20, 0);
    bar->setSpacing(0);
    outer->addWidget(barContent, 1);

    configurePermissionsButton_ = new QPushButton(QStringLiteral("Configure Permissions"));
    configurePermissionsButton_->setAccessibleName(configurePermissionsButton_->text());
    configurePermissionsButton_->setFixedSize(180, 28);
    configurePermissionsButton_->setStyleSheet(QStringLiteral(
        "QPushButton { background: #FF453A; border: none; border-radius: 6px; color: white; font-size: 13px;"
        " font-weight: 500; }"));
    statusLabel_ = new QLabel;
    statusLabel_->setTextFormat(Qt::PlainText);
    statusLabel_->setAccessibleDescription(QStringLiteral("Status"));
    // An Ignored horizontal policy keeps a long status text from widening the bar; the label gets
    // only the space left over.
    statusLabel_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    QVSetTextColor(statusLabel_, QVSecondaryTextColor());
    progress_ = new QProgressBar;
    // A range of 0 to 0 makes QProgressBar a busy indicator with no percentage.
    progress_->setRange(0, 0);
    progress_->setFixedWidth(180);
    progress_->setAccessibleName(QStringLiteral("Scan progress"));
    progress_->hide();
    cancelButton_ = new QPushButton(QStringLiteral("Cancel"));
    cancelButton_->setAccessibleName(cancelButton_->text());
    cancelButton_->hide();

    addHardDiskButton_ = makeBarButton(QStringLiteral("Add Hard Disk"), 112);
    const QVToolsButtons tools = QVMakeToolsButtons();
    toolsButton_ = tools.tools;
    // The Tools button is sized here like the other bar buttons: at least 92 wide.
    setBarButtonSize(toolsButton_, 92);
    toolsMenuButton_ = tools.menu;
    toolsMenuButton_->setFixedSize(27, 28);

    // The gap after the button goes with it when it is hidden.
    auto *permissionAndStatus = new QHBoxLayout;
    permissionAndStatus->setSpacing(12);
    permissionAndStatus->addWidget(configurePermissionsButton_);
    permissionAndStatus->addWidget(statusLabel_, 1);
    // Stretch 1 lets the permission-and-status group take all spare width, which keeps the
    // remaining controls pressed to the right edge.
    bar->addLayout(permissionAndStatus, 1);
    bar->addWidget(progress_);
    bar->addSpacing(10);
    bar->addWidget(cancelButton_);
    bar->addSpacing(16);
    bar->addWidget(addHardDiskButton_);
    bar->addSpacing(10);
    bar->addWidget(toolsButton_);
    // Only one pixel separates the Tools button from its menu button.
    bar->addSpacing(1);
    bar->addWidget(toolsMenuButton_);
}
