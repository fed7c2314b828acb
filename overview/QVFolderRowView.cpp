/*
 * Builds a folder row: a star, the folder icon, a spinner between two spacers, the name and status
 * lines, the size, the result button and the actions button. `showState` applies a whole state
 * each time and ends with `showSpinner`. `showSpinner` resizes the spacers so that the spinner and
 * its gaps take the place of the single icon-to-name gap while scanning. Star clicks are passed on
 * through `starPressed`.
 */
#include "overview/QVFolderRowView.h"

#include "appearance/QVColors.h"
#include "appearance/QVSpinner.h"
#include "overview/QVActionMenuButton.h"
#include "overview/QVFavoriteButton.h"
#include "overview/QVFolderRowState.h"
#include "overview/QVOverviewIcons.h"
#include "overview/QVResultButton.h"
#include "platform/gui/QVElidedLabel.h"
#include "platform/gui/QVLabelStyle.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QSpacerItem>
#include <QVBoxLayout>

namespace {

// Between the icon and the name: the spinner with its gaps while the
// folder is scanned, else one gap.
constexpr int spinnerLeadGap = 9;
// While scanning, the icon-to-name span is 9 + 16 (the spinner) + 8 = 33 instead of 14.
constexpr int spinnerTrailGap = 8;
constexpr int iconNameGap = 14;

// The spacer gets a fixed width and takes no height of its own.
void setGap(QSpacerItem *gap, int width)
{
    gap->changeSize(width, 0, QSizePolicy::Fixed, QSizePolicy::Minimum);
}

} // namespace

QVFolderRowView::QVFolderRowView(const QVFolderRowState &state, QWidget *parent) : QVOverviewRowView(parent)
{
    star_ = makeStar();
    star_->setURL(state.path);
    name_ = makeNameLabel();
    status_ = makeSecondLine(QVSecondaryTextColor());
    size_ = new QLabel;
    size_->setTextFormat(Qt::PlainText);
    size_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    size_->setFixedWidth(150);
    QVSetTextColor(size_, QVSecondaryTextColor());
    passClicksToRow(size_);
    spinner_ = new QVSpinner;
    spinner_->setFixedSize(16, 16);

    button_ = new QVResultButton;
    button_->setURL(state.path);
    sizeMainButton(button_);
    // Unlike the disk row, the actions button gets the folder's result from the start.
    actions_ = QVActionMenuButton::create(state.path, state.root, button_, false);
    button_->setActionMenuButton(actions_);
    setPrimaryButton(button_);
    reportPresses(button_, actions_);
    build();
    showState(state);
}

void QVFolderRowView::build()
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(leftMargin, 0, 20, 0);
    layout->setSpacing(0);
    layout->addWidget(star_);
    layout->addSpacing(starGap);
    layout->addWidget(makeIcon(QVFolderPicture(), QStringLiteral("Folder")));
    // The spacers start in their idle sizes (14 and 0) until `showSpinner` sets them.
    spinnerLead_ = new QSpacerItem(iconNameGap, 0, QSizePolicy::Fixed, QSizePolicy::Minimum);
    spinnerTrail_ = new QSpacerItem(0, 0, QSizePolicy::Fixed, QSizePolicy::Minimum);
    layout->addSpacerItem(spinnerLead_);
    layout->addWidget(spinner_);
    layout->addSpacerItem(spinnerTrail_);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addStretch(1);
    texts->addWidget(name_);
    texts->addWidget(status_);
    texts->addStretch(1);
    layout->addLayout(texts, 1);
    layout->addSpacing(16);
    layout->addWidget(size_);
    layout->addSpacing(18);
    layout->addWidget(button_);
    layout->addSpacing(1);
    layout->addWidget(actions_);
}

void QVFolderRowView::showState(const QVFolderRowState &state)
{
    setScanning(state.scanning);
    showStar(state.starred);
    name_->setFullText(state.name);
    status_->setFullText(state.status.text);
    QVSetTextColor(status_, state.status.color);
    size_->setText(state.sizeText);
    button_->setRootNode(state.root);
    button_->setText(state.title);
    button_->setAccessibleName(state.title);
    // The button is disabled while a user-started check runs.
    button_->setEnabled(state.buttonEnabled);
    actions_->setRootNode(state.root);
    setSpokenName(state.name, state.title);
    showSpinner(state.scanning, state.name);
}

QVFavoriteButton *QVFolderRowView::makeStar()
{
    auto *star = new QVFavoriteButton;
    star->setFlat(true);
    star->setFixedSize(starWidth, 24);
    // `starPressed` may be unset, so it is tested before the call.
    connect(star, &QPushButton::clicked, this, [this] {
        if (starPressed)
            starPressed();
    });
    return star;
}

void QVFolderRowView::showStar(bool starred)
{
    // The filled star means starred, the outline star unstarred. The spoken name gives the action
    // a press would take.
    star_->setText(starred ? QStringLiteral("\u2605") : QStringLiteral("\u2606"));
    star_->setAccessibleName(starred ? QStringLiteral("Unstar folder") : QStringLiteral("Star folder"));
    // A starred folder's star is filled and blue, an unstarred one grey.
    QPalette palette = star_->palette();
    palette.setColor(QPalette::ButtonText, starred ? QVSystemBlueColor() : QVSecondaryTextColor());
    star_->setPalette(palette);
}

void QVFolderRowView::showSpinner(bool scanning, const QString &name)
{
    spinner_->setAccessibleName(scanning ? QStringLiteral("Scanning %1").arg(name) : QString());
    setGap(spinnerLead_, scanning ? spinnerLeadGap : iconNameGap);
    setGap(spinnerTrail_, scanning ? spinnerTrailGap : 0);
    // `changeSize` on its own does not lay the row out again, so the layout is invalidated for the
    // new gaps to take effect.
    layout()->invalidate();
    // The spinner shows itself while it turns.
    if (!scanning)
        spinner_->stopAnimation();
    else if (!spinner_->isAnimating())
        spinner_->startAnimation();
}
