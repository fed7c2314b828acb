/*
 * Builds one row of the Add Hard Disk list: a fixed-size disk picture, and beside it a name over a
 * detail line, each eliding when narrow. The constructor only lays the row out; setDisk fills the
 * texts and may be called again as a disk's figures come in.
 */
#include "overview/QVAddDiskCellView.h"

#include "appearance/QVColors.h"
#include "overview/QVOverviewIcons.h"
#include "platform/gui/QVElidedLabel.h"
#include "platform/gui/QVLabelStyle.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

QVAddDiskCellView::QVAddDiskCellView(QWidget *parent)
    : QWidget(parent), diskIcon_(new QLabel), nameLabel_(new QVElidedLabel(Qt::ElideMiddle)),
      detailLabel_(new QVElidedLabel(Qt::ElideRight))
{
    setObjectName(QStringLiteral("DiskCell"));
    diskIcon_->setFixedSize(34, 34);
    diskIcon_->setPixmap(QVDiskPicture());
    QVStyleLabel(nameLabel_, 14, QFont::Medium, QVPrimaryTextColor());
    QVStyleLabel(detailLabel_, 12, QFont::Normal, QVSecondaryTextColor());
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(12, 0, 12, 0);
    layout->setSpacing(12);
    layout->addWidget(diskIcon_, 0, Qt::AlignVCenter);
    auto *texts = new QVBoxLayout;
    // The top margin and the trailing stretch hold both lines near the row's top rather than
    // centred against the icon.
    texts->setContentsMargins(0, 10, 0, 0);
    texts->setSpacing(2);
    texts->addWidget(nameLabel_);
    texts->addWidget(detailLabel_);
    texts->addStretch(1);
    layout->addLayout(texts, 1);
    // Clicks select the list's row beneath.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void QVAddDiskCellView::setDisk(const QString &name, const QString &capacity, const QString &kind)
{
    nameLabel_->setFullText(name);
    // A row without figures reads, for example, "Unknown capacity • external volume".
    detailLabel_->setFullText(QStringLiteral("%1 \u2022 %2").arg(capacity, kind));
    setAccessibleName(QStringLiteral("%1, %2, %3").arg(name, capacity, kind));
}
