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
#include <QVBoxLayout>

QVFolderRowView::QVFolderRowView(const QVFolderRowState &state, QWidget *parent) : QVOverviewRowView(parent)
{
    setScanning(state.scanning);
    star_ = makeStar(state);
    auto *nameLabel = makeNameLabel();
    nameLabel->setFullText(state.name);
    auto *statusLabel = makeSecondLine(state.status.color);
    statusLabel->setFullText(state.status.text);
    auto *size = new QLabel;
    size->setTextFormat(Qt::PlainText);
    size->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    size->setFixedWidth(150);
    QVSetTextColor(size, QVSecondaryTextColor());
    size->setText(state.sizeText);
    passClicksToRow(size);

    button_ = new QVResultButton;
    button_->setRootNode(state.root);
    button_->setURL(state.path);
    button_->setText(state.title);
    button_->setAccessibleName(state.title);
    button_->setEnabled(state.buttonEnabled);
    sizeMainButton(button_);
    actions_ = QVActionMenuButton::create(state.path, state.root, button_, false);
    button_->setActionMenuButton(actions_);
    setPrimaryButton(button_);
    setSpokenName(state.name, state.title);
    reportPresses(button_, actions_);

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(leftMargin, 0, 20, 0);
    layout->setSpacing(0);
    layout->addWidget(star_);
    layout->addSpacing(starGap);
    layout->addWidget(makeIcon(QVFolderPicture(), QStringLiteral("Folder")));
    if (state.scanning) {
        auto *spinner = new QVSpinner;
        spinner->setFixedSize(16, 16);
        spinner->setAccessibleName(QStringLiteral("Scanning %1").arg(state.name));
        layout->addSpacing(9);
        layout->addWidget(spinner);
        spinner->startAnimation();
        layout->addSpacing(8);
    } else {
        layout->addSpacing(14);
    }
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addStretch(1);
    texts->addWidget(nameLabel);
    texts->addWidget(statusLabel);
    texts->addStretch(1);
    layout->addLayout(texts, 1);
    layout->addSpacing(16);
    layout->addWidget(size);
    layout->addSpacing(18);
    layout->addWidget(button_);
    layout->addSpacing(1);
    layout->addWidget(actions_);
}

QVFavoriteButton *QVFolderRowView::makeStar(const QVFolderRowState &state)
{
    auto *star = new QVFavoriteButton;
    star->setURL(state.path);
    star->setFlat(true);
    star->setText(state.starred ? QStringLiteral("\u2605") : QStringLiteral("\u2606"));
    star->setAccessibleName(state.starred ? QStringLiteral("Unstar folder") : QStringLiteral("Star folder"));
    // A starred folder's star is filled and blue, an unstarred one grey.
    QPalette palette = star->palette();
    palette.setColor(QPalette::ButtonText, state.starred ? QVSystemBlueColor() : QVSecondaryTextColor());
    star->setPalette(palette);
    star->setFixedSize(starWidth, 24);
    connect(star, &QPushButton::clicked, this, [this] {
        if (starPressed)
            starPressed();
    });
    return star;
}
