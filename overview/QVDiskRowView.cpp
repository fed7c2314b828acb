/*
 * Builds a disk row: it creates the labels, gauge, main button and actions button, hands the gauge
 * and amount labels to the button, lays them out and then shows the first state. `showState`
 * replaces the texts and result each time. It touches the gauge's range, value and colour only
 * when no scan runs. During a scan the owner drives the gauge through `showScanStarted`,
 * `showScanProgress` and `showScanEnded`. `gaugeValue` lets the owner read what the gauge shows
 * before a scan replaces it.
 */
#include "overview/QVDiskRowView.h"

#include "appearance/QVColors.h"
#include "overview/QVActionMenuButton.h"
#include "overview/QVDiskRowState.h"
#include "overview/QVHoverProgressIndicator.h"
#include "overview/QVOverviewIcons.h"
#include "overview/QVURLButton.h"
#include "platform/gui/QVElidedLabel.h"
#include "platform/gui/QVLabelStyle.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace {

// Shared by the gauge and the column holding it, so the used and available amounts line up with
// the gauge's two ends.
constexpr int gaugeWidth = 220;

// A small, plain-text, secondary-coloured label, vertically centred, with the horizontal alignment
// given by the caller.
QLabel *makeAmountLabel(Qt::Alignment alignment)
{
    auto *label = new QLabel;
    label->setTextFormat(Qt::PlainText);
    QFont font = label->font();
    font.setPixelSize(11);
    label->setFont(font);
    label->setAlignment(alignment | Qt::AlignVCenter);
    QVSetTextColor(label, QVSecondaryTextColor());
    return label;
}

} // namespace

QVDiskRowView::QVDiskRowView(const std::string &path, const QVDiskRowState &state, QWidget *parent)
    : QVOverviewRowView(parent)
{
    name_ = makeNameLabel();
    detail_ = makeSecondLine(QVSecondaryTextColor());
    gauge_ = new QVHoverProgressIndicator;
    gauge_->setFixedSize(gaugeWidth, 12);
    gauge_->setMinValue(0);
    // A neutral 0..1 range at 0 until `showState` below sets the disk's own range.
    gauge_->setMaxValue(1);
    gauge_->setDoubleValue(0);
    gauge_->setAccessibleName(QStringLiteral("Used space"));
    used_ = makeAmountLabel(Qt::AlignLeft);
    // Hidden at first. `showState` and the hover handler decide later whether it shows.
    used_->hide();
    available_ = makeAmountLabel(Qt::AlignRight);
    button_ = new QVURLButton;
    button_->setURL(path);
    button_->setGauge(gauge_);
    button_->setUsedLabel(used_);
    button_->setAvailableLabel(available_);
    sizeMainButton(button_);
    // Created with no result; `showState` gives it the state's result through `setRootNode`.
    actions_ = QVActionMenuButton::create(path, nullptr, button_, true);
    button_->setActionMenuButton(actions_);
    setPrimaryButton(button_);

    // The used amount shows while the pointer is over the gauge, and
    // always once the disk has a result.
    gauge_->hoverChanged = [this](bool inside) { used_->setHidden(!inside && !hasResult_); };
    // Gauge clicks go through `gaugeClicked`, which ignores them during a scan.
    gauge_->clickHandler = [this] { gaugeClicked(); };
    reportPresses(button_, actions_);
    // `build` lays out the widgets made above, so it must come after them and before the first
    // `showState`.
    build();
    showState(state);
}

void QVDiskRowView::build()
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(iconInset, 0, 20, 0);
    layout->setSpacing(0);
    layout->addWidget(makeIcon(QVDiskPicture(), QStringLiteral("Disk")));
    layout->addSpacing(14);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addStretch(1);
    texts->addWidget(name_);
    texts->addWidget(detail_);
    texts->addStretch(1);
    layout->addLayout(texts, 1);
    layout->addSpacing(18);
    auto *gaugeColumn = new QVBoxLayout;
    gaugeColumn->setSpacing(1);
    gaugeColumn->addStretch(1);
    gaugeColumn->addWidget(gauge_);
    auto *amounts = new QHBoxLayout;
    amounts->setSpacing(8);
    amounts->addWidget(used_);
    amounts->addStretch(1);
    amounts->addWidget(available_);
    gaugeColumn->addLayout(amounts);
    gaugeColumn->addStretch(1);
    // A fixed-width holder stops the row's stretch from widening the gauge column.
    auto *gaugeHolder = new QWidget;
    gaugeHolder->setFixedWidth(gaugeWidth);
    gaugeHolder->setLayout(gaugeColumn);
    gaugeColumn->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(gaugeHolder);
    layout->addSpacing(18);
    layout->addWidget(button_);
    layout->addSpacing(1);
    layout->addWidget(actions_);
}

void QVDiskRowView::showState(const QVDiskRowState &state)
{
    button_->setTotalBytes(state.totalBytes);
    button_->setAvailableBytes(state.availableBytes);
    name_->setFullText(state.name);
    detail_->setFullText(state.detail);
    used_->setText(state.usedText);
    available_->setText(state.availableText);
    // Spoken on its own, the bare figure under the "Used space" bar would
    // pass for the used amount.
    available_->setAccessibleName(state.availableText.isEmpty()
                                      ? QString()
                                      : QStringLiteral("%1 available").arg(state.availableText));
    button_->setRootNode(state.root);
    actions_->setRootNode(state.root);
    // Set before any hover change reads it, so the hover handler keeps the used amount shown once
    // a result exists.
    hasResult_ = state.root != nullptr;
    setScanning(state.scanning);
    // While scanning, the gauge belongs to the scan. Range, value and colour are applied only when
    // idle: green with a result, blue without.
    if (!state.scanning) {
        gauge_->stopStripeAnimation();
        gauge_->setMinValue(0);
        gauge_->setMaxValue(state.gaugeMaximum);
        gauge_->setDoubleValue(state.gaugeValue);
        gauge_->setFillColor(state.root ? QVSystemGreenColor() : QVSystemBlueColor());
        // An idle row shows the used amount only with a result. Without one it appears only on
        // hover.
        used_->setHidden(!state.root);
    }
    // Last, so the spoken name uses the name text set above.
    showTitle(state.title);
}

void QVDiskRowView::showTitle(const QString &title)
{
    button_->setText(title);
    button_->setAccessibleName(title);
    // The row speaks its button's current title, not the one it was built with.
    setSpokenName(name_->fullText(), title);
}

void QVDiskRowView::showScanStarted()
{
    // Resets the gauge to 0..1 so that `showScanProgress` values are fractions of the scan, and
    // hides the used amount for the scan's length.
    gauge_->setIndeterminate(false);
    gauge_->setMinValue(0);
    gauge_->setMaxValue(1);
    gauge_->setDoubleValue(0);
    gauge_->setFillColor(QVSystemBlueColor());
    gauge_->startStripeAnimation();
    used_->hide();
}

void QVDiskRowView::showScanProgress(double value)
{
    gauge_->setDoubleValue(value);
}

void QVDiskRowView::showScanEnded(bool finished)
{
    // Only a finished scan fills the bar. A cancelled one keeps its last progress until the next
    // `showState`.
    if (finished)
        gauge_->setDoubleValue(1.0);
    gauge_->stopStripeAnimation();
}

double QVDiskRowView::gaugeValue() const
{
    return gauge_->doubleValue();
}

void QVDiskRowView::gaugeClicked()
{
    // During a scan the button is Cancel, so gauge clicks are ignored then. A disabled button is
    // never pressed.
    if (!isScanning() && button_->isEnabled())
        button_->click();
}
